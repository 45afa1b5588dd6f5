// Feeds arbitrary bytes to the packet reader and checks, on every input: no
// crash and no read outside the bytes (the sanitizers see to those), a
// refusal is one line and leaves the record as it was, and a packet it
// accepts is within its kind's ranges and is written back as the very same
// bytes (one packet, one way to write it).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/packets.h"

namespace {

void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void check_ranges(const Packet& p)
{
    switch (p.kind) {
    case PacketKind::hello:
        require(p.players >= 1 && p.players <= player_slots);
        [[fallthrough]];
    case PacketKind::refusal:
        require(!p.version.empty() && p.version.size() <= max_version_length);
        for (char c : p.version) {
            require(c > ' ' && c < 0x7F);
        }
        break;
    case PacketKind::welcome:
        require(p.machine >= 1 && p.machine < max_machines);
        break;
    case PacketKind::controls: {
        require(!p.blocks.empty() && p.blocks.size() <= max_packet_blocks);
        unsigned machines = 0;
        for (const ControlsBlock& b : p.blocks) {
            require(b.machine < max_machines && (machines & (1u << b.machine)) == 0);
            machines |= 1u << b.machine;
            require(b.first_frame >= 1 && b.controls.size() <= max_packet_frames);
            for (ControlKeys keys : b.controls) {
                require((keys & esc_control) == 0 && keys >> control_key_count == 0);
            }
        }
        break;
    }
    case PacketKind::checksum:
        require(p.checksum.frame > 0 && p.checksum.frame % checksum_period == 0);
        break;
    case PacketKind::start: {
        require(p.player_count >= 1 && p.player_count <= player_slots && p.obstacle_density <= 100 &&
                p.obstacle_size <= 100 && p.machines >= 1 && p.machines <= p.player_count);
        unsigned seats = 0;
        for (int m = 0; m < p.machines; ++m) {
            require(p.seats[m] != 0 && (seats & p.seats[m]) == 0);
            seats |= p.seats[m];
        }
        require(seats == (1u << p.player_count) - 1);
        break;
    }
    case PacketKind::next_game:
    case PacketKind::leave:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Packet packet;
    packet.version = "untouched";
    std::string error;
    if (!decode_packet(data, size, packet, error)) {
        require(!error.empty() && error.size() < 200 && error.find('\n') == std::string::npos);
        require(packet.version == "untouched");
        return 0;
    }
    require(error.empty() && size <= max_packet_size);
    check_ranges(packet);
    const std::vector<std::uint8_t> again = encode_packet(packet);
    require(again == std::vector<std::uint8_t>(data, data + size));
    return 0;
}
