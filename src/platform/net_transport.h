#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The network seam: datagrams between this machine and the others of an
// online game, with a reliable ordered channel and an unreliable sequenced
// one (an older unreliable packet arriving after a newer one is dropped),
// connections, disconnections and round-trip times. Never waits: the
// session polls it once a turn of the loop. On the desktop it is UDP
// through ENet (net_transport.cpp); a browser build puts a WebSocket
// transport behind the same functions.
//
// Peers are small numbers given by the transport: on a host, one per
// connected machine (0 to max_peers - 1, reused after a disconnection); on
// a joining machine, the host is peer 0.

// The machine's end of the network. Made by host_transport or
// join_transport, closed by close_transport; not copied.
struct NetTransport {
    // The library's host, behind the seam.
    void* host = nullptr;
    // How long a peer may stay silent before it counts as gone.
    std::uint32_t timeout_ms = 3000;
};

// What the network brought since the last poll.
struct NetEvent {
    enum class Kind : std::uint8_t { connected, received, disconnected };
    Kind kind = Kind::received;
    int peer = 0;
    // received: the datagram's bytes (at most max_datagram).
    std::vector<std::uint8_t> data;
};

// Datagrams longer than this are dropped when they arrive.
constexpr std::size_t max_datagram = 1024;

// Opens a game on UDP `port` of `address` ("" for every address of the
// machine, "127.0.0.1" for the tests), taking up to `max_peers` machines.
// False, with one line in `error`, when the port cannot be had (another
// game holds it). Called by the session when this machine hosts.
bool host_transport(NetTransport& transport, const std::string& address, std::uint16_t port, int max_peers,
                    std::uint32_t timeout_ms, std::string& error);

// Starts joining the game at `address`:`port` (a name or a numeric
// address); the connection is made in later polls, which report it as
// connected (or disconnected if nobody answers). False, with one line in
// `error`, when the name is unknown or no socket can be had. Called by the
// session when this machine joins.
bool join_transport(NetTransport& transport, const std::string& address, std::uint16_t port,
                    std::uint32_t timeout_ms, std::string& error);

// Queues a datagram for `peer`: reliable (resent until received, in
// order) or not. It leaves at the next flush_transport or poll. Called
// by the session.
void send_datagram(NetTransport& transport, int peer, const std::uint8_t* data, std::size_t size, bool reliable);

// Sends what is queued, without waiting. Called by the session at the end
// of its turn.
void flush_transport(NetTransport& transport);

// The next event, if any: false at once when nothing is waiting. Called by
// the session until false, once a turn.
bool poll_transport(NetTransport& transport, NetEvent& event);

// The peer's smoothed round-trip time in milliseconds (0 for no peer).
std::uint32_t round_trip_ms(const NetTransport& transport, int peer);

// Ends the connection to `peer` after what is queued for it has left;
// its disconnection is reported by a later poll. Called by the session
// when a machine is refused or leaves.
void disconnect_peer(NetTransport& transport, int peer);

// How many peers are connected, connecting or still being disconnected.
// Called by the session while it leaves, to close once none is left.
int open_peers(const NetTransport& transport);

// Tells every peer at once that this machine leaves, and closes the
// socket. Called when the session ends; harmless on a closed transport.
void close_transport(NetTransport& transport);
