/*
 * Links up to max_machines machines through one host: a joining machine exchanges packets with the
 * host only, and the host passes on controls, next-game requests and departures. poll_session
 * takes in what has arrived and hands controls to the rollback record, session_may_play and
 * play_session_frame move the local game on, and send_session sends controls, acknowledgements and
 * a due checksum. The phase decides which packets count: a run begins only from the lobby, and
 * once a session has ended, poll_session just drains events until the transport can close. Both
 * sides build the rollback record from the same start packet, kept in s.start, so their games
 * begin alike.
 */
#include "net/session.h"

#include <algorithm>
#include <bit>

#include "play/controls.h"
#include "replay/recorder.h"

namespace {

// Peers the host takes: three machines, and room to tell a few more that
// the game is full.
constexpr int host_peers = 8;
// Checksums waiting for this machine's own of the same frame, at most.
constexpr std::size_t max_waiting_sums = kept_checksums * max_machines;

// Controls go unreliably, since the next turn's packet starts again from the last acknowledgement
// and makes a loss good. One-off messages such as start, leave or a checksum are not repeated and
// go reliably. bytes_sent counts encoded packets, before whatever the transport adds.
void send(Session& s, int peer, const Packet& p, bool reliable)
{
    const std::vector<std::uint8_t> bytes = encode_packet(p);
    s.bytes_sent += bytes.size();
    send_datagram(s.transport, peer, bytes.data(), bytes.size(), reliable);
}

// Every present joining machine but `except`.
template <typename F>
void for_each_joiner(Session& s, int except, F&& f)
{
    // Machine 0 is the host, so the loop starts at 1. A machine that left a run keeps its index
    // but is no longer present, which is why count alone does not decide who is sent to.
    for (int m = 1; m < s.machines; ++m) {
        if (m != except && s.machine[m].present && s.machine[m].peer >= 0) {
            f(m);
        }
    }
}

// A reliable packet to every other machine there is: from the host to each
// joining machine, from a joining machine to the host.
void send_to_others(Session& s, const Packet& p)
{
    if (s.role == Session::Role::host) {
        for_each_joiner(s, -1, [&](int m) { send(s, s.machine[m].peer, p, true); });
    } else {
        send(s, 0, p, true);
    }
}

// The first ending stands: a later one changes neither the line nor the news. The transport stays
// open here; leave_session disconnects the peers.
void end_session(Session& s, SessionNews& news, const std::string& line)
{
    if (s.phase == Session::Phase::ended) {
        return;
    }
    s.phase = Session::Phase::ended;
    s.end_line = line;
    news.ended = true;
}

// Needs no test of `present`: in the lobby machine_gone closes the gap a leaver makes, so the
// first s.machines entries are all in use, the host's own included.
int players_in_lobby(const Session& s)
{
    int players = 0;
    for (int m = 0; m < s.machines; ++m) {
        players += s.machine[m].players;
    }
    return players;
}

// The host's lobby packet, to every joining machine.
void send_lobby(Session& s)
{
    Packet p;
    p.kind = PacketKind::lobby;
    p.machines = static_cast<std::uint8_t>(s.machines);
    for (int m = 0; m < s.machines; ++m) {
        p.lobby_players[m] = static_cast<std::uint8_t>(s.machine[m].players);
        // The packet's field has 16 bits, so a longer round trip is held at 65535; a plain cast
        // would wrap 65536 to 0 and make the slowest machine look like the fastest.
        p.round_trips[m] = static_cast<std::uint16_t>(std::min<std::uint32_t>(s.machine[m].round_trip_ms, 65535));
    }
    send_to_others(s, p);
    // Lobby packets sent for a join or a departure restart the wait too, so send_session's repeat
    // comes a full interval after the latest one.
    s.lobby_sent_turn = s.turns;
}

// Tells a joining machine its index, which it then uses as s.local. It is sent ahead of the lobby
// packet because joiner_takes ignores a lobby packet while still connecting, and sent again when a
// departure in the lobby moves the index.
void send_welcome(Session& s, int m)
{
    Packet p;
    p.kind = PacketKind::welcome;
    p.machine = static_cast<std::uint8_t>(m);
    send(s, s.machine[m].peer, p, true);
}

void refuse(Session& s, int peer, RefusalReason reason)
{
    // Remembered until the peer's disconnected event, so that further hellos arriving meanwhile
    // are dropped and not answered again.
    s.refused_peers.push_back(peer);
    Packet p;
    p.kind = PacketKind::refusal;
    p.reason = reason;
    p.version = s.version;
    send(s, peer, p, true);
    disconnect_peer(s.transport, peer);
}

// The machine that transport peer `peer` is, on the host, or -1.
int machine_of_peer(const Session& s, int peer)
{
    // Gives -1 too for a peer that was refused, has not been welcomed, or has already been taken
    // out by machine_gone; callers rely on that to ignore its packets and its late disconnected
    // event.
    for (int m = 1; m < s.machines; ++m) {
        if (s.machine[m].present && s.machine[m].peer == peer) {
            return m;
        }
    }
    return -1;
}

// The seats of the run as a bit mask per machine: in the machines' order,
// the host's players first.
std::array<std::uint8_t, max_machines> seats_in_order(const Session& s)
{
    std::array<std::uint8_t, max_machines> seats{};
    // `next` runs on across machines, so no slot is given twice. With 2 players on the host and 1
    // on machine 1, it hands out slots 0, 1 and 2, and the masks are 3 and 4.
    int next = 0;
    for (int m = 0; m < s.machines; ++m) {
        for (int i = 0; i < s.machine[m].players && next < player_slots; ++i) {
            seats[m] |= static_cast<std::uint8_t>(1u << next++);
        }
    }
    return seats;
}

// Starts the rollback record of the run the start packet describes.
void begin_run(Session& s, SessionNews& news)
{
    // All the settings come from s.start, on the host as on a joining machine, so s.start must be
    // filled before this is called.
    GameSettings settings;
    settings.player_count = s.start.player_count;
    settings.obstacle_density = s.start.obstacle_density;
    settings.obstacle_size = s.start.obstacle_size;
    std::array<ControlKeys, max_machines> seat_controls{};
    for (int m = 0; m < s.start.machines; ++m) {
        for (int slot = 0; slot < player_slots; ++slot) {
            if (s.start.seats[m] & (1u << slot)) {
                seat_controls[m] |= slot_controls(slot);
            }
        }
    }
    s.machines = s.start.machines;
    for (int m = 0; m < s.machines; ++m) {
        // The player counts follow from the seat masks: a mask of 3 is 2 players.
        s.machine[m].players = std::popcount(static_cast<unsigned>(s.start.seats[m]));
        // Acknowledgements start at game 0, frame 0. controls_to_send raises that frame to the
        // game's first one, so the first packets carry the controls known from the start of the
        // run.
        s.machine[m].ack_game = 0;
        s.machine[m].ack_frames = {};
    }
    if (s.recorder != nullptr) {
        // Recording must have started before start_rollback, which plays the first confirmed frame
        // with this recorder. The path is copied out first so that the argument does not depend on
        // what start_recording does to the recorder that holds it.
        const std::string path = s.recorder->path;
        start_recording(*s.recorder, path, s.start.seed, settings);
    }
    s.rollback = std::make_unique<Rollback>();
    start_rollback(*s.rollback, settings, s.start.seed, s.machines, s.local, seat_controls, s.recorder);
    s.phase = Session::Phase::playing;
    news.run_started = true;
}

// Folds a later report into an earlier one of the same turn, so `r` must be the newer of the two:
// where they disagree about a slot, the newer one decides.
void merge_report(RollbackReport& into, const RollbackReport& r)
{
    for (int i = 0; i < player_slots; ++i) {
        // A crash undone and then made again in one turn is a crash.
        into.crashed[i] = (into.crashed[i] && !r.crash_undone[i]) || r.crashed[i];
        into.crash_undone[i] = (into.crash_undone[i] && !r.crashed[i]) || r.crash_undone[i];
    }
    into.game_over = into.game_over || r.game_over;
    into.new_game_started = into.new_game_started || r.new_game_started;
    // The deepest rollback of the turn, not the sum: 3 and then 5 frames give 5.
    into.frames_restepped = std::max(into.frames_restepped, r.frames_restepped);
}

// Indexes count from 0 and names from 1, so the host, machine 0, is called "machine 1".
std::string machine_name(int m)
{
    return "machine " + std::to_string(m + 1);
}

// The runs differ at `frame`, as this machine found or was told: it ends,
// naming the frame.
void end_by_mismatch_told(Session& s, SessionNews& news, std::uint32_t frame)
{
    // Sends nothing. A joining machine that is told of a mismatch therefore does not answer the
    // host with another ended packet.
    s.mismatch = true;
    end_session(s, news, "the machines' games differ at frame " + std::to_string(frame) + ": the run ends here");
}

// The runs differ: every machine ends, naming the frame.
void end_by_mismatch(Session& s, SessionNews& news, std::uint32_t frame)
{
    // Reached from compare_checksums on either side, and on the host also from a joining machine's
    // ended packet, which is how the news gets from one joining machine to the others.
    if (s.phase == Session::Phase::ended) {
        return;
    }
    Packet p;
    p.kind = PacketKind::ended;
    p.end_reason = EndReason::mismatch;
    p.frame = frame;
    send_to_others(s, p);
    // Flushed here because send_session returns at once when the session has ended, before its own
    // flush.
    flush_transport(s.transport);
    end_by_mismatch_told(s, news, frame);
}

// A joining machine left or fell silent, on the host. In the lobby it is
// taken out and the machines after it move down; in a run its players go
// straight on from the next frame the host gives them.
void machine_gone(Session& s, int m, SessionNews& news)
{
    if (s.phase == Session::Phase::lobby) {
        // Indexes stay gapless in the lobby. With machines 0 to 3 and m = 1, machine 2 becomes 1,
        // machine 3 becomes 2 and the last entry is cleared. The loop below then welcomes machines
        // 1 and 2 again under their new indexes.
        for (int k = m; k + 1 < s.machines; ++k) {
            s.machine[k] = s.machine[k + 1];
        }
        s.machine[s.machines - 1] = SessionMachine{};
        --s.machines;
        for (int k = m; k < s.machines; ++k) {
            send_welcome(s, k);
        }
        send_lobby(s);
        news.lobby_changed = true;
        return;
    }
    if (!s.machine[m].present) {
        return;
    }
    // In a run the index must stay, because seats, acknowledgements and the rollback record's
    // columns are all kept by it. `dropped` makes play_session_frame supply this machine's
    // controls from now on, and a peer of -1 keeps the disconnected event that follows a leave
    // packet from finding it again.
    s.machine[m].present = false;
    s.machine[m].dropped = true;
    s.machine[m].peer = -1;
    Packet p;
    p.kind = PacketKind::gone;
    p.machine = static_cast<std::uint8_t>(m);
    for_each_joiner(s, m, [&](int k) { send(s, s.machine[k].peer, p, true); });
    news.note = machine_name(m) + " left: its players go straight on";
}

void host_takes(Session& s, int peer, const Packet& p, SessionNews& news)
{
    // The sender is known by its peer, not by what the packet says. A controls packet must name
    // that same machine, so one machine cannot steer another's players.
    const int from = machine_of_peer(s, peer);
    if (p.kind == PacketKind::hello) {
        // One answer a machine: more hellos, welcomed or refused, are
        // dropped.
        if (from >= 0 || std::find(s.refused_peers.begin(), s.refused_peers.end(), peer) != s.refused_peers.end()) {
            ++s.packets_dropped;
            return;
        }
        // The version is checked before the others, so a machine with a different version hears of
        // that even when the game is also full or has started.
        if (p.version != s.version) {
            refuse(s, peer, RefusalReason::version);
        } else if (s.phase != Session::Phase::lobby) {
            refuse(s, peer, RefusalReason::started);
        } else if (s.machines >= max_machines || players_in_lobby(s) + p.players > player_slots) {
            refuse(s, peer, RefusalReason::full);
        } else {
            // The old count is the new machine's index. The count is raised before the packets go
            // out, so the lobby packet already includes the newcomer.
            const int m = s.machines++;
            s.machine[m] = SessionMachine{};
            s.machine[m].present = true;
            s.machine[m].peer = peer;
            s.machine[m].players = p.players;
            send_welcome(s, m);
            send_lobby(s);
            news.lobby_changed = true;
        }
        return;
    }
    // Nothing else counts from a machine that has not been welcomed.
    if (from < 0) {
        ++s.packets_dropped;
        return;
    }
    Rollback* rb = s.rollback.get();
    switch (p.kind) {
    case PacketKind::controls:
        // A machine gives only its own controls.
        if (rb == nullptr || p.blocks.size() != 1 || p.blocks[0].machine != from) {
            ++s.packets_dropped;
            return;
        }
        merge_report(news.report, add_remote_controls(*rb, from, p.blocks[0].game, p.blocks[0].first_frame,
                                                      p.blocks[0].controls));
        // Controls packets can arrive out of order, so acknowledgements only move forward: after
        // 40, a late 38 of the same game leaves 40. A newer game replaces the whole row, and an
        // older one is ignored.
        if (p.ack_game > s.machine[from].ack_game) {
            s.machine[from].ack_game = p.ack_game;
            s.machine[from].ack_frames = p.ack_frames;
        } else if (p.ack_game == s.machine[from].ack_game) {
            for (int m = 0; m < max_machines; ++m) {
                s.machine[from].ack_frames[m] = std::max(s.machine[from].ack_frames[m], p.ack_frames[m]);
            }
        }
        return;
    case PacketKind::checksum:
        // With 32 sums waiting (8 kept times 4 machines), further ones are dropped, which bounds
        // the list while this machine's own game is behind.
        if (s.remote_sums.size() < max_waiting_sums) {
            s.remote_sums.emplace_back(from, p.checksum);
        }
        return;
    case PacketKind::next_game:
        // Passed on once: a repeated request is no news.
        if (rb != nullptr && p.game == rb->game && !rb->next_game_wanted) {
            // The first request either leaves next_game_wanted set or starts the game and raises
            // rb->game, so a second copy fails one of the tests above. The asker is left out
            // because ask_next_game has already applied the request there.
            for_each_joiner(s, from, [&](int m) { send(s, s.machine[m].peer, p, true); });
            merge_report(news.report, request_next_game(*rb, p.game));
        }
        return;
    case PacketKind::leave:
        machine_gone(s, from, news);
        // Uses `peer` and not s.machine[from].peer: machine_gone has just set that to -1 or, in
        // the lobby, may have moved another machine into the entry.
        disconnect_peer(s.transport, peer);
        return;
    case PacketKind::ended:
        end_by_mismatch(s, news, p.frame);
        return;
    default:
        ++s.packets_dropped;
        return;
    }
}

void joiner_takes(Session& s, const Packet& p, SessionNews& news)
{
    Rollback* rb = s.rollback.get();
    switch (p.kind) {
    case PacketKind::welcome:
        // Accepted in the lobby as well, since a machine is welcomed again when a departure gives
        // it a lower index.
        if (s.phase == Session::Phase::connecting || s.phase == Session::Phase::lobby) {
            s.local = p.machine;
            s.phase = Session::Phase::lobby;
            news.lobby_changed = true;
        }
        return;
    case PacketKind::refusal:
        switch (p.reason) {
        case RefusalReason::full:
            end_session(s, news, "the game is full");
            break;
        case RefusalReason::version:
            end_session(s, news, "the host plays trails " + p.version + " and this is trails " + s.version +
                                     ": both must be the same version");
            break;
        case RefusalReason::started:
            end_session(s, news, "the game at " + s.address + " has started already");
            break;
        }
        return;
    case PacketKind::lobby:
        if (s.phase != Session::Phase::lobby) {
            return;
        }
        s.machines = p.machines;
        for (int m = 0; m < max_machines; ++m) {
            s.machine[m].present = m < p.machines;
            // Entries past the host's count are emptied, so a machine that has left the lobby does
            // not linger in the list.
            s.machine[m].players = m < p.machines ? p.lobby_players[m] : 0;
            s.machine[m].round_trip_ms = p.round_trips[m];
        }
        news.lobby_changed = true;
        return;
    case PacketKind::start:
        // An own index outside the run's machines would have no seats in the packet, so such a
        // start is ignored.
        if (s.phase != Session::Phase::lobby || s.local >= p.machines) {
            return;
        }
        s.start = p;
        begin_run(s, news);
        return;
    case PacketKind::controls: {
        if (rb == nullptr) {
            return;
        }
        for (const ControlsBlock& block : p.blocks) {
            if (block.machine != s.local) {
                merge_report(news.report,
                             add_remote_controls(*rb, block.machine, block.game, block.first_frame, block.controls));
            }
        }
        // The host's word on what it holds of this machine's controls.
        SessionMachine& host = s.machine[0];
        // Only the entry for this machine is kept, as its own controls are all it sends. A late
        // packet cannot move it back, so controls the host already holds are not sent again.
        if (p.ack_game > host.ack_game ||
            (p.ack_game == host.ack_game && p.ack_frames[s.local] > host.ack_frames[s.local])) {
            host.ack_game = p.ack_game;
            host.ack_frames[s.local] = p.ack_frames[s.local];
        }
        return;
    }
    case PacketKind::checksum:
        if (s.remote_sums.size() < max_waiting_sums) {
            s.remote_sums.emplace_back(0, p.checksum);
        }
        return;
    case PacketKind::next_game:
        if (rb != nullptr) {
            merge_report(news.report, request_next_game(*rb, p.game));
        }
        return;
    case PacketKind::gone:
        if (p.machine < s.machines && p.machine != s.local) {
            // The machine's controls still arrive, in the host's packets, so its column in the
            // rollback record goes on being filled. Clearing `present` only stops session_may_play
            // from holding this machine back for it.
            s.machine[p.machine].present = false;
            news.note = machine_name(p.machine) + " left: its players go straight on";
        }
        return;
    case PacketKind::ended:
        end_by_mismatch_told(s, news, p.frame);
        return;
    case PacketKind::leave:
        end_session(s, news, "the host left the game");
        return;
    default:
        ++s.packets_dropped;
        return;
    }
}

// Compares the checksums received with this machine's own of the same
// confirmed frames; those too old to compare are let go.
void compare_checksums(Session& s, SessionNews& news)
{
    if (s.rollback == nullptr) {
        return;
    }
    const Rollback& rb = *s.rollback;
    for (auto it = s.remote_sums.begin(); it != s.remote_sums.end();) {
        FrameChecksum own;
        // This machine's own sum is looked for before the age is tested, so a sum is compared for
        // as long as its counterpart is kept. A frame not yet confirmed here matches neither
        // branch and waits for a later turn. The age limit is 30 * 7 = 210 frames: a sum of frame
        // 300 with no counterpart is let go once the confirmed game is past frame 510.
        if (confirmed_checksum(rb, it->second.frame, own)) {
            if (!(own == it->second)) {
                end_by_mismatch(s, news, it->second.frame);
                s.remote_sums.clear();
                return;
            }
            ++s.checksums_compared;
            it = s.remote_sums.erase(it);
        } else if (it->second.frame + checksum_period * (kept_checksums - 1) < confirmed_frame(rb)) {
            it = s.remote_sums.erase(it);
        } else {
            ++it;
        }
    }
}

// One way to machine m in frames: through the host, half this machine's
// round trip to it plus half the host's to m, and half a frame on average
// while the host's turn comes round to pass the controls on.
double one_way_frames(const Session& s, int m)
{
    if (s.role == Session::Role::host) {
        return s.machine[m].round_trip_ms / 2.0 * session_frames_per_second / 1000.0;
    }
    // With round trips of 40 ms here and 60 ms at machine m, the way takes 20 + 30 = 50 ms, turned
    // into frames, plus the half frame. Machine m's figure is the one from the last lobby packet,
    // since those are neither sent nor taken during a run; this machine's own is measured anew by
    // poll_session.
    const double ms = s.machine[s.local].round_trip_ms / 2.0 + (m == 0 ? 0.0 : s.machine[m].round_trip_ms / 2.0);
    return ms * session_frames_per_second / 1000.0 + (m == 0 ? 0.0 : 0.5);
}

}  // namespace

