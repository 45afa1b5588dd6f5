/*
 * Builds up a Replay while a run is played and writes the whole file anew at each save. Each frame
 * adds its key flips to the open game; once a new game is due, that record moves into the replay
 * and a fresh one opens with the same keys. A game's map checksum has to be noted before its
 * closing frame is recorded, while its players' checksum is taken at the close.
 */
#include "replay/recorder.h"

#include "replay/checksum.h"
#include "replay/replay_file.h"

#ifndef TRAILS_VERSION
#define TRAILS_VERSION "unknown"
#endif

namespace {

void save(Recorder& recorder)
{
    if (recorder.path.empty()) {
        return;  // main has said why there is no place to record
    }
    std::string error;
    if (save_replay_file(recorder.path, encode_replay(recorder.replay), error)) {
        recorder.save_error.clear();
    } else {
        recorder.save_error = error;
    }
}

}  // namespace

void start_recording(Recorder& recorder, const std::string& path, std::uint32_t seed, const GameSettings& settings)
{
    recorder = Recorder{};
    recorder.path = path;
    Replay& r = recorder.replay;
    r.game_version = TRAILS_VERSION;
    r.seed = seed;
    r.player_count = settings.player_count;
    r.obstacle_density = settings.obstacle_density;
    r.obstacle_size = settings.obstacle_size;
    r.width = settings.width;
    r.height = settings.height;
}

void record_game_over(Recorder& recorder, const Map& map, const Players& players, const GameSettings& settings)
{
    // Noted even when nothing is saved below, since record_frame closes the game without working
    // it out.
    recorder.game.map_checksum = map_checksum(map);
    if (recorder.frames >= max_replay_frames || recorder.path.empty()) {
        return;
    }
    // The game as record_frame will close it if the keys stay as they are.
    Recorder saved;
    // A copy is saved because record_frame has yet to count this frame and closes the real game
    // then; adding the game to the recorder here would record it twice.
    saved.path = recorder.path;
    saved.replay = recorder.replay;
    RecordedGame game = recorder.game;
    ++game.frames;
    game.players_checksum = players_checksum(players, settings);
    saved.replay.games.push_back(std::move(game));
    saved.replay.last = RecordedGame{};
    saved.replay.last.keys_at_start = recorder.keys;
    saved.replay.end = RunEnd::cut_short;
    save(saved);
    recorder.save_error = saved.save_error;
}

void record_frame(Recorder& recorder, ControlKeys keys, const Players& players, const GameSettings& settings)
{
    if (recorder.frames >= max_replay_frames) {
        return;
    }
    ++recorder.frames;
    RecordedGame& game = recorder.game;
    // Each pass takes the lowest differing bit and clears it: keys going from 1 to 6 differ by 7,
    // which gives changes of keys 0, 1 and 2. The frame count goes up only afterwards, so changes
    // in a game's first frame carry 0.
    for (ControlKeys changed = keys ^ recorder.keys; changed != 0; changed &= changed - 1) {
        game.changes.push_back({game.frames, static_cast<std::uint8_t>(__builtin_ctz(changed))});
    }
    recorder.keys = keys;
    ++game.frames;
    if (settings.new_game == 1) {
        game.players_checksum = players_checksum(players, settings);
        recorder.replay.games.push_back(std::move(game));
        game = RecordedGame{};
        game.keys_at_start = keys;
        // Saved as a run cut short after this game, until it ends.
        recorder.replay.last = RecordedGame{};
        recorder.replay.last.keys_at_start = keys;
        recorder.replay.end = RunEnd::cut_short;
        save(recorder);
    }
}

void finish_recording(Recorder& recorder, RunEnd end, const Map& map, const Players& players,
                      const GameSettings& settings)
{
    Replay& r = recorder.replay;
    if (recorder.frames >= max_replay_frames) {
        // Too long to keep whole: the file plays up to its last saved game.
        r.last = RecordedGame{};
        // The end record keeps no frames, because decode_replay refuses any in a run marked cut
        // short.
        r.last.keys_at_start = recorder.game.keys_at_start;
        r.end = RunEnd::cut_short;
    } else {
        r.last = recorder.game;
        r.last.map_checksum = map_checksum(map);
        r.last.players_checksum = players_checksum(players, settings);
        r.end = end;
    }
    save(recorder);
}
