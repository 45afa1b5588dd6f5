#pragma once

#include <functional>

#include "platform/display.h"
#include "platform/input_door.h"
#include "play/map.h"

// How every screen that waits for the players waits: result screens, the
// help screen, a replay's pause and result screens, the start screen. The
// screen has drawn and presented its page; from then on it owns the
// moment: every press from the input door goes to it, in order, until it
// says it is done. Between presses the game sleeps until input comes, so a
// press is answered at once and the window is repainted when uncovered.
struct ScreenWait {
    // Takes one press; true when the screen is done.
    std::function<bool(const ScreenPress&)> on_press;
    // Told how many milliseconds went by while waiting; true when the
    // screen is done (a screen shown for a while). May be absent.
    std::function<bool(int ms)> on_time;
    // Draws and presents the screen again, for a screen that names the
    // players' game controllers: called when a pad came, went or moved
    // while it waited. May be absent.
    std::function<void()> on_pads_changed{};
};

// What a screen does with a press it has no use for itself (M for sound).
using OtherPress = std::function<void(const ScreenPress&)>;

// Waits on a screen as above. Returns true when the screen said it is done,
// false when the run is asked to end from outside (the close button, the
// window destroyed, a signal).
bool wait_on_screen(const ScreenWait& screen);

// The same for a screen that only takes presses.
bool wait_on_screen(const std::function<bool(const ScreenPress&)>& on_press);

// Shows the game's picture in the window: present_frame of its pixels.
inline void present_frame(const Map& picture)
{
    present_frame(picture.pixels.data(), map_width, map_height);
}