bool host_session(Session& s, const std::string& version, const std::string& address, std::uint16_t port, int players,
                  std::string& error)
{
    if (!host_transport(s.transport, address, port, host_peers, silence_limit_ms, error)) {
        return false;
    }
    // The session's state is set only once the transport is open, so a failed call leaves the
    // role, the phase and the machines as they were.
    s.role = Session::Role::host;
    s.phase = Session::Phase::lobby;
    s.version = version;
    s.address = (address.empty() ? std::string("*") : address) + ":" + std::to_string(port);
    s.local = 0;
    s.machines = 1;
    s.machine = {};
    s.machine[0].present = true;
    s.machine[0].players = std::clamp(players, 1, player_slots);
    return true;
}

bool join_session(Session& s, const std::string& version, const std::string& address, std::uint16_t port, int players,
                  std::string& error)
{
    if (!join_transport(s.transport, address, port, silence_limit_ms, error)) {
        return false;
    }
    s.role = Session::Role::join;
    s.phase = Session::Phase::connecting;
    s.version = version;
    s.address = address + ":" + std::to_string(port);
    s.local = 0;
    s.machines = 1;
    s.machine = {};
    // The index is not known until the welcome, so the player count is kept at entry 0, where
    // poll_session reads it for the hello. The host's first lobby packet then overwrites the entry
    // with the host's own count.
    s.machine[0].players = std::clamp(players, 1, player_slots);
    return true;
}

