/*
 * Turns a Replay into bytes and back, and moves those bytes to and from the disk. Encoding appends
 * the header, the game records and the end record to one buffer, then fills in the total size and
 * puts the checksum last. Decoding settles the format version, the size and the checksum first,
 * and only then walks the records with a second reader, whose first error stops the walk. Both
 * directions share the tags and the key-change words, so a change of layout has to be made in
 * both.
 */
#include "replay/replay_file.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/files.h"

namespace {

constexpr std::array<std::uint8_t, 8> magic = {0x89, 'T', 'R', 'A', 'I', 'L', 'S', 0x0A};
// Offsets in the header: magic at 0, format version at 8, header size at 10, file size at 12,
// version text at 16, seed at 32, the three answers from 36, a zero byte at 39, width at 40 and
// height at 42, which ends it at 44.
constexpr std::size_t header_size = 44;
constexpr std::size_t version_field = 16;
constexpr std::size_t trailer_size = 4;

// A key change is one 16-bit word: the key's bit in the low 5 bits, the
// frames since the previous change of the same record in the high 11. Key 31
// changes nothing and only lets time pass, for gaps of more than 2047 frames.
constexpr unsigned key_bits = 5;
// Has to stay outside the range of real keys, or one of them would be read back as a filler.
constexpr unsigned no_key = 31;
constexpr std::uint32_t max_gap = (1u << (16 - key_bits)) - 1;

constexpr std::array<std::uint8_t, 4> game_tag = {'G', 'A', 'M', 'E'};
constexpr std::array<std::uint8_t, 4> end_tag = {'E', 'N', 'D', ' '};

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    template <std::size_t N>
    void raw(const std::array<std::uint8_t, N>& a)
    {
        bytes.insert(bytes.end(), a.begin(), a.end());
    }
    // Overwrites four bytes already written, so at + 4 must not pass the end of the buffer.
    void put_u32_at(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
};

// The key changes of one record as 16-bit words.
std::vector<std::uint16_t> change_words(const RecordedGame& game)
{
    std::vector<std::uint16_t> words;
    words.reserve(game.changes.size());
    // Gaps count from the previous change, the first from frame 0, so changes must come in frame
    // order: the subtraction is unsigned and a step back would wrap to a huge gap. A lone change
    // of key 3 at frame 5000 gives two fillers of 2047 and then a gap of 906, stored as 906 * 32 +
    // 3 = 28995.
    std::uint32_t at = 0;
    for (const KeyChange& c : game.changes) {
        std::uint32_t gap = c.frame - at;
        while (gap > max_gap) {
            words.push_back(static_cast<std::uint16_t>((max_gap << key_bits) | no_key));
            gap -= max_gap;
        }
        words.push_back(static_cast<std::uint16_t>((gap << key_bits) | c.key));
        at = c.frame;
    }
    return words;
}

void write_record(Writer& w, const std::array<std::uint8_t, 4>& tag, const RecordedGame& game)
{
    std::vector<std::uint16_t> words = change_words(game);
    w.raw(tag);
    w.u32(game.frames);
    w.u32(game.keys_at_start);
    // Counts words, fillers included, so it can be larger than the number of changes.
    w.u32(static_cast<std::uint32_t>(words.size()));
    for (std::uint16_t word : words) {
        w.u16(word);
    }
    w.u32(game.map_checksum);
    w.u32(game.players_checksum);
}

// Reads fields off the bytes; the first read past the end, or a field out of
// its range, leaves one line in `error` and makes every later read fail.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return error.empty(); }
    std::size_t at() const { return at_; }
    std::string error;

