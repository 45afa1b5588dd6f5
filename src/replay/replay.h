#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/controls.h"

// A recorded run: everything needed to play it again exactly (the seed, the
// three answers, the control keys of every frame) and checksums of what it
// gave at the end of every game. Filled by the recorder while a run is
// played, written and read by replay_file, played back by playback.

// One of the seventeen control keys going down or up: from frame `frame` of
// its game on (counted from 0), bit `key` of ControlKeys is flipped.
struct KeyChange {
    std::uint32_t frame = 0;
    std::uint8_t key = 0;
};

// The frames of one game: from its first frame to the one in which its
// result screen was left (a game cut off by the end of the run stops at that
// run's last frame).
struct RecordedGame {
    std::uint32_t frames = 0;
    // The control keys as the frame before the game's first one read them
    // (all released before the run's first frame).
    ControlKeys keys_at_start = 0;
    // In frame order; several in one frame are applied together.
    std::vector<KeyChange> changes;
    // The map as the game left it, before the result screen was drawn on it
    // (for the run's end: as the last frame left it).
    std::uint32_t map_checksum = 0;
    // The positions, places and scores of the players in the game, once it
    // is scored (for the run's end: as the last frame left them).
    std::uint32_t players_checksum = 0;
};

// How a run ended. cut_short: it had not ended when it was last saved (at the
// end of a game); the file then plays up to that game.
enum class RunEnd : std::uint8_t {
    cut_short = 0,
    esc = 1,            // Esc read by the controls
    window_closed = 2,  // the window's close button
    other = 3,          // Esc on the help screen, a signal
};

struct Replay {
    // The trails version that recorded the run, at most 15 characters.
    std::string game_version;
    // The seed of the maps' generator, given once, at the start of the run.
    std::uint32_t seed = 0;
    std::int32_t player_count = 1;
    std::int32_t obstacle_density = 0;
    std::int32_t obstacle_size = 0;
    // The map's size in pixels.
    std::int32_t width = 320;
    std::int32_t height = 240;
    // Every game that reached its result screen and was left, in order.
    std::vector<RecordedGame> games;
    // The frames after the last finished game, up to the run's end; none when
    // the run was cut short.
    RecordedGame last;
    RunEnd end = RunEnd::cut_short;
};

// A replay never holds more than a day of frames (30 a second), so that
// checking even a hostile file ends within seconds.
constexpr std::uint64_t max_replay_frames = 30ull * 60 * 60 * 24;

// Files are read only up to this size.
constexpr std::size_t max_replay_bytes = 16u << 20;