// Call it once a turn: `turns` counts these calls, and send_session times the lobby repeats by it.
// The returned news covers this call only, with the reports of all controls taken in it merged.
SessionNews poll_session(Session& s)
{
    SessionNews news;
    ++s.turns;
    NetEvent e;
    while (poll_transport(s.transport, e)) {
        // Once over, only the connections' ends count.
        if (s.phase == Session::Phase::ended) {
            if (e.kind == NetEvent::Kind::disconnected && s.role == Session::Role::host) {
                const int m = machine_of_peer(s, e.peer);
                if (m > 0) {
                    s.machine[m].present = false;
                }
            }
            continue;
        }
        switch (e.kind) {
        case NetEvent::Kind::connected:
            if (s.role == Session::Role::join) {
                Packet hello;
                hello.kind = PacketKind::hello;
                hello.version = s.version;
                hello.players = static_cast<std::uint8_t>(s.machine[0].players);
                send(s, e.peer, hello, true);
            }
            break;
        case NetEvent::Kind::disconnected:
            if (s.role == Session::Role::host) {
                // Forgotten once disconnected, so that a later connection under the same peer
                // number gets an answer to its hello.
                std::erase(s.refused_peers, e.peer);
                const int m = machine_of_peer(s, e.peer);
                if (m > 0) {
                    machine_gone(s, m, news);
                }
            } else if (s.phase == Session::Phase::connecting) {
                end_session(s, news, "no game answered at " + s.address);
            } else {
                end_session(s, news, "the host left the game");
            }
            break;
        case NetEvent::Kind::received: {
            s.bytes_received += e.data.size();
            Packet p;
            std::string error;
            // A packet that cannot be decoded is counted and dropped; the session and the
            // connection go on.
            if (!decode_packet(e.data.data(), e.data.size(), p, error)) {
                ++s.packets_dropped;
                break;
            }
            if (s.role == Session::Role::host) {
                host_takes(s, e.peer, p, news);
            } else {
                joiner_takes(s, p, news);
            }
            break;
        }
        }
    }
    // Stands after the loop because the loop takes in the disconnections leave_session asked for;
    // the transport may close only when the last peer is gone.
    if (s.leaving && s.transport.host != nullptr && open_peers(s.transport) == 0) {
        close_transport(s.transport);
    }
    if (s.phase == Session::Phase::ended) {
        return news;
    }
    // Round trips, as the transport measures them.
    if (s.role == Session::Role::host) {
        for_each_joiner(s, -1, [&](int m) { s.machine[m].round_trip_ms = round_trip_ms(s.transport, s.machine[m].peer); });
    } else if (s.phase != Session::Phase::connecting) {
        // Skipped while connecting, as s.local is not this machine's index until the welcome.
        s.machine[s.local].round_trip_ms = round_trip_ms(s.transport, 0);
    }
    // Done after all events, so that controls which came in this turn have already moved the
    // confirmed game on and their frames' sums can be compared at once.
    compare_checksums(s, news);
    return news;
}

