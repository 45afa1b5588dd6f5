#pragma once

#include <functional>
#include <string>

#include "app/screens.h"
#include "replay/replay.h"

struct Sound;

// The replay viewer: `replay` shown frame for frame at 30 frames a second,
// each game's last picture for half a second and its result screen for two
// seconds. Esc ends, Space pauses and goes on, Tab held plays four times as
// fast, F1 (or a loss of focus) shows the viewer's keys. The viewer's keys
// never reach the recorded controls. With a sound, the run's sounds play at
// the same frames as they did in the run. `ended` is called as the screen
// leaves, with an empty string or the line naming where the replay stopped
// matching its record. `replay` and `sound` must outlive the screen. Called
// by main for --replay, after init_display.
Screen make_replay_screen(const Replay& replay, Sound* sound, std::function<void(const std::string&)> ended);
