// The packets' bytes: every kind read back as written, and whatever is not
// exactly a packet within its ranges refused with one line.

#include <gtest/gtest.h>

#include <vector>

#include "net/packets.h"

namespace {

// Encodes as the kind at byte 0, the version's length (5) at byte 1, its text at bytes 2 to 6 and
// the players at byte 7. ValuesOutOfRangeAreRefused patches those bytes by position, so a version
// of another length here would move its targets.
Packet hello()
{
    Packet p;
    p.kind = PacketKind::hello;
    p.version = "1.0.0";
    p.players = 2;
    return p;
}

Packet controls(std::uint32_t first, std::vector<ControlKeys> keys)
{
    Packet p;
    p.kind = PacketKind::controls;
    p.blocks = {ControlsBlock{2, 3, first, std::move(keys)}};
    p.ack_game = 3;
    // 4000000000 is above 2147483647, so a reader that went through a signed 32-bit value would
    // show up here.
    p.ack_frames = {4000000000u, 0, 17, 1};
    return p;
}

// Three machines share four seats with no bit in common and none left over: 0b0001, 0b1010 and
// 0b0100. The fourth entry stays 0 because only as many seats as there are machines go into the
// bytes.
Packet start()
{
    Packet p;
    p.kind = PacketKind::start;
    p.seed = 0xDEADBEEF;
    p.player_count = 4;
    p.obstacle_density = 100;
    p.obstacle_size = 0;
    p.machines = 3;
    p.seats = {0b0001, 0b1010, 0b0100, 0};
    return p;
}

// Every field a kind uses.
void expect_same(const Packet& a, const Packet& b)
{
    // Fields that the kind does not use are compared too, and pass only while both sides hold
    // their defaults. EXPECT rather than ASSERT lets one run list every field that differs.
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.players, b.players);
    EXPECT_EQ(a.machine, b.machine);
    EXPECT_EQ(a.reason, b.reason);
    EXPECT_EQ(a.game, b.game);
    EXPECT_EQ(a.blocks, b.blocks);
    EXPECT_EQ(a.ack_game, b.ack_game);
    EXPECT_EQ(a.ack_frames, b.ack_frames);
    EXPECT_EQ(a.checksum, b.checksum);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.player_count, b.player_count);
    EXPECT_EQ(a.obstacle_density, b.obstacle_density);
    EXPECT_EQ(a.obstacle_size, b.obstacle_size);
    EXPECT_EQ(a.machines, b.machines);
    EXPECT_EQ(a.seats, b.seats);
    EXPECT_EQ(a.lobby_players, b.lobby_players);
    EXPECT_EQ(a.round_trips, b.round_trips);
    EXPECT_EQ(a.end_reason, b.end_reason);
    EXPECT_EQ(a.frame, b.frame);
}

// Each machine takes three bytes after the machine count, one for its players and two for its
// round trip, so 65535 is the largest trip that fits. The players of machines 0, 1 and 2 are at
// bytes 2, 5 and 8.
Packet lobby()
{
    Packet p;
    p.kind = PacketKind::lobby;
    p.machines = 3;
    p.lobby_players = {2, 1, 1, 0};
    p.round_trips = {0, 65535, 101, 0};
    return p;
}