bool start_session_run(Session& s, const GameSettings& answers, std::uint32_t seed)
{
    // The answers must count exactly the players in the lobby, because the seats are dealt from
    // the lobby's machines. If someone joined or left since the answers were given, nothing is
    // sent and the caller gets false.
    if (s.role != Session::Role::host || s.phase != Session::Phase::lobby ||
        answers.player_count != players_in_lobby(s)) {
        return false;
    }
    Packet p;
    p.kind = PacketKind::start;
    p.seed = seed;
    p.player_count = static_cast<std::uint8_t>(answers.player_count);
    p.obstacle_density = static_cast<std::uint8_t>(answers.obstacle_density);
    p.obstacle_size = static_cast<std::uint8_t>(answers.obstacle_size);
    p.machines = static_cast<std::uint8_t>(s.machines);
    p.seats = seats_in_order(s);
    send_to_others(s, p);
    s.start = p;
    // This news goes no further: the caller learns of the start from the return value, not from
    // run_started in a later poll_session.
    SessionNews news;
    begin_run(s, news);
    return true;
}

bool session_may_play(Session& s)
{
    if (s.phase != Session::Phase::playing || s.rollback == nullptr) {
        return false;
    }
    Rollback& rb = *s.rollback;
    // Asked before can_play, which is false for a stall too, so that turns_stalled counts stalls
    // and not turns spent at a game's end.
    if (stalled(rb)) {
        ++s.turns_stalled;
        return false;
    }
    if (!can_play(rb)) {
        return false;
    }
    // Held back a turn while ahead of a machine that still plays: the
    // machines' clocks stay together.
    for (int m = 0; m < s.machines; ++m) {
        // The difference is rounded before the test. With this machine at frame 105, the other's
        // controls known up to 100 and a way of 3.4 frames, it is 105 - 103.4 = 1.6, rounded to 2,
        // and the turn is held.
        if (m != s.local && s.machine[m].present && frames_ahead(rb, m, one_way_frames(s, m)) >= 2) {
            ++s.turns_held;
            return false;
        }
    }
    return true;
}

