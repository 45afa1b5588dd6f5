/*
 * Wraps one ENet host behind an untyped pointer and turns its events into plain NetEvents. Both
 * opening functions first close what the transport held and store the new host only once it is
 * ready, so a failed opening leaves the transport closed. Outgoing packets are queued on a peer
 * and leave when the host is flushed or polled; polling also takes what arrived and carries
 * connections and disconnections forward. A null host means closed, and sending, polling and
 * counting then do nothing or answer false or 0.
 */
#include "platform/net_transport.h"

#include <enet/enet.h>

#include <algorithm>

namespace {

// Channel 0 carries reliable packets, channel 1 unreliable ones, so that a
// lost reliable packet never holds back the controls behind it.
constexpr enet_uint8 reliable_channel = 0;
constexpr enet_uint8 unreliable_channel = 1;
constexpr std::size_t channel_count = 2;

ENetHost* host_of(const NetTransport& t)
{
    return static_cast<ENetHost*>(t.host);
}

// A peer's number is its slot in the host's array, which stays in place as long as the host lives;
// peer_at turns the number back into the slot.
int index_of(const ENetHost* host, const ENetPeer* peer)
{
    return static_cast<int>(peer - host->peers);
}

// Null for a closed transport or a number outside the array, so callers need only check the
// pointer. A slot within range may still be unconnected, which is why they look at its state as
// well.
ENetPeer* peer_at(const NetTransport& t, int peer)
{
    ENetHost* host = host_of(t);
    if (host == nullptr || peer < 0 || static_cast<std::size_t>(peer) >= host->peerCount) {
        return nullptr;
    }
    return &host->peers[peer];
}

bool start_library(std::string& error)
{
    // Does nothing but check on Unix; safe to call for every transport.
    if (enet_initialize() != 0) {
        error = "the network library cannot start";
        return false;
    }
    return true;
}

// Minimum and maximum are the same, so the number of resends cannot end a connection before
// timeout_ms. The transport's timeout_ms must be set before this is called.
void set_timeouts(NetTransport& t, ENetPeer* peer)
{
    // Gone once nothing was acknowledged for the whole timeout, whatever
    // the round trip.
    enet_peer_timeout(peer, 0, t.timeout_ms, t.timeout_ms);
}

}  // namespace

bool host_transport(NetTransport& t, const std::string& address, std::uint16_t port, int max_peers,
                    std::uint32_t timeout_ms, std::string& error)
{
    // Comes first so that an earlier host is not lost when the pointer is overwritten, and so that
    // its port is free if the same one is wanted again.
    close_transport(t);
    if (!start_library(error)) {
        return false;
    }
    ENetAddress where{};
    where.host = ENET_HOST_ANY;
    where.port = port;
    if (!address.empty() && enet_address_set_host_ip(&where, address.c_str()) != 0) {
        error = "\"" + address + "\" is not a numeric address of this machine";
        return false;
    }
    // A socket of our own first, bound without address reuse, so that a
    // second game on the same port is told so instead of sharing it.
    ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (probe == ENET_SOCKET_NULL) {
        error = "no UDP socket can be had";
        return false;
    }
    const bool free = enet_socket_bind(probe, &where) == 0;
    // The probe has to let go of the port before enet_host_create binds it.
    enet_socket_destroy(probe);
    // At least one peer slot: a negative max_peers would become a huge count in the cast.
    ENetHost* host = free ? enet_host_create(&where, static_cast<std::size_t>(std::max(max_peers, 1)),
                                             channel_count, 0, 0)
                          : nullptr;
    if (host == nullptr) {
        error = "UDP port " + std::to_string(port) + " is taken (is another game hosting on it?)";
        return false;
    }
    // No datagram longer than the game's, and little held for reassembly,
    // whatever a flood from one address brings.
    host->maximumPacketSize = max_datagram;
    host->maximumWaitingData = 64 * 1024;
    t.host = host;
    // No peer exists yet; poll_transport applies this to each one as it connects.
    t.timeout_ms = timeout_ms;
    return true;
}

