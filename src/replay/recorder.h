#pragma once

#include <cstdint>
#include <string>

#include "play/controls.h"
#include "play/game_settings.h"
#include "play/player.h"
#include "replay/replay.h"

struct BITMAP;

// Records a run as it is played and saves it at the end of every game and
// when the run ends. Owned by the run (play_run); the frame loop feeds it.
struct Recorder {
    // Where the run is saved.
    std::string path;
    // The run so far: its start and every finished game.
    Replay replay;
    // The game being played.
    RecordedGame game;
    // The control keys of the latest frame.
    ControlKeys keys = 0;
    // Frames recorded so far; none are kept past max_replay_frames.
    std::uint64_t frames = 0;
    // Why the latest save failed; empty once a save succeeds.
    std::string save_error;
};

// Starts the record of a run: the version, the seed of the maps and the
// three answers. Called by the run once its answers are known, before its
// first map.
void start_recording(Recorder& recorder, const std::string& path, std::uint32_t seed, const GameSettings& settings);

// Notes the map as the game left it and saves the run with this game in it,
// as if the frame's controls were those of the frame before, so that a
// run cut off while its result screen is up keeps the game. Called from
// the frame step's report of a game's end, before the result screen is
// drawn on the map.
void record_game_over(Recorder& recorder, BITMAP* map, const Players& players, const GameSettings& settings);

// Notes the control keys that the frame's controls read. Called by the frame
// loop once a frame, after the controls; in the frame in which a result
// screen was left it closes the game's record and saves the run again, now
// with the keys read when the screen was left.
void record_frame(Recorder& recorder, ControlKeys keys, const Players& players, const GameSettings& settings);

// Closes the record of the run, with checksums of the state it ended in, and
// saves it. Called by the run after the frame loop.
void finish_recording(Recorder& recorder, RunEnd end, BITMAP* map, const Players& players,
                      const GameSettings& settings);
