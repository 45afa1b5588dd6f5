// The ENet transport on 127.0.0.1, directly and through the delaying relay:
// connecting, reliable datagrams all in order, unreliable ones never out of
// order, the round trip the relay makes, a disconnection seen, and a second
// game on a taken port told so.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/net_transport.h"
#include "relay.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls both ends until `done` says so; false after `seconds` (a fault,
// not a measure: the condition is what the test waits for).
template <typename Done>
bool pump(NetTransport& a, std::vector<NetEvent>& a_events, NetTransport& b, std::vector<NetEvent>& b_events,
          Done done, int seconds = 20)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        NetEvent e;
        while (poll_transport(a, e)) {
            a_events.push_back(e);
        }
        while (poll_transport(b, e)) {
            b_events.push_back(e);
        }
        flush_transport(a);
        flush_transport(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int count(const std::vector<NetEvent>& events, NetEvent::Kind kind)
{
    int n = 0;
    for (const NetEvent& e : events) {
        n += e.kind == kind;
    }
    return n;
}

struct RelayRunning {
    Relay relay;
    std::atomic<bool> stop{false};
    RelayCounts counts;
    std::thread thread;
    ~RelayRunning()
    {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
};

TEST(NetTransport, DatagramsGoBothWaysThroughTheRelayReliableOnesAllInOrder)
{
    const std::uint16_t host_port = free_udp_port();
    RelayRunning relay;
    RelayConfig config;
    config.listen_port = free_udp_port();
    config.target_port = host_port;
    std::string error;
    ASSERT_TRUE(open_relay(relay.relay, config, error)) << error;
    relay.thread = std::thread([&] { run_relay(relay.relay, relay.stop, relay.counts); });

    NetTransport host, join;
    ASSERT_TRUE(host_transport(host, "127.0.0.1", host_port, 3, 3000, error)) << error;
    ASSERT_TRUE(join_transport(join, "127.0.0.1", config.listen_port, 3000, error)) << error;
    std::vector<NetEvent> at_host, at_join;
    ASSERT_TRUE(pump(host, at_host, join, at_join, [&] {
        return count(at_host, NetEvent::Kind::connected) == 1 && count(at_join, NetEvent::Kind::connected) == 1;
    }));
    EXPECT_EQ(at_join[0].peer, 0) << "the host is peer 0";
    const int peer = at_host[0].peer;

    // 100 of each kind each way, one every 20 ms as a game sends them: no
    // later one can overtake an earlier one within the relay's jitter.
    constexpr int n = 100;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t reliable[2] = {1, static_cast<std::uint8_t>(i)};
        const std::uint8_t unreliable[2] = {2, static_cast<std::uint8_t>(i)};
        send_datagram(join, 0, reliable, 2, true);
        send_datagram(join, 0, unreliable, 2, false);
        send_datagram(host, peer, reliable, 2, true);
        send_datagram(host, peer, unreliable, 2, false);
        const auto next = Clock::now() + std::chrono::milliseconds(20);
        pump(host, at_host, join, at_join, [&] { return Clock::now() >= next; });
    }
    auto reliable_count = [](const std::vector<NetEvent>& events) {
        int k = 0;
        for (const NetEvent& e : events) {
            k += e.kind == NetEvent::Kind::received && e.data.size() == 2 && e.data[0] == 1;
        }
        return k;
    };
    ASSERT_TRUE(pump(host, at_host, join, at_join,
                     [&] { return reliable_count(at_host) == n && reliable_count(at_join) == n; }));
    for (const std::vector<NetEvent>* events : {&at_host, &at_join}) {
        int next_reliable = 0;
        int last_unreliable = -1;
        int unreliable = 0;
        for (const NetEvent& e : *events) {
            if (e.kind != NetEvent::Kind::received) {
                continue;
            }
            ASSERT_EQ(e.data.size(), 2u);
            if (e.data[0] == 1) {
                EXPECT_EQ(e.data[1], next_reliable++);
            } else {
                EXPECT_GT(static_cast<int>(e.data[1]), last_unreliable) << "an older unreliable datagram came later";
                last_unreliable = e.data[1];
                ++unreliable;
            }
        }
        // Lost by the relay (2 %) or dropped by the library's throttle.
        EXPECT_GT(unreliable, n / 2);
        std::printf("unreliable datagrams received: %d of %d\n", unreliable, n);
    }
    // The relay holds every datagram at least 40 ms each way.
    EXPECT_GE(round_trip_ms(join, 0), 80u);
    EXPECT_GE(round_trip_ms(host, peer), 80u);
    EXPECT_GT(relay.counts.to_target_dropped + relay.counts.from_target_dropped, 0u) << "the relay dropped nothing";

    // The joining machine leaves: the host hears of it.
    close_transport(join);
    std::vector<NetEvent> none;
    NetTransport closed;
    ASSERT_TRUE(pump(host, at_host, closed, none,
                     [&] { return count(at_host, NetEvent::Kind::disconnected) == 1; }));
    EXPECT_EQ(round_trip_ms(host, peer), 0u);
    close_transport(host);
}

TEST(NetTransport, ASecondGameOnATakenPortIsToldSo)
{
    const std::uint16_t port = free_udp_port();
    NetTransport first, second;
    std::string error;
    ASSERT_TRUE(host_transport(first, "127.0.0.1", port, 3, 3000, error)) << error;
    EXPECT_FALSE(host_transport(second, "127.0.0.1", port, 3, 3000, error));
    EXPECT_EQ(error, "UDP port " + std::to_string(port) + " is taken (is another game hosting on it?)");
    EXPECT_EQ(second.host, nullptr);
    // On every address as well.
    EXPECT_FALSE(host_transport(second, "", port, 3, 3000, error));
    close_transport(first);
    EXPECT_TRUE(host_transport(second, "127.0.0.1", port, 3, 3000, error)) << error;
    close_transport(second);
}

TEST(NetTransport, NothingToPollOnAClosedTransport)
{
    NetTransport t;
    NetEvent e;
    EXPECT_FALSE(poll_transport(t, e));
    const std::uint8_t byte = 0;
    send_datagram(t, 0, &byte, 1, true);
    EXPECT_EQ(round_trip_ms(t, 0), 0u);
    close_transport(t);
}

}  // namespace