std::vector<Packet> one_of_each()
{
    std::vector<Packet> all;
    all.push_back(hello());
    Packet p;
    p.kind = PacketKind::welcome;
    p.machine = 3;
    all.push_back(p);
    // Starting again from an empty packet matters: a machine number left from the welcome would
    // not travel in a refusal, and expect_same would then report a difference.
    p = Packet{};
    p.kind = PacketKind::refusal;
    p.reason = RefusalReason::version;
    p.version = "2.1.0-rc1";
    all.push_back(p);
    // Every direction of every seat, and as many frames as a packet holds.
    std::vector<ControlKeys> keys;
    // The seat is i % 4 and the direction i / 4 % 4, so sixteen frames go through every pair: i =
    // 5 is seat 1 with direction 1. That same frame also gets all the keys of all four seats, to
    // fill the value's bits.
    for (std::size_t i = 0; i < max_packet_frames; ++i) {
        keys.push_back(direction_control(static_cast<int>(i % 4), static_cast<int>(i / 4 % 4)) |
                       (i == 5 ? (slot_controls(0) | slot_controls(1) | slot_controls(2) | slot_controls(3)) : 0));
    }
    all.push_back(controls(1, keys));
    // A block with no frames is still a good packet: it carries the acknowledgements alone.
    all.push_back(controls(77, {}));
    // The host's packet to machine 1: the three others' controls, each as
    // long as a packet holds.
    p = controls(1, keys);
    // Only the blocks are replaced; the acknowledgements set by controls() stay. The blocks differ
    // in game and first frame, so a reader that shared either between blocks would fail.
    p.blocks = {ControlsBlock{0, 9, 100, keys}, ControlsBlock{2, 9, 98, keys}, ControlsBlock{3, 8, 60, keys}};
    all.push_back(p);
    p = Packet{};
    p.kind = PacketKind::checksum;
    p.checksum = {300, 0x12345678, 0xFFFFFFFF};
    all.push_back(p);
    all.push_back(start());
    p = Packet{};
    p.kind = PacketKind::next_game;
    p.game = 41;
    all.push_back(p);
    p = Packet{};
    p.kind = PacketKind::leave;
    all.push_back(p);
    all.push_back(lobby());
    p = Packet{};
    p.kind = PacketKind::ended;
    p.frame = 1234567;
    all.push_back(p);
    p = Packet{};
    p.kind = PacketKind::gone;
    p.machine = 3;
    all.push_back(p);
    return all;
}

