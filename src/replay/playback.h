#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "play/frame_step.h"
#include "play/game_state.h"
#include "replay/replay.h"

// The controls of one recorded game, read frame by frame.
struct RecordedKeys {
    const RecordedGame* game = nullptr;
    // The next change to apply, the keys as they stand and the next frame.
    std::size_t next = 0;
    ControlKeys keys = 0;
    std::uint32_t frame = 0;
};

// A recorded run played back through the frame step with its recorded
// controls, one frame at a time, every game's end checked against the
// checksums recorded then. The verifier steps it to the end at once; the
// replay viewer steps it once a shown frame. Made by start_playback; the
// replay must outlive it. About 77 KB (the game's state): keep it on the
// heap.
struct Playback {
    const Replay* replay = nullptr;
    GameState state;
    RecordedKeys keys;
    // Games matched so far (the next one's index), and each player's total
    // at the start of the current game, for its line.
    std::size_t game = 0;
    std::array<std::int32_t, player_slots> scores_before{};
    // The map's checksum as the latest game ended, before its result screen.
    std::uint32_t map_sum = 0;
    // At least one frame has been played.
    bool started = false;
    // The run has been played to its end, or differs.
    bool over = false;
    // Empty while everything matched; else the line naming the first
    // difference.
    std::string difference;
};

// Prepares `playback` to play `replay` from its first frame.
void start_playback(Playback& playback, const Replay& replay);

// Plays one frame: closes the frame before with its recorded controls and
// checks a game's end, then plays the next frame. Returns what the frame
// did; once the run is over or differs it plays nothing and sets `over`
// (and `difference` when it differs). Lines of the games that matched, and
// the run's line once it all matched, go to `lines` when given.
FrameReport step_playback(Playback& playback, std::ostream* lines);

// Replays `replay` as fast as it can without a display and writes one line
// per game (each player's place and points, or the one-player score) and one
// for the run to `out`. Returns 0 when every game matches its record, 1 after
// a line naming the first game and frame that differ. Called by main for
// --verify.
int verify_replay(const Replay& replay, std::ostream& out);

// One line: how the run ended, for the verify report.
std::string run_end_text(RunEnd end);