    // Checks that n bytes remain but does not move on; the callers advance at_ themselves. As at_
    // never exceeds size_, the subtraction cannot wrap, while at_ + n could for a huge n.
    bool take(std::size_t n)
    {
        if (!ok()) {
            return false;
        }
        if (n > size_ - at_) {
            error = "truncated at byte " + std::to_string(size_);
            return false;
        }
        return true;
    }
    std::uint8_t u8()
    {
        if (!take(1)) {
            return 0;
        }
        return data_[at_++];
    }
    std::uint16_t u16()
    {
        if (!take(2)) {
            return 0;
        }
        std::uint16_t v = static_cast<std::uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::uint32_t u32()
    {
        if (!take(4)) {
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | data_[at_ + i];
        }
        at_ += 4;
        return v;
    }
    // Moves past the tag only on a match, so the caller can try another one at the same place.
    bool tag(const std::array<std::uint8_t, 4>& want)
    {
        if (!take(4)) {
            return false;
        }
        bool same = std::memcmp(data_ + at_, want.data(), 4) == 0;
        if (same) {
            at_ += 4;
        }
        return same;
    }
    // Does nothing once an error is set, so the line reported is the first problem met and not one
    // that followed from it.
    void damaged(const std::string& what, std::size_t where)
    {
        if (ok()) {
            error = "damaged: " + what + " at byte " + std::to_string(where);
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// One game or end record after its tag. `frames_left` is what the run may
// still hold, so a hostile file cannot ask for more playing than a day's.
void read_record(Reader& r, RecordedGame& game, std::uint64_t& frames_left)
{
    const std::size_t start = r.at();
    game.frames = r.u32();
    game.keys_at_start = r.u32();
    std::uint32_t count = r.u32();
    if (!r.ok()) {
        return;
    }
    if (game.frames > frames_left) {
        r.damaged("more than a day of frames", start);
        return;
    }
    frames_left -= game.frames;
    if (game.keys_at_start >> control_key_count != 0) {
        r.damaged("unknown keys", start + 4);
        return;
    }
    // The count is checked against the bytes that are really there before
    // anything is allocated for it.
    if (!r.take(static_cast<std::size_t>(count) * 2)) {
        return;
    }
    game.changes.clear();
    game.changes.reserve(count);
    // Wider than the frame field in the file, since fillers can add up past 32 bits: some 2.1
    // million of them at 2047 frames each would wrap a 32-bit sum and let a late change pass as an
    // early one.
    std::uint64_t frame = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t where = r.at();
        std::uint16_t word = r.u16();
        unsigned key = word & ((1u << key_bits) - 1);
        frame += word >> key_bits;
        if (key == no_key) {
            continue;
        }
        if (key >= static_cast<unsigned>(control_key_count)) {
            r.damaged("unknown key " + std::to_string(key), where);
            return;
        }
        if (frame >= game.frames) {
            r.damaged("a key change after the last frame", where);
            return;
        }
        game.changes.push_back({static_cast<std::uint32_t>(frame), static_cast<std::uint8_t>(key)});
    }
    game.map_checksum = r.u32();
    game.players_checksum = r.u32();
}

}  // namespace

// Table entry n is what eight single-bit steps make of the byte n, so the main loop can take a
// whole byte at a time. The table is built on the first call and kept. The start value and the
// final inversion belong to the standard: the nine characters 123456789 give 0xCBF43926, and no
// bytes at all give 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> encode_replay(const Replay& replay)
{
    Writer w;
    w.raw(magic);
    w.u16(replay_format_version);
    w.u16(static_cast<std::uint16_t>(header_size));
    w.u32(0);  // the file's size, filled in below
    for (std::size_t i = 0; i < version_field; ++i) {
        // Longer text is cut to 15 characters and shorter text padded with zeros, so the last byte
        // is a NUL either way.
        w.u8(i + 1 < version_field && i < replay.game_version.size()
                 ? static_cast<std::uint8_t>(replay.game_version[i])
                 : 0);
    }
    w.u32(replay.seed);
    // The casts keep only the low 8 bits of the three answers and the low 16 of the map's sides,
    // so the values must fit before they come here.
    w.u8(static_cast<std::uint8_t>(replay.player_count));
    w.u8(static_cast<std::uint8_t>(replay.obstacle_density));
    w.u8(static_cast<std::uint8_t>(replay.obstacle_size));
    w.u8(0);
    w.u16(static_cast<std::uint16_t>(replay.width));
    w.u16(static_cast<std::uint16_t>(replay.height));

    for (const RecordedGame& game : replay.games) {
        write_record(w, game_tag, game);
    }
    write_record(w, end_tag, replay.last);
    w.u8(static_cast<std::uint8_t>(replay.end));
    w.u8(0);
    w.u8(0);
    w.u8(0);

    // The size counts the four checksum bytes still to come, and must be in place before the
    // checksum is taken, which covers it. A run without games or key changes comes to 44 + 28 + 4
    // = 76 bytes.
    w.put_u32_at(12, static_cast<std::uint32_t>(w.bytes.size() + trailer_size));
    w.u32(crc32(w.bytes.data(), w.bytes.size()));
    return w.bytes;
}

// On failure `replay` may already be partly filled, so its contents count only after a return of
// true.
bool decode_replay(const std::uint8_t* data, std::size_t size, Replay& replay, std::string& error)
{
    if (size == 0) {
        error = "not a replay (the file is empty)";
        return false;
    }
    // Only the bytes present are compared, so a file cut off within these eight passes here and is
    // reported as truncated by the reader.
    if (std::memcmp(data, magic.data(), std::min(size, magic.size())) != 0) {
        error = "not a replay";
        return false;
    }
    Reader r(data, size);
    for (std::size_t i = 0; i < magic.size(); ++i) {
        r.u8();
    }
    std::uint16_t version = r.u16();
    // A newer format ends the work at once, since the fields after the version may be laid out
    // differently there.
    if (r.ok() && version > replay_format_version) {
        error = "a replay of a newer format (version " + std::to_string(version) + "); this trails reads version " +
                std::to_string(replay_format_version) + " only";
        return false;
    }
    if (r.ok() && version == 0) {
        r.damaged("format version 0", 8);
    }
    std::uint16_t header = r.u16();
    if (r.ok() && header != header_size) {
        r.damaged("header size " + std::to_string(header), 10);
    }
    std::uint32_t declared = r.u32();
    // With this minimum and the exact match of sizes below, at least 48 bytes are known to be
    // there when the last four are read straight from `data`.
    if (r.ok() && declared < header_size + trailer_size) {
        r.damaged("file size " + std::to_string(declared), 12);
    }
    if (r.ok() && size < declared) {
        error = "truncated at byte " + std::to_string(size) + " of " + std::to_string(declared);
        return false;
    }
    if (r.ok() && size > declared) {
        r.damaged(std::to_string(size - declared) + " bytes after the end", declared);
    }
    if (!r.ok()) {
        error = r.error;
        return false;
    }
    // The whole file is there: its checksum says whether it is as written.
    std::uint32_t stored = static_cast<std::uint32_t>(data[size - 4]) | (data[size - 3] << 8) |
                           (data[size - 2] << 16) | (static_cast<std::uint32_t>(data[size - 1]) << 24);
    if (crc32(data, size - trailer_size) != stored) {
        error = "damaged: its checksum does not match";
        return false;
    }

    // Starts again at the first byte, so its positions are offsets in the file, and stops before
    // the checksum, so no record can run into it. The 16 bytes skipped were checked above.
    Reader body(data, size - trailer_size);
    for (std::size_t i = 0; i < 16; ++i) {
        body.u8();
    }
    // At most 15 characters; the field always ends with a NUL.
    char version_text[version_field] = {};
    for (std::size_t i = 0; i < version_field; ++i) {
        char c = static_cast<char>(body.u8());
        if (i + 1 < version_field) {
            version_text[i] = c;
        }
    }
    replay.game_version = version_text;
    // Bytes outside printable ASCII become question marks, one for one, so the text holds no line
    // break or control code when it is shown.
    for (char& c : replay.game_version) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            c = '?';
        }
    }
    replay.seed = body.u32();
    replay.player_count = body.u8();
    replay.obstacle_density = body.u8();
    replay.obstacle_size = body.u8();
    body.u8();
    replay.width = body.u16();
    replay.height = body.u16();
    // A failed check does not return here: the error it sets keeps the loop below from starting,
    // and the exit after the loop reports it. The last argument is the field's offset in the file.
    if (replay.player_count < 1 || replay.player_count > 4) {
        body.damaged("player count " + std::to_string(replay.player_count), 36);
    }
    if (replay.obstacle_density > 100 || replay.obstacle_size > 100) {
        body.damaged("obstacle answers out of range", 37);
    }
    if (replay.width != 320 || replay.height != 240) {
        body.damaged("map size " + std::to_string(replay.width) + "x" + std::to_string(replay.height), 40);
    }

