#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/rollback.h"
#include "play/controls.h"

// The messages machines of an online game send each other, and their bytes.
// Every packet starts with its kind; numbers are little-endian and of fixed
// size, so that every kind has one exact length (or, for controls and
// versions, one exact length for the count it states). Reading trusts
// nothing: a packet that is empty, truncated, longer than its kind, of an
// unknown kind or with a value out of its range is refused with one line,
// and nothing of it is used.

enum class PacketKind : std::uint8_t {
    // A joining machine's first words: the game it is and the players
    // that play on it.
    hello = 1,
    // The host's answer: the joining machine's index among the machines.
    welcome = 2,
    // The host's other answer, and why.
    refusal = 3,
    // A machine's controls of every frame the receiver has not
    // acknowledged, and its own acknowledgement of the receiver's.
    controls = 4,
    // A confirmed frame's checksums, every checksum_period frames.
    checksum = 5,
    // The host starts the run: its answers, its seed and the seats.
    start = 6,
    // Someone started the next game after game `game` ended.
    next_game = 7,
    // The sender leaves the game.
    leave = 8,
    // The host's list of the machines in its lobby: each one's players and
    // round trip.
    lobby = 9,
    // The run ends on every machine: the machines' games differ.
    ended = 10,
    // The host dropped a machine (silent too long, or it left): its players
    // go straight on.
    gone = 11,
};

// Why the run ended (an ended packet).
enum class EndReason : std::uint8_t {
    // Two machines' checksums of one confirmed frame differ.
    mismatch = 1,
};

// Why the host refused a machine.
enum class RefusalReason : std::uint8_t {
    // Four machines or four players are in already.
    full = 1,
    // Another version of the game: the refusal names the host's.
    version = 2,
    // The host's run has started already.
    started = 3,
};

// The longest version text a hello or refusal carries (printable ASCII,
// no spaces).
constexpr std::size_t max_version_length = 32;
// The most frames of controls one packet carries.
constexpr std::size_t max_packet_frames = control_window;
// No packet is longer than this.
constexpr std::size_t max_packet_size = 256;

// One machine's controls in a controls packet: those of game `game`'s
// frames first_frame (from 1) onward, direction controls only (Esc never:
// bits 1 to 16), at most max_packet_frames of them.
struct ControlsBlock {
    std::uint8_t machine = 0;
    std::uint32_t game = 0;
    std::uint32_t first_frame = 1;
    std::vector<ControlKeys> controls;
    bool operator==(const ControlsBlock&) const = default;
};
// The most blocks one controls packet carries: every machine but the one
// it goes to.
constexpr std::size_t max_packet_blocks = max_machines - 1;

// One packet as a record: `kind` says which of the fields below it uses.
// Ranges are those the reader enforces.
struct Packet {
    PacketKind kind = PacketKind::leave;
    // hello, refusal (the host's version).
    std::string version;
    // hello: players on the joining machine, 1 to 4.
    std::uint8_t players = 1;
    // welcome: the joining machine's index, 1 to 3 (the host is 0); gone:
    // the machine dropped, 1 to 3.
    std::uint8_t machine = 1;
    // refusal.
    RefusalReason reason = RefusalReason::full;
    // controls: one block for each machine whose controls the packet
    // carries (1 to 3 blocks, machines 0 to 3, each once), and, for each
    // machine m, the frame before which the sender has every control of
    // m's in game ack_game.
    std::vector<ControlsBlock> blocks;
    std::uint32_t ack_game = 0;
    std::array<std::uint32_t, max_machines> ack_frames{};
    // next_game: `game` is the game that ended.
    std::uint32_t game = 0;
    // checksum: a confirmed frame's (a positive multiple of checksum_period).
    FrameChecksum checksum;
    // start: the run's seed and answers (players 1 to 4, obstacles 0 to
    // 100), the machines (1 to 4) and each machine's seats as a bit mask
    // (bit i: seat i), every seat of the run on exactly one machine and
    // every machine with at least one.
    std::uint32_t seed = 0;
    std::uint8_t player_count = 1;
    std::uint8_t obstacle_density = 0;
    std::uint8_t obstacle_size = 0;
    std::uint8_t machines = 1;
    std::array<std::uint8_t, max_machines> seats{};
    // lobby: the machines (1 to 4, `machines`), each one's players (1 to
    // 4, at most 4 in all) and its round trip to the host in milliseconds.
    std::array<std::uint8_t, max_machines> lobby_players{};
    std::array<std::uint16_t, max_machines> round_trips{};
    // ended: why, and the frame it concerns.
    EndReason end_reason = EndReason::mismatch;
    std::uint32_t frame = 0;
};

// The bytes of `packet`, which must be within the ranges above (the reader
// refuses what is not). Called by the session for every packet it sends.
std::vector<std::uint8_t> encode_packet(const Packet& packet);

// Reads one received packet. False, with one line in `error`, for anything
// that is not exactly a packet within its ranges. Called by the session for
// every packet the transport gives it.
bool decode_packet(const std::uint8_t* data, std::size_t size, Packet& packet, std::string& error);