bool join_transport(NetTransport& t, const std::string& address, std::uint16_t port, std::uint32_t timeout_ms,
                    std::string& error)
{
    close_transport(t);
    if (!start_library(error)) {
        return false;
    }
    ENetAddress where{};
    if (enet_address_set_host(&where, address.c_str()) != 0) {
        error = "no machine is known by the name \"" + address + "\"";
        return false;
    }
    where.port = port;
    // Without an address the system picks the local port. The single peer slot is why the hosting
    // machine is peer 0.
    ENetHost* host = enet_host_create(nullptr, 1, channel_count, 0, 0);
    if (host == nullptr) {
        error = "no UDP socket can be had";
        return false;
    }
    ENetPeer* peer = enet_host_connect(host, &where, channel_count, 0);
    if (peer == nullptr) {
        // The transport does not hold this host yet, so close_transport could not free it later.
        enet_host_destroy(host);
        error = "cannot start a connection";
        return false;
    }
    t.host = host;
    t.timeout_ms = timeout_ms;
    set_timeouts(t, peer);
    return true;
}

void send_datagram(NetTransport& t, int peer, const std::uint8_t* data, std::size_t size, bool reliable)
{
    ENetPeer* p = peer_at(t, peer);
    // A peer still connecting or already leaving gets nothing, and the caller is not told.
    if (p == nullptr || p->state != ENET_PEER_STATE_CONNECTED) {
        return;
    }
    // ENet copies the bytes into the packet, so the caller may reuse its buffer at once.
    ENetPacket* packet = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) {
        return;
    }
    // A successful send hands the packet over to ENet; after a failed one it still belongs to this
    // function.
    if (enet_peer_send(p, reliable ? reliable_channel : unreliable_channel, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void flush_transport(NetTransport& t)
{
    if (host_of(t) != nullptr) {
        enet_host_flush(host_of(t));
    }
}

bool poll_transport(NetTransport& t, NetEvent& event)
{
    ENetHost* host = host_of(t);
    if (host == nullptr) {
        return false;
    }
    // Goes round again only after dropping a datagram that is too long, so that false still means
    // nothing is left to report and the session does not stop early.
    for (;;) {
        ENetEvent e;
        // Timeout 0: sends what is due and takes what arrived, never waits.
        const int got = enet_host_service(host, &e, 0);
        // 0 means no event and a negative number a failure; both end the session's round of polls.
        if (got <= 0) {
            return false;
        }
        event.peer = index_of(host, e.peer);
        // The caller may pass the same event again, so bytes of an earlier datagram must not show
        // up in a connection or disconnection.
        event.data.clear();
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            set_timeouts(t, e.peer);
            event.kind = NetEvent::Kind::connected;
            return true;
        case ENET_EVENT_TYPE_DISCONNECT:
            event.kind = NetEvent::Kind::disconnected;
            return true;
        case ENET_EVENT_TYPE_RECEIVE: {
            // 1024 bytes still pass, 1025 do not. A received packet belongs to this function, so
            // it is destroyed whether it fits or not, and only after its bytes are copied.
            const bool fits = e.packet->dataLength <= max_datagram;
            if (fits) {
                event.kind = NetEvent::Kind::received;
                event.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
            }
            enet_packet_destroy(e.packet);
            if (fits) {
                return true;
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            return false;
        }
    }
}

std::uint32_t round_trip_ms(const NetTransport& t, int peer)
{
    const ENetPeer* p = peer_at(t, peer);
    return p == nullptr || p->state != ENET_PEER_STATE_CONNECTED ? 0 : p->roundTripTime;
}

void disconnect_peer(NetTransport& t, int peer)
{
    ENetPeer* p = peer_at(t, peer);
    if (p != nullptr && p->state != ENET_PEER_STATE_DISCONNECTED) {
        // The slot leaves the disconnected state only when the exchange ends or times out, so
        // open_peers goes on counting it and the transport must still be polled.
        enet_peer_disconnect_later(p, 0);
    }
}

int open_peers(const NetTransport& t)
{
    const ENetHost* host = host_of(t);
    int open = 0;
    for (std::size_t i = 0; host != nullptr && i < host->peerCount; ++i) {
        open += host->peers[i].state != ENET_PEER_STATE_DISCONNECTED ? 1 : 0;
    }
    return open;
}

void close_transport(NetTransport& t)
{
    ENetHost* host = host_of(t);
    if (host == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < host->peerCount; ++i) {
        if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) {
            // Sends the notice at once, drops what is still queued for the peer and raises no
            // event here. It must come before the host is destroyed, since that closes the socket.
            enet_peer_disconnect_now(&host->peers[i], 0);
        }
    }
    enet_host_destroy(host);
    t.host = nullptr;
}
