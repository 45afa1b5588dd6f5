#pragma once

#include <iosfwd>
#include <string>

#include "replay/replay.h"

struct Sound;

// Plays a recorded run through the play operations in the frame loop's own
// order, with the recorded keys in place of the keyboard, and checks every
// game's end against the checksums recorded then.

// Replays `replay` as fast as it can without a display and writes one line
// per game (each player's place and points, or the one-player score) and one
// for the run to `out`. Returns 0 when every game matches its record, 1 after
// a line naming the first game and frame that differ. Called by main for
// --verify, after init_headless_display.
int verify_replay(const Replay& replay, std::ostream& out);

// Shows `replay` in the window, frame for frame at 30 frames a second, each
// result screen for two seconds: Esc ends, Space pauses and resumes, Tab
// held plays four times as fast, F1 shows the keys. The viewer's keys never reach the recorded controls. With a sound, the
// run's sounds play at the same frames as they did in the run. Called by
// main for --replay, after init_display. Returns when the run or the viewer
// ends it: an empty string, or the line naming where the replay stopped
// matching its record.
std::string watch_replay(const Replay& replay, Sound* sound = nullptr);

// One line: how the run ended, for the verify report.
std::string run_end_text(RunEnd end);
