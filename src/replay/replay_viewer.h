#pragma once

#include <string>

#include "replay/replay.h"

struct Sound;

// Shows `replay` in the window, frame for frame at 30 frames a second, each
// result screen for two seconds: Esc ends, Space pauses and resumes, Tab
// held plays four times as fast, F1 shows the keys. The viewer's keys never reach the recorded controls. With a sound, the
// run's sounds play at the same frames as they did in the run. Called by
// main for --replay, after init_display. Returns when the run or the viewer
// ends it: an empty string, or the line naming where the replay stopped
// matching its record.
std::string watch_replay(const Replay& replay, Sound* sound = nullptr);
