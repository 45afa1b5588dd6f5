#pragma once

#include <iosfwd>
#include <string>

#include "replay/replay.h"

// Reading a recorded run named on the command line, and checking it without
// a display. Shared by the game (--replay, --verify) and by the verifier
// built for node, so that both say the same in the same words.

// Reads the run at `path` into `replay`; when it cannot be read, writes one
// line to `err` ("trails: PATH: why") and returns false. Called by main for
// --replay, --replay-last and --verify.
bool load_replay_file(const std::string& path, Replay& replay, std::ostream& err);

// --verify: reads the run at `path` and replays it as fast as it can, with
// one line per game and one for the run on `out`. Returns the exit status:
// 0 when every game ends as recorded, 1 after a line naming the first
// difference, 2 after one line on `err` when the file cannot be read. The
// game's main calls it after init_headless_display; the node verifier's
// main calls it alone.
int verify_replay_file(const std::string& path, std::ostream& out, std::ostream& err);