    std::uint64_t frames_left = max_replay_frames;
    replay.games.clear();
    while (body.ok()) {
        const std::size_t where = body.at();
        // With fewer than four bytes left, this test sets the error, the next one fails because of
        // it and the last branch leaves it as it is. A file whose records stop without an end
        // record is refused that way.
        if (body.tag(game_tag)) {
            RecordedGame game;
            read_record(body, game, frames_left);
            if (body.ok() && game.frames == 0) {
                body.damaged("a game without frames", where);
            }
            replay.games.push_back(std::move(game));
        } else if (body.tag(end_tag)) {
            read_record(body, replay.last, frames_left);
            std::uint8_t end = body.u8();
            body.u8();
            body.u8();
            body.u8();
            if (body.ok() && end > static_cast<std::uint8_t>(RunEnd::other)) {
                body.damaged("unknown end of run " + std::to_string(end), body.at() - 4);
            }
            // The recorder leaves the end record empty when it marks a run cut short, so frames
            // here contradict the mark.
            if (body.ok() && end == static_cast<std::uint8_t>(RunEnd::cut_short) && replay.last.frames != 0) {
                body.damaged("frames after the last game of a run cut short", where);
            }
            replay.end = static_cast<RunEnd>(end);
            if (body.ok() && body.at() != size - trailer_size) {
                body.damaged("bytes after the end record", body.at());
            }
            break;
        } else {
            body.damaged("unknown record", where);
        }
    }
    if (!body.ok()) {
        // Every field lies within the size the header gave, which is the
        // file's own: running out means the records are inconsistent.
        error = body.error.rfind("truncated", 0) == 0 ? "damaged: a record runs past the end" : body.error;
        return false;
    }
    return true;
}