RollbackReport play_session_frame(Session& s, ControlKeys controls)
{
    RollbackReport report;
    if (s.rollback == nullptr || s.phase != Session::Phase::playing) {
        return report;
    }
    Rollback& rb = *s.rollback;
    // Comes first because it moves received[local] on, and the loop below fills the dropped
    // machines up to that frame.
    report = add_local_controls(rb, controls);
    if (s.role == Session::Role::host) {
        // The dropped machines' players: no keys, for every frame the host
        // plays, passed on like any machine's controls.
        for (int m = 1; m < s.machines; ++m) {
            if (!s.machine[m].dropped) {
                continue;
            }
            std::vector<ControlKeys> none;
            // If machine m's controls are known before frame 100 and the host's before 103, three
            // empty entries are made, for frames 100 to 102. The game number and both frames are
            // read anew for each machine, as add_remote_controls may complete a game's last frames
            // and start the next one.
            while (rb.received[m] + none.size() < rb.received[rb.local]) {
                none.push_back(0);
            }
            if (!none.empty()) {
                merge_report(report, add_remote_controls(rb, m, rb.game, rb.received[m], none));
            }
        }
    }
    return report;
}

RollbackReport ask_next_game(Session& s)
{
    RollbackReport report;
    // Once game_over_reported is set, the confirmed game stands at its end, so request_next_game
    // below starts the next game within this call. The packet goes out first and takes the ended
    // game's number, which that start raises.
    if (s.rollback == nullptr || s.phase != Session::Phase::playing || !s.rollback->game_over_reported ||
        s.rollback->next_game_wanted) {
        return report;
    }
    Packet p;
    p.kind = PacketKind::next_game;
    p.game = s.rollback->game;
    send_to_others(s, p);
    return request_next_game(*s.rollback, p.game);
}

