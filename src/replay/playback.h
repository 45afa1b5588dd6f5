#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "play/frame_step.h"
#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"
#include "replay/replay.h"

// What a shown replay adds to its frames (replay_viewer.cpp): the pictures,
// the sounds and the viewer's own keys. Each may be absent; a check has none.
struct ReplayShow {
    // As the frame step's hooks of the same names, with the replay's
    // players and settings.
    std::function<void(const Map& map, const Players& players, const GameSettings& settings,
                       const FrameReport& report)>
        game_over;
    std::function<void(const Map& map, const GameSettings& settings)> last_look;
    std::function<void(const Map& map, const GameSettings& settings)> result_screen;
    std::function<void(const Map& map)> wait_on_result;
    std::function<void(const Map& map, const Players& players, const GameSettings& settings,
                       const FrameReport& report)>
        present;
    // A new game was set up at the end of the frame.
    std::function<void()> new_game;
    // After each frame that leaves the run going; true when the viewer ends
    // the replay.
    std::function<bool(const Map& map)> between_frames;
};

// Plays the whole replay on `map`, through the frame step with the recorded
// controls, and checks every game's end. With `show`, the frames go where it
// says. Returns an empty string when all matched (or the viewer ended it),
// else the line naming the first difference; `report` gets the lines of the
// games that matched. Called by verify_replay and watch_replay.
std::string play_back(const Replay& replay, Map& map, const ReplayShow* show, std::ostream* report);

// Plays a recorded run through the play operations in the frame loop's own
// order, with the recorded keys in place of the keyboard, and checks every
// game's end against the checksums recorded then.

// Replays `replay` as fast as it can without a display and writes one line
// per game (each player's place and points, or the one-player score) and one
// for the run to `out`. Returns 0 when every game matches its record, 1 after
// a line naming the first game and frame that differ. Called by main for
// --verify, after init_headless_display.
int verify_replay(const Replay& replay, std::ostream& out);

// One line: how the run ended, for the verify report.
std::string run_end_text(RunEnd end);
