/*
 * Passes UDP datagrams both ways between local machines and one target, late and with some lost.
 * open_relay binds the listening socket, and must succeed before run_relay, which closes that
 * socket on its way out. run_relay is a single-threaded loop: it waits in poll, puts each arrival
 * that is not lost into a queue ordered by departure time, then sends whatever is due. The socket
 * an answer arrives on tells which machine it is for.
 */
#include "relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <queue>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Machines one relay serves at most, and datagrams it holds at most: a
// flood is dropped, not stored.
constexpr std::size_t max_clients = 8;
// Both directions share this limit, and a datagram refused by it counts as dropped.
constexpr std::size_t max_held = 4096;

// Takes the port in host order; port 0 lets the kernel choose one at bind.
sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// One machine that writes to the relay, and the socket that speaks for it
// to the target.
struct Client {
    sockaddr_in address{};
    int socket = -1;
};

// The queue uses std::greater, so the earliest due is on top and equal times leave in order of
// arrival. Jitter can still reorder: one held 60 ms leaves after one that came 5 ms later and was
// held 40 ms.
struct Held {
    Clock::time_point due;
    std::uint64_t order = 0;
    // The socket to send from: the client's own towards the target, the relay's towards a client,
    // which so gets answers from the port it wrote to.
    int socket = -1;
    sockaddr_in to{};
    std::vector<std::uint8_t> bytes;
    bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
};

// A link's direction: its own generator of delays and losses.
struct Direction {
    std::mt19937 random;
    // Not owned; it points into the Relay, which must outlive the loop.
    const RelayConfig* config;

    // The delay of the next datagram, or a negative value when it is lost.
    int draw()
    {
        // With 20 in a thousand, the draws 0 to 19 lose the datagram; 0 loses none and 1000 all.
        if (std::uniform_int_distribution<int>(0, 999)(random) < config->loss_per_thousand) {
            return -1;
        }
        // Both ends are included: 50 and 10 give 40 to 60 ms. Jitter must not exceed the delay,
        // since hold() takes any negative result for a loss.
        return std::uniform_int_distribution<int>(config->delay_ms - config->jitter_ms,
                                                  config->delay_ms + config->jitter_ms)(random);
    }
};

}  // namespace

bool open_relay(Relay& relay, const RelayConfig& config, std::string& error)
{
    relay.config = config;
    relay.socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in here = loopback(config.listen_port);
    if (relay.socket < 0 || ::bind(relay.socket, reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0) {
        // The message is built before close(), which could change errno.
        error = "relay: cannot bind 127.0.0.1:" + std::to_string(config.listen_port) + ": " + std::strerror(errno);
        if (relay.socket >= 0) {
            ::close(relay.socket);
            relay.socket = -1;
        }
        return false;
    }
    return true;
}

void run_relay(Relay& relay, const std::atomic<bool>& stop, RelayCounts& counts)
{
    const RelayConfig& config = relay.config;
    Direction to_target{std::mt19937(config.seed), &config};
    // A different seed keeps the two ways from drawing the same delays and losses.
    Direction from_target{std::mt19937(config.seed ^ 0x9E3779B9u), &config};
    const sockaddr_in target = loopback(config.target_port);
    std::vector<Client> clients;
    std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
    std::uint64_t order = 0;
    // Larger than any UDP payload over IPv4, so nothing is cut. It is shared by all sockets, so
    // hold() copies the bytes out before the next receive.
    std::vector<std::uint8_t> buffer(65536);

    auto hold = [&](Direction& d, int socket, const sockaddr_in& to, std::size_t size,
                    std::atomic<std::uint64_t>& passed, std::atomic<std::uint64_t>& dropped,
                    std::atomic<std::uint64_t>& bytes) {
        const int delay = d.draw();
        if (delay < 0 || held.size() >= max_held) {
            ++dropped;
            return;
        }
        ++passed;
        bytes += size;
        held.push({Clock::now() + std::chrono::milliseconds(delay), order++, socket, to,
                   std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size))});
    };

    while (!stop.load()) {
        // Wait for a datagram, or for the next held one to be due (and look
        // at the stop flag every 20 ms).
        int wait_ms = 20;
        if (!held.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(held.top().due - Clock::now()).count();
            // A datagram due in 7 ms waits 7, one due in 500 waits 20, and one overdue waits 0, as
            // a negative timeout would make poll block without limit.
            wait_ms = static_cast<int>(std::max<long long>(0, std::min<long long>(left, wait_ms)));
        }
        // Rebuilt each pass because clients may have joined: entry 0 is the relay's socket and
        // entry i belongs to clients[i - 1].
        std::vector<pollfd> fds{{relay.socket, POLLIN, 0}};
        for (const Client& c : clients) {
            fds.push_back({c.socket, POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), wait_ms);

        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(relay.socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n >= 0) {
                Client* client = nullptr;
                for (Client& c : clients) {
                    if (c.address.sin_port == from.sin_port && c.address.sin_addr.s_addr == from.sin_addr.s_addr) {
                        client = &c;
                    }
                }
                // Once max_clients are known, a datagram from a new address is discarded without
                // being counted.
                if (client == nullptr && clients.size() < max_clients) {
                    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
                    const sockaddr_in any = loopback(0);
                    if (s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0) {
                        clients.push_back({from, s});
                        // Taken after push_back, which may move the vector's elements.
                        client = &clients.back();
                    } else if (s >= 0) {
                        ::close(s);
                    }
                }
                if (client != nullptr) {
                    hold(to_target, client->socket, target, static_cast<std::size_t>(n), counts.to_target,
                         counts.to_target_dropped, counts.bytes_to_target);
                }
            }
        }
        // A client added just above has no entry in fds yet, so its socket is first polled in the
        // next pass.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) {
                const Client& c = clients[i - 1];
                const ssize_t n = ::recv(c.socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n >= 0) {
                    hold(from_target, relay.socket, c.address, static_cast<std::size_t>(n), counts.from_target,
                         counts.from_target_dropped, counts.bytes_from_target);
                }
            }
        }
        while (!held.empty() && held.top().due <= Clock::now()) {
            // A reference into the queue, so the datagram must be sent before pop() destroys it.
            const Held& h = held.top();
            ::sendto(h.socket, h.bytes.data(), h.bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&h.to),
                     sizeof h.to);
            held.pop();
        }
    }
    // Datagrams still held at this point are never sent, though they were counted as passed.
    for (const Client& c : clients) {
        ::close(c.socket);
    }
    ::close(relay.socket);
    relay.socket = -1;
}

std::uint16_t free_udp_port()
{
    // The address leaves the port at 0, so bind picks a free one and getsockname reads it back.
    // Closing the socket gives the port up again, for the caller to bind.
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(s);
    return ntohs(a.sin_port);
}