bool read_replay_file(const std::string& path, Replay& replay, std::string& error)
{
    std::string bytes;
    const FileRead got = read_whole_file(path, max_replay_bytes, bytes);
    // Copied at once, since strerror may reuse its buffer on a later call; only the outcomes of a
    // failed open, look or read use it.
    const std::string why = std::strerror(got.error_number);
    switch (got.outcome) {
    case FileRead::Outcome::read:
        return decode_replay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), replay, error);
    case FileRead::Outcome::cannot_open:
        error = "cannot open: " + why;
        break;
    case FileRead::Outcome::cannot_look:
    case FileRead::Outcome::cannot_read:
        error = "cannot read: " + why;
        break;
    case FileRead::Outcome::folder:
        error = "is a directory";
        break;
    case FileRead::Outcome::not_regular:
        error = "not a regular file";
        break;
    case FileRead::Outcome::too_large:
        // With a size of 0 the message can name only the limit, 16777216 bytes.
        error = got.size != 0 ? "far too large for a replay (" + std::to_string(got.size) + " bytes; at most " +
                                    std::to_string(max_replay_bytes) + ")"
                              : "far too large for a replay (more than " + std::to_string(max_replay_bytes) +
                                    " bytes)";
        break;
    }
    return false;
}

bool save_replay_file(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    // The view carries its length, so zero bytes within the replay do not cut it short.
    return save_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}
