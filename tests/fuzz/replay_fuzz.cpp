// Feeds arbitrary bytes to the replay reader and checks, on every input: no
// crash and no read outside the bytes (the sanitizers see to those), a
// refusal is one line, and a replay it accepts is within the game's limits
// and reads back the same after being written again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace {

void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool same(const RecordedGame& a, const RecordedGame& b)
{
    if (a.frames != b.frames || a.keys_at_start != b.keys_at_start || a.changes.size() != b.changes.size() ||
        a.map_checksum != b.map_checksum || a.players_checksum != b.players_checksum) {
        return false;
    }
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        if (a.changes[i].frame != b.changes[i].frame || a.changes[i].key != b.changes[i].key) {
            return false;
        }
    }
    return true;
}

// The checks on one input.
void check(const std::uint8_t* data, std::size_t size)
{
    Replay replay;
    std::string error;
    if (!decode_replay(data, size, replay, error)) {
        require(!error.empty() && error.size() < 200 && error.find('\n') == std::string::npos);
        return;
    }
    require(error.empty());
    require(replay.player_count >= 1 && replay.player_count <= 4);
    require(replay.obstacle_density >= 0 && replay.obstacle_density <= 100);
    require(replay.obstacle_size >= 0 && replay.obstacle_size <= 100);
    std::uint64_t frames = replay.last.frames;
    for (const RecordedGame& g : replay.games) {
        require(g.frames > 0);
        frames += g.frames;
    }
    require(frames <= max_replay_frames);
    require(replay.end != RunEnd::cut_short || replay.last.frames == 0);
    std::vector<const RecordedGame*> records;
    for (const RecordedGame& g : replay.games) {
        records.push_back(&g);
    }
    records.push_back(&replay.last);
    for (const RecordedGame* g : records) {
        std::uint32_t previous = 0;
        require(g->keys_at_start >> control_key_count == 0);
        for (const KeyChange& c : g->changes) {
            require(c.frame >= previous && c.frame < g->frames && c.key < control_key_count);
            previous = c.frame;
        }
    }

    const std::vector<std::uint8_t> again = encode_replay(replay);
    Replay back;
    require(decode_replay(again.data(), again.size(), back, error));
    require(back.seed == replay.seed && back.player_count == replay.player_count &&
            back.obstacle_density == replay.obstacle_density && back.obstacle_size == replay.obstacle_size &&
            back.end == replay.end && back.game_version == replay.game_version &&
            back.games.size() == replay.games.size() && same(back.last, replay.last));
    for (std::size_t i = 0; i < replay.games.size(); ++i) {
        require(same(back.games[i], replay.games[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(data, size);
    // Random bytes almost never carry the right size and CRC-32, which would
    // keep the records' reader out of reach: the same bytes again with both
    // made right.
    if (size >= 48) {
        std::vector<std::uint8_t> fixed(data, data + size);
        for (int i = 0; i < 4; ++i) {
            fixed[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        std::uint32_t crc = crc32(fixed.data(), size - 4);
        for (int i = 0; i < 4; ++i) {
            fixed[size - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        }
        check(fixed.data(), fixed.size());
    }
    return 0;
}
