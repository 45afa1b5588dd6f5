#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input_door.h"
#include "platform/picture_colours.h"

struct BITMAP;

// Test-side view of the headless display that the unit tests link in place
// of the real window: it counts and keeps what is presented and lets a test
// act (press keys, close the window) at each present or pause, never sleeping.
namespace headless {

// Forgets every frame, pause and hook, and opens the window again.
void reset();

// Frames presented since reset, and the pixels of the latest one.
int frames_presented();
const std::vector<std::uint8_t>& last_frame();

// The colours the pictures are presented in (present_in_colours).
PictureColours presenting_colours();

// Milliseconds asked of pause_ms since reset.
long paused_ms();

// Called after each frame is presented, with its number counted from 1.
void on_present(std::function<void(int frame)> hook);
// Called at each pause with the milliseconds asked.
void on_pause(std::function<void(int ms)> hook);

// Called at each wait for input (the screens' waits) with the milliseconds
// it may take; the headless wait takes all of them at once.
void on_wait(std::function<void(int ms)> hook);

// The keycode of a place on the stand-in's keyboard (evdev's, as on Xvfb:
// "AD02" is 25), -1 for a place it has none of.
int keycode_of(const std::string& place);

// A key going down (auto-repeat when it is down already) or up, through
// the stand-in's input door, as the X server would report it.
void hold_key(const std::string& place);
void release_key(const std::string& place);
// Down and up again before anyone looks.
void tap_key(const std::string& place);
// Every key up.
void release_all();

// The stand-in's input door itself, for pads and the like.
InputDoor& door();

// Presses the window's close button.
void press_close_button();

// Takes the keyboard focus away from the window.
void lose_focus();

}  // namespace headless