void send_session(Session& s)
{
    if (s.phase == Session::Phase::ended) {
        return;
    }
    if (s.role == Session::Role::host && s.phase == Session::Phase::lobby &&
        s.turns >= s.lobby_sent_turn + session_frames_per_second) {
        send_lobby(s);
    }
    if (s.phase == Session::Phase::playing && s.rollback != nullptr) {
        const Rollback& rb = *s.rollback;
        std::array<ControlKeys, control_window> buffer{};
        Packet p;
        p.kind = PacketKind::controls;
        p.ack_game = rb.game;
        // received[m] is the first frame still lacking from machine m, which is what the receiver
        // resumes from. The acknowledgements are the same for every receiver, so the packet is
        // built once and only its blocks change.
        for (int m = 0; m < rb.machines; ++m) {
            p.ack_frames[m] = rb.received[m];
        }
        // Machine `source`'s controls, for the machine that acknowledged
        // them up to (game, frame).
        auto block_of = [&](int source, std::uint32_t game, std::uint32_t frame) {
            const ControlsToSend c = controls_to_send(rb, source, game, frame, buffer);
            ControlsBlock block;
            block.machine = static_cast<std::uint8_t>(source);
            block.game = c.game;
            block.first_frame = c.first_frame;
            // Copied out because c.controls points into `buffer`, which the next call of this
            // lambda overwrites.
            block.controls.assign(c.controls.begin(), c.controls.end());
            return block;
        };
        // One packet a turn to each machine: on the host, every other
        // machine's controls; elsewhere, this machine's own.
        if (s.role == Session::Role::host) {
            for_each_joiner(s, -1, [&](int to) {
                const SessionMachine& r = s.machine[to];
                p.blocks.clear();
                for (int source = 0; source < rb.machines; ++source) {
                    if (source != to) {
                        p.blocks.push_back(block_of(source, r.ack_game, r.ack_frames[source]));
                    }
                }
                send(s, r.peer, p, false);
            });
        } else {
            const SessionMachine& host = s.machine[0];
            p.blocks = {block_of(s.local, host.ack_game, host.ack_frames[s.local])};
            send(s, 0, p, false);
        }
        FrameChecksum sum;
        // take_checksum hands out a sum once, so it is not offered again next turn; that is why it
        // goes by the reliable send_to_others.
        if (take_checksum(*s.rollback, sum)) {
            Packet c;
            c.kind = PacketKind::checksum;
            c.checksum = sum;
            send_to_others(s, c);
        }
    }
    // Runs in the lobby as well, and pushes out what poll_session queued in answer to packets,
    // such as welcomes and refusals.
    flush_transport(s.transport);
}

