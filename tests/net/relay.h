#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// A UDP relay on 127.0.0.1 that stands for a distant link, since this
// machine's kernel has no delaying queue: every datagram from a machine to
// the game at `target_port`, and every answer, is held delay_ms ±
// jitter_ms (drawn for each datagram) and dropped with a chance of
// loss_per_thousand / 1000, each way with its own generator from `seed`.
// Each machine that writes to the relay gets a socket of its own towards
// the target, so the game sees one address per machine.
struct RelayConfig {
    std::uint16_t listen_port = 0;
    std::uint16_t target_port = 0;
    int delay_ms = 50;
    int jitter_ms = 10;
    int loss_per_thousand = 20;
    std::uint32_t seed = 1;
};

// What went through, each way.
struct RelayCounts {
    std::atomic<std::uint64_t> to_target{0};
    std::atomic<std::uint64_t> to_target_dropped{0};
    std::atomic<std::uint64_t> from_target{0};
    std::atomic<std::uint64_t> from_target_dropped{0};
    std::atomic<std::uint64_t> bytes_to_target{0};
    std::atomic<std::uint64_t> bytes_from_target{0};
};

// A UDP port of 127.0.0.1 that is free now, for a test's host or relay.
std::uint16_t free_udp_port();

// Binds the relay's port: false, with one line in `error`, when it cannot.
// Then run_relay serves it until `stop` is set.
struct Relay {
    RelayConfig config;
    int socket = -1;
};
bool open_relay(Relay& relay, const RelayConfig& config, std::string& error);

// Forwards datagrams until `stop` is set, then closes every socket. Waits
// only in poll(), for a datagram or for the next one due to leave.
void run_relay(Relay& relay, const std::atomic<bool>& stop, RelayCounts& counts);
