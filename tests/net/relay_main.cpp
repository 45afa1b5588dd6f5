// The delaying relay as a program of its own, for tests that run games in
// processes: relay LISTEN_PORT TARGET_PORT [DELAY_MS JITTER_MS LOSS_PER_THOUSAND SEED]
// (by default 50 ± 10 ms and 20 in a thousand lost, seed 1). Prints
// "relay: ready" once its port is bound, serves until SIGINT or SIGTERM,
// then prints what went through each way.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "relay.h"

namespace {

std::atomic<bool> stop{false};

void on_signal(int)
{
    stop = true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: relay LISTEN_PORT TARGET_PORT [DELAY_MS JITTER_MS LOSS_PER_THOUSAND SEED]\n");
        return 2;
    }
    RelayConfig config;
    config.listen_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    config.target_port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    if (argc == 7) {
        config.delay_ms = std::atoi(argv[3]);
        config.jitter_ms = std::atoi(argv[4]);
        config.loss_per_thousand = std::atoi(argv[5]);
        config.seed = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10));
    }
    Relay relay;
    std::string error;
    if (!open_relay(relay, config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::printf("relay: ready\n");
    std::fflush(stdout);
    RelayCounts counts;
    run_relay(relay, stop, counts);
    std::printf("relay: to the target %llu datagrams (%llu dropped), back %llu (%llu dropped)\n",
                static_cast<unsigned long long>(counts.to_target.load()),
                static_cast<unsigned long long>(counts.to_target_dropped.load()),
                static_cast<unsigned long long>(counts.from_target.load()),
                static_cast<unsigned long long>(counts.from_target_dropped.load()));
    return 0;
}