// Each packet is decoded into a fresh record, so a field the reader forgets stays at its default
// and expect_same sees it.
TEST(Packets, EveryKindReadsBackAsWritten)
{
    for (const Packet& p : one_of_each()) {
        SCOPED_TRACE(static_cast<int>(p.kind));
        const std::vector<std::uint8_t> bytes = encode_packet(p);
        ASSERT_LE(bytes.size(), max_packet_size);
        Packet back;
        std::string error;
        ASSERT_TRUE(decode_packet(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_TRUE(error.empty());
        expect_same(p, back);
    }
}

TEST(Packets, EveryPacketCutShortOrLengthenedIsRefused)
{
    for (const Packet& p : one_of_each()) {
        const std::vector<std::uint8_t> bytes = encode_packet(p);
        // Runs from no bytes at all to one byte short, so no beginning of a packet may pass for a
        // whole one.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            Packet out;
            std::string error;
            EXPECT_FALSE(decode_packet(bytes.data(), n, out, error))
                << "kind " << static_cast<int>(p.kind) << " cut to " << n << " bytes";
            EXPECT_FALSE(error.empty());
        }
        std::vector<std::uint8_t> longer = bytes;
        longer.push_back(0);
        Packet out;
        std::string error;
        EXPECT_FALSE(decode_packet(longer.data(), longer.size(), out, error));
        // A packet already at max_packet_size would be refused as "longer than any" instead, which
        // this search also accepts.
        EXPECT_NE(error.find("longer"), std::string::npos) << error;
    }
}

// One byte of a good packet changed, and what the reader says.
struct Change {
    const char* what;
    Packet packet;
    // Counted from the start of the encoded bytes, where the kind is byte 0.
    std::size_t at;
    std::uint8_t value;
    // Only a part of the message, enough to show that the intended check refused the packet and
    // not an earlier one.
    const char* error_has;
};

TEST(Packets, ValuesOutOfRangeAreRefused)
{
    // The kind and the acknowledgements take 21 bytes, so the block count is at 21 and the first
    // block starts at 22: machine at 22, first frame from 27 with its low byte first, frame count
    // at 31, then two bytes a frame. Writing 0 at 27 thus turns frame 5 into frame 0.
    Packet tiny = controls(5, {direction_control(0, 1)});
    Packet two_blocks = controls(5, {direction_control(0, 1)});
    // The first block holds one frame and ends at byte 33, so this block's machine is byte 34.
    // Changing it from 1 to 2 repeats the first block's machine.
    two_blocks.blocks.push_back(ControlsBlock{1, 3, 5, {direction_control(1, 1)}});
    Packet checksum;
    checksum.kind = PacketKind::checksum;
    checksum.checksum = {30, 1, 2};
    Packet welcome;
    welcome.kind = PacketKind::welcome;
    Packet gone;
    gone.kind = PacketKind::gone;
    gone.machine = 2;
    Packet ended;
    ended.kind = PacketKind::ended;
    // Each change leaves the rest of the packet good, so a single rule is broken at a time. In
    // start() the players are at byte 5, the machines at 8 and the seats at 9 to 11: 4 machines
    // for 4 players is in range, but the fourth seat byte is absent, hence "truncated". In
    // lobby(), 2 at byte 5 makes 2 + 2 + 1 = 5 players.
    const Change changes[] = {
        {"unknown kind", hello(), 0, 12, "unknown kind"},
        {"kind zero", hello(), 0, 0, "unknown kind"},
        {"empty version", hello(), 1, 0, "version text"},
        {"version too long", hello(), 1, 33, "version text"},
        {"version with a space", hello(), 3, ' ', "printable"},
        {"no players", hello(), 7, 0, "players"},
        {"five players", hello(), 7, 5, "players"},
        {"welcome as the host", welcome, 1, 0, "welcome"},
        {"welcome as a fifth machine", welcome, 1, 4, "welcome"},
        {"no blocks of controls", tiny, 21, 0, "controls in 0 blocks"},
        {"four blocks of controls", tiny, 21, 4, "controls in 4 blocks"},
        {"controls of a fifth machine", tiny, 22, 4, "controls of machine"},
        {"frame zero", tiny, 27, 0, "frames from frame"},
        {"more frames than a packet holds", tiny, 31, 33, "frames"},
        {"one machine's controls twice", two_blocks, 34, 2, "controls of machine 2"},
        {"checksum off its period", checksum, 1, 31, "checksum of frame"},
        {"five players to start", start(), 5, 5, "out of range"},
        {"obstacles over 100", start(), 6, 101, "out of range"},
        {"more machines than players", start(), 5, 2, "out of range"},
        {"more machines than seats given", start(), 8, 4, "truncated"},
        {"a machine with no seat", start(), 9, 0, "seats"},
        {"a seat on two machines", start(), 10, 0b1011, "seats"},
        {"a seat past the players", start(), 11, 0b10100, "seats"},
        {"a lobby of no machines", lobby(), 1, 0, "lobby of 0 machines"},
        {"a lobby of five machines", lobby(), 1, 5, "lobby of 5 machines"},
        {"a lobby machine with no players", lobby(), 2, 0, "machine of 0 players"},
        {"a lobby of five players", lobby(), 5, 2, "lobby of 5 players"},
        {"the host gone", gone, 1, 0, "machine 0 gone"},
        {"an end for no reason", ended, 1, 0, "end for reason"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = encode_packet(c.packet);
        // Keeps the write below inside the vector, and stops the test if the format shrinks and an
        // offset no longer fits.
        ASSERT_LT(c.at, bytes.size());
        bytes[c.at] = c.value;
        Packet out;
        // A marker that shows whether the decoder writes to its output before it has accepted the
        // whole packet.
        out.version = "untouched";
        std::string error;
        EXPECT_FALSE(decode_packet(bytes.data(), bytes.size(), out, error));
        EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(out.version, "untouched") << "a refused packet changed the record";
    }
}

TEST(Packets, APacketLongerThanAnyIsRefusedBeforeItIsRead)
{
    // The first byte is a valid kind, so the length is what must be refused, and the message sets
    // this apart from a known packet with bytes left over.
    std::vector<std::uint8_t> flood(max_packet_size + 1, static_cast<std::uint8_t>(PacketKind::leave));
    Packet out;
    std::string error;
    EXPECT_FALSE(decode_packet(flood.data(), flood.size(), out, error));
    EXPECT_NE(error.find("longer than any"), std::string::npos) << error;
    EXPECT_FALSE(decode_packet(flood.data(), 0, out, error));
    // The record of the first error is reused, so the exact match also shows that a new message
    // replaces the old one.
    EXPECT_EQ(error, "empty packet");
}

// Esc is dropped somewhere between writing and reading while the direction pressed in the same
// frame survives; the test does not tell which side drops it.
TEST(Packets, ControlsCarryNoEsc)
{
    Packet p = controls(9, {esc_control | direction_control(3, 3)});
    const std::vector<std::uint8_t> bytes = encode_packet(p);
    Packet back;
    std::string error;
    ASSERT_TRUE(decode_packet(bytes.data(), bytes.size(), back, error)) << error;
    ASSERT_EQ(back.blocks.size(), 1u);
    EXPECT_EQ(back.blocks[0].controls, std::vector<ControlKeys>{direction_control(3, 3)});
}

}  // namespace
