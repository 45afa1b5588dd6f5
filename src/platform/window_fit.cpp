/*
 * Whole-number division rounds each factor down, so the enlarged picture stays within its limits
 * unless the minimum of 1 overrides them.
 */
#include "platform/window_fit.h"

#include <algorithm>

int opening_scale(int picture_w, int picture_h, int desk_w, int desk_h, int monitor_w, int monitor_h)
{
    // A 320-pixel-wide picture on a 1920-pixel-wide desktop gives 17280 / 3200, so 5.
    const int by_width = desk_w * 9 / (10 * picture_w);
    const int by_height = desk_h * 9 / (10 * picture_h);
    const int on_monitor = std::min(monitor_w / picture_w, monitor_h / picture_h);
    return std::max(1, std::min({by_width, by_height, on_monitor}));
}

int shown_length(int window, int room)
{
    return std::max(1, std::min(window, room));
}

Placement place_picture(int picture_w, int picture_h, int w, int h)
{
    const int s = std::max(1, std::min(w / picture_w, h / picture_h));
    // An offset turns negative when the area is smaller than the picture.
    return {s, (w - s * picture_w) / 2, (h - s * picture_h) / 2};
}