// Begins an orderly departure that may take several turns: peers are asked to disconnect, and
// poll_session, which must go on being called, closes the transport when none is left. A second
// call does nothing.
void leave_session(Session& s)
{
    if (s.transport.host == nullptr || s.leaving) {
        return;
    }
    if (s.phase != Session::Phase::ended) {
        // What is due goes first: the last controls and checksum.
        send_session(s);
        Packet p;
        p.kind = PacketKind::leave;
        // A machine still connecting has nobody to tell.
        if (s.phase != Session::Phase::connecting) {
            send_to_others(s, p);
        }
        s.phase = Session::Phase::ended;
        if (s.end_line.empty()) {
            s.end_line = "left the game";
        }
    }
    s.leaving = true;
    if (s.role == Session::Role::host) {
        for (int m = 1; m < s.machines; ++m) {
            if (s.machine[m].peer >= 0) {
                disconnect_peer(s.transport, s.machine[m].peer);
            }
        }
        for (int peer : s.refused_peers) {
            disconnect_peer(s.transport, peer);
        }
    } else {
        disconnect_peer(s.transport, 0);
    }
    flush_transport(s.transport);
    // With no connection open there is no disconnection to wait for, so the transport closes at
    // once.
    if (open_peers(s.transport) == 0) {
        close_transport(s.transport);
    }
}

// The transport's host pointer is the sign, not the phase: a session that has ended stays unclosed
// while its peers are still disconnecting.
bool session_closed(const Session& s)
{
    return s.transport.host == nullptr;
}

// Closes at once, without the leave packet or the wait for peers that leave_session provides.
void close_session(Session& s)
{
    close_transport(s.transport);
}

unsigned session_seats(const Session& s, int machine)
{
    if (machine < 0 || machine >= max_machines) {
        return 0;
    }
    // In a run the seats are those of the start packet and stay as dealt when a machine leaves.
    // Before it, they are worked out from the lobby as it stands and can shift with each arrival
    // or departure.
    if (s.rollback != nullptr) {
        return s.start.seats[machine];
    }
    return seats_in_order(s)[machine];
}
