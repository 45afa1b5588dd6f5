/*
 * Turns a Packet into bytes and back. encode_packet writes the kind and then the fields that kind
 * uses, and decode_body reads them in the same order, so the two switches have to change together.
 * All reading goes through one Reader, where a read past the end gives 0 and sets a flag that
 * decode_packet reports as truncation after the body. The caller's packet is assigned only once
 * kind, ranges and exact length have passed.
 */
#include "net/packets.h"

#include <algorithm>
#include <cstdint>

namespace {

// Fixed-size little-endian numbers onto the end of a packet.
void put8(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Keeps only the low 8 bits, so put16 and put32 can pass the whole number and shift it: 0x1234
    // goes out as 34 12.
    out.push_back(static_cast<std::uint8_t>(v));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put8(out, v);
    put8(out, v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v);
    put16(out, v >> 16);
}

void put_version(std::vector<std::uint8_t>& out, const std::string& version)
{
    // The length byte is taken after the cut, so it matches the bytes that follow. An empty text
    // goes out as length 0, which get_version refuses.
    const std::size_t n = std::min(version.size(), max_version_length);
    put8(out, static_cast<std::uint32_t>(n));
    out.insert(out.end(), version.begin(), version.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads numbers from a packet, never past its end: once a read would go
// past, every later read gives 0 and `short_` stays set.
struct Reader {
    // Borrowed: the bytes must outlive the Reader.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool short_ = false;
};

std::uint32_t get8(Reader& r)
{
    // The one bounds check, as get16 and get32 are built on this. A failed read leaves `at` equal
    // to `size`, so the reads after it fail as well.
    if (r.at >= r.size) {
        r.short_ = true;
        return 0;
    }
    return r.data[r.at++];
}

std::uint32_t get16(Reader& r)
{
    // Read in a statement of its own: the operands of | have no fixed order of evaluation, and the
    // low byte has to come off first.
    const std::uint32_t lo = get8(r);
    return lo | get8(r) << 8;
}

std::uint32_t get32(Reader& r)
{
    const std::uint32_t lo = get16(r);
    return lo | get16(r) << 16;
}

bool get_version(Reader& r, std::string& version, std::string& error)
{
    const std::uint32_t n = get8(r);
    // A missing length byte reads as 0, so it is refused here as a length, not later as a
    // truncation.
    if (n == 0 || n > max_version_length) {
        error = "version text of length " + std::to_string(n);
        return false;
    }
    version.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = get8(r);
        // The zeros a cut text yields are not judged here, which leaves it to decode_packet to
        // call the packet truncated.
        if (!r.short_ && (c < 0x21 || c > 0x7E)) {
            error = "version text with a byte that is not printable";
            return false;
        }
        version.push_back(static_cast<char>(c));
    }
    return true;
}

bool refuse(std::string& error, const std::string& why)
{
    // Returns false in every case, so a check can set its message and leave in one statement.
    error = why;
    return false;
}

// A start packet's seats: each machine some seats, every seat of the run
// on exactly one machine.
bool seats_fit(const Packet& p)
{
    // Gathers the seats given out so far. With 3 players, masks 0b001 and 0b110 make 0b111 and
    // fit; 0b011 and 0b010 share seat 1 and are refused.
    unsigned taken = 0;
    for (int m = 0; m < p.machines; ++m) {
        if (p.seats[m] == 0 || (taken & p.seats[m]) != 0) {
            return false;
        }
        taken |= p.seats[m];
    }
    // Equality catches both a seat nobody holds and a bit beyond the players: with 2 players only
    // 0b11 passes, neither 0b01 nor 0b111.
    return taken == (1u << p.player_count) - 1;
}

// The rest of the packet after its kind.
bool decode_body(Reader& r, Packet& p, std::string& error)
{
    // True does not yet mean a whole packet: cases also return it when the data ran short, and
    // decode_packet then looks at the flag and at leftover bytes.
    switch (p.kind) {
    case PacketKind::hello:
        if (!get_version(r, p.version, error)) {
            return false;
        }
        p.players = static_cast<std::uint8_t>(get8(r));
        // A missing byte reads as 0 and would be refused as a wrong value, so the range is judged
        // only while nothing ran short. The range checks in the cases below are guarded likewise,
        // by this test or by an earlier return.
        if (!r.short_ && (p.players < 1 || p.players > player_slots)) {
            return refuse(error, "hello with " + std::to_string(p.players) + " players");
        }
        return true;
    case PacketKind::welcome:
        p.machine = static_cast<std::uint8_t>(get8(r));
        if (!r.short_ && (p.machine < 1 || p.machine >= max_machines)) {
            return refuse(error, "welcome as machine " + std::to_string(p.machine));
        }
        return true;
    case PacketKind::refusal: {
        const std::uint32_t reason = get8(r);
        // These bounds are the first and last RefusalReason; a reason added there needs the upper
        // one raised.
        if (!r.short_ && (reason < 1 || reason > 3)) {
            return refuse(error, "refusal for reason " + std::to_string(reason));
        }
        p.reason = static_cast<RefusalReason>(reason);
        return get_version(r, p.version, error);
    }
    case PacketKind::controls: {
        p.ack_game = get32(r);
        for (std::uint32_t& ack : p.ack_frames) {
            ack = get32(r);
        }
        const std::uint32_t blocks = get8(r);
        if (r.short_) {
            return true;
        }
        if (blocks < 1 || blocks > max_packet_blocks) {
            return refuse(error, "controls in " + std::to_string(blocks) + " blocks");
        }
        // One bit for each machine that already has a block, so a second block for machine 2 finds
        // 0b100 set and is refused.
        unsigned machines_seen = 0;
        p.blocks.clear();
        for (std::uint32_t b = 0; b < blocks && !r.short_; ++b) {
            ControlsBlock block;
            block.machine = static_cast<std::uint8_t>(get8(r));
            block.game = get32(r);
            block.first_frame = get32(r);
            const std::uint32_t count = get8(r);
            if (r.short_) {
                return true;
            }
            // The range test has to come first: the index is a byte from the packet, and shifting
            // by 32 or more is undefined.
            if (block.machine >= max_machines || (machines_seen & (1u << block.machine)) != 0) {
                return refuse(error, "controls of machine " + std::to_string(block.machine));
            }
            machines_seen |= 1u << block.machine;
            // The last test keeps first_frame + count within 32 bits: from frame 0xFFFFFFFE a
            // count of 1 passes and 2 is refused. A count of 0 passes as an empty block.
            if (block.first_frame == 0 || count > max_packet_frames || block.first_frame > UINT32_MAX - count) {
                return refuse(error, "controls of " + std::to_string(count) + " frames from frame " +
                                         std::to_string(block.first_frame));
            }
            for (std::uint32_t i = 0; i < count && !r.short_; ++i) {
                // Bit 0 does not travel, so bits 1 to 16 fit two bytes: controls 0b110 are sent as
                // 0b011 and shifted back here.
                block.controls.push_back(static_cast<ControlKeys>(get16(r)) << 1);
            }
            p.blocks.push_back(std::move(block));
        }
        return true;
    }
    case PacketKind::checksum:
        p.checksum.frame = get32(r);
        p.checksum.map = get32(r);
        p.checksum.players = get32(r);
        // Frame 0 needs its own test, since it is a multiple of every period.
        if (!r.short_ && (p.checksum.frame == 0 || p.checksum.frame % checksum_period != 0)) {
            return refuse(error, "checksum of frame " + std::to_string(p.checksum.frame));
        }
        return true;
    case PacketKind::start:
        p.seed = get32(r);
        p.player_count = static_cast<std::uint8_t>(get8(r));
        p.obstacle_density = static_cast<std::uint8_t>(get8(r));
        p.obstacle_size = static_cast<std::uint8_t>(get8(r));
        p.machines = static_cast<std::uint8_t>(get8(r));
        if (r.short_) {
            return true;
        }
        // The machine count must be proved within the array before the loop below and seats_fit
        // index by it. More machines than players could not each hold a seat.
        if (p.player_count < 1 || p.player_count > player_slots || p.obstacle_density > 100 ||
            p.obstacle_size > 100 || p.machines < 1 || p.machines > max_machines || p.machines > p.player_count) {
            return refuse(error, "start with answers out of range");
        }
        p.seats = {};
        for (int m = 0; m < p.machines; ++m) {
            p.seats[m] = static_cast<std::uint8_t>(get8(r));
        }
        if (!r.short_ && !seats_fit(p)) {
            return refuse(error, "start with seats that do not fit its players");
        }
        return true;
    case PacketKind::next_game:
        p.game = get32(r);
        return true;
    case PacketKind::leave:
        // The kind is the whole packet; decode_packet refuses even one byte more.
        return true;
    case PacketKind::lobby: {
        p.machines = static_cast<std::uint8_t>(get8(r));
        if (!r.short_ && (p.machines < 1 || p.machines > max_machines)) {
            return refuse(error, "lobby of " + std::to_string(p.machines) + " machines");
        }
        int players = 0;
        // A count that escaped the range check did so because the data ran short, and then this
        // loop does not start.
        for (int m = 0; m < p.machines && !r.short_; ++m) {
            p.lobby_players[m] = static_cast<std::uint8_t>(get8(r));
            p.round_trips[m] = static_cast<std::uint16_t>(get16(r));
            players += p.lobby_players[m];
            if (!r.short_ && (p.lobby_players[m] < 1 || p.lobby_players[m] > player_slots)) {
                return refuse(error, "lobby with a machine of " + std::to_string(p.lobby_players[m]) + " players");
            }
        }
        // Machines that pass one by one can still be too many together: 3 players and 2 players
        // make 5.
        if (!r.short_ && players > player_slots) {
            return refuse(error, "lobby of " + std::to_string(players) + " players");
        }
        return true;
    }
    case PacketKind::ended: {
        const std::uint32_t reason = get8(r);
        p.frame = get32(r);
        if (!r.short_ && reason != static_cast<std::uint32_t>(EndReason::mismatch)) {
            return refuse(error, "end for reason " + std::to_string(reason));
        }
        p.end_reason = static_cast<EndReason>(reason);
        return true;
    }
    case PacketKind::gone:
        p.machine = static_cast<std::uint8_t>(get8(r));
        if (!r.short_ && (p.machine < 1 || p.machine >= max_machines)) {
            return refuse(error, "machine " + std::to_string(p.machine) + " gone");
        }
        return true;
    }
    // decode_packet lets through only hello to gone, each with a case above, so this answers for a
    // kind added between them without one.
    return refuse(error, "packet of unknown kind " + std::to_string(static_cast<int>(p.kind)));
}

}  // namespace

std::vector<std::uint8_t> encode_packet(const Packet& p)
{
    std::vector<std::uint8_t> out;
    put8(out, static_cast<std::uint32_t>(p.kind));
    switch (p.kind) {
    case PacketKind::hello:
        put_version(out, p.version);
        put8(out, p.players);
        break;
    case PacketKind::welcome:
        put8(out, p.machine);
        break;
    case PacketKind::refusal:
        put8(out, static_cast<std::uint32_t>(p.reason));
        put_version(out, p.version);
        break;
    case PacketKind::controls: {
        // With four machines the part before the blocks is 22 bytes, kind included, and each block
        // adds 10 and two a frame: one block of 3 frames makes 38 bytes. The total has to stay
        // within max_packet_size, or decode_packet refuses it.
        put32(out, p.ack_game);
        for (std::uint32_t ack : p.ack_frames) {
            put32(out, ack);
        }
        // The capped counts are the ones written, so they agree with the bytes that follow; blocks
        // and frames past the caps are left out.
        const std::size_t blocks = std::min(p.blocks.size(), max_packet_blocks);
        put8(out, static_cast<std::uint32_t>(blocks));
        for (std::size_t b = 0; b < blocks; ++b) {
            const ControlsBlock& block = p.blocks[b];
            const std::size_t count = std::min(block.controls.size(), max_packet_frames);
            put8(out, block.machine);
            put32(out, block.game);
            put32(out, block.first_frame);
            put8(out, static_cast<std::uint32_t>(count));
            for (std::size_t i = 0; i < count; ++i) {
                put16(out, block.controls[i] >> 1);
            }
        }
        break;
    }
    case PacketKind::checksum:
        put32(out, p.checksum.frame);
        put32(out, p.checksum.map);
        put32(out, p.checksum.players);
        break;
    case PacketKind::start:
        put32(out, p.seed);
        put8(out, p.player_count);
        put8(out, p.obstacle_density);
        put8(out, p.obstacle_size);
        put8(out, p.machines);
        // The second bound keeps the reads inside the array whatever count the packet holds.
        for (int m = 0; m < p.machines && m < max_machines; ++m) {
            put8(out, p.seats[m]);
        }
        break;
    case PacketKind::next_game:
        put32(out, p.game);
        break;
    case PacketKind::leave:
        break;
    case PacketKind::lobby:
        put8(out, p.machines);
        for (int m = 0; m < p.machines && m < max_machines; ++m) {
            put8(out, p.lobby_players[m]);
            put16(out, p.round_trips[m]);
        }
        break;
    case PacketKind::ended:
        put8(out, static_cast<std::uint32_t>(p.end_reason));
        put32(out, p.frame);
        break;
    case PacketKind::gone:
        put8(out, p.machine);
        break;
    }
    return out;
}

bool decode_packet(const std::uint8_t* data, std::size_t size, Packet& packet, std::string& error)
{
    if (size == 0) {
        return refuse(error, "empty packet");
    }
    if (size > max_packet_size) {
        return refuse(error, "packet of " + std::to_string(size) + " bytes, longer than any");
    }
    Reader r{data, size};
    Packet p;
    const std::uint32_t kind = get8(r);
    // Checked before the cast, against the first and last kinds; a kind added after gone has to
    // become the new upper bound.
    if (kind < static_cast<std::uint32_t>(PacketKind::hello) || kind > static_cast<std::uint32_t>(PacketKind::gone)) {
        return refuse(error, "packet of unknown kind " + std::to_string(kind));
    }
    p.kind = static_cast<PacketKind>(kind);
    if (!decode_body(r, p, error)) {
        return false;
    }
    // Asked before the length test, which a short read would pass, because `at` then equals
    // `size`.
    if (r.short_) {
        return refuse(error, "truncated packet of " + std::to_string(size) + " bytes");
    }
    if (r.at != size) {
        return refuse(error, "packet " + std::to_string(size - r.at) + " bytes longer than its kind");
    }
    packet = std::move(p);
    error.clear();
    return true;
}
