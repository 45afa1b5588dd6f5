#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

// Milliseconds asked of pause_ms since reset.
long paused_ms();

// Called after each frame is presented, with its number counted from 1.
void on_present(std::function<void(int frame)> hook);
// Called at each pause with the milliseconds asked.
void on_pause(std::function<void(int ms)> hook);

// Presses the window's close button.
void press_close_button();

// Takes the keyboard focus away from the window.
void lose_focus();

}  // namespace headless
