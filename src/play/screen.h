#pragma once

#include "platform/display.h"
#include "play/map.h"

// Shows the game's picture in the window: present_frame of its pixels.
inline void present_frame(const Map& picture)
{
    present_frame(picture.pixels.data(), map_width, map_height);
}
