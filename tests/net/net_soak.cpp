// Two machines of an online run, each in a thread (or, with --processes, a
// process) of its own with its own ENet transport, through the delaying
// relay on 127.0.0.1 (the joining machine talks to the relay, the relay to
// the host): a computer player and reckless random players on both,
// played by rollback for a number of confirmed frames, game after game. Checks that every checksum
// a machine sends every 30 confirmed frames is the other's, that both
// recorded the same run and that it verifies; prints the rollbacks, their
// depths and costs, the stalls and the traffic.
//
// usage: net_soak FRAMES [FPS] [--processes] [--delay MS --jitter MS --loss PER_THOUSAND --seed N]
//   FRAMES  confirmed frames to play (default 900)
//   FPS     frames a second each machine plays at most (default 60; 0: as
//           fast as the stall rule lets it)
//   --processes  the machines in two processes (this program again, with
//           --host PORT or --join PORT and --out PREFIX, which writes its
//           recording and checksums to PREFIX.trails and PREFIX.sums)
//
// Then, apart from the network: the cost of a rollback of max_prediction
// frames, made on purpose 300 times (median and 99th percentile).

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "computer/computer_player.h"
#include "net/packets.h"
#include "net/rollback.h"
#include "platform/net_transport.h"
#include "relay.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* version = "soak-1";

// A UDP port of 127.0.0.1 free now.
std::uint16_t free_port()
{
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

struct Options {
    std::uint32_t frames = 900;
    int fps = 60;
    RelayConfig relay;
};

// What one machine saw.
struct MachineResult {
    std::string error;
    std::vector<FrameChecksum> sent;
    int compared = 0;
    int mismatches = 0;
    std::uint32_t games = 0;
    std::uint32_t confirmed = 0;
    std::uint64_t frames_played = 0;
    std::uint64_t stalled_turns = 0;
    std::uint64_t held_for_clock = 0;
    std::uint64_t rollbacks = 0;
    std::array<std::uint64_t, max_prediction + 2> depths{};
    std::vector<double> rollback_us;
    std::vector<std::uint8_t> recording;
    std::uint64_t bytes_sent = 0;
    double seconds = 0;
};

// The run's answers, as the host sets them.
Packet start_packet(std::uint32_t seed)
{
    Packet p;
    p.kind = PacketKind::start;
    p.seed = seed;
    p.player_count = 3;
    p.obstacle_density = 20;
    p.obstacle_size = 30;
    p.machines = 2;
    p.seats = {0b101, 0b010, 0, 0};
    return p;
}

// To the other machine: peer 0 of a joining machine, the first peer that
// connected to the host.
void send(NetTransport& t, int peer, const Packet& p, bool reliable, MachineResult& result)
{
    const std::vector<std::uint8_t> bytes = encode_packet(p);
    result.bytes_sent += bytes.size();
    send_datagram(t, peer, bytes.data(), bytes.size(), reliable);
}

// One machine: the handshake, then turns until both have confirmed the
// frames asked for. A machine is through once it has confirmed them, has
// compared the other's checksums of them, and knows the other has every
// control of its own (acknowledged, or the other has left, which it does
// only once through); then it says it leaves.
struct Machine {
    bool hosting = false;
    std::uint16_t port = 0;
    const Options* options = nullptr;
    MachineResult result;
    // Made, or set, once the transport is open, when given.
    std::string ready_file;
    std::atomic<bool>* ready = nullptr;
};

void play_machine(Machine& me)
{
    MachineResult& out = me.result;
    const Options& o = *me.options;
    NetTransport t;
    std::string error;
    const bool opened = me.hosting ? host_transport(t, "127.0.0.1", me.port, 3, 3000, error)
                                   : join_transport(t, "127.0.0.1", me.port, 3000, error);
    if (!opened) {
        out.error = error;
        return;
    }
    if (me.ready != nullptr) {
        me.ready->store(true);
    }
    if (!me.ready_file.empty()) {
        // The parent starts the joining process once the host's port is
        // open.
        if (FILE* f = std::fopen(me.ready_file.c_str(), "w")) {
            std::fclose(f);
        }
    }
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    auto give_up = [&](const std::string& why) {
        out.error = why;
        close_transport(t);
    };

    // The handshake: hello, welcome and the start, all reliable.
    Packet start;
    bool started = false;
    int peer = 0;
    while (!started) {
        if (Clock::now() > deadline) {
            return give_up("no start within two minutes");
        }
        NetEvent e;
        while (poll_transport(t, e)) {
            if (e.kind == NetEvent::Kind::connected) {
                peer = e.peer;
                if (!me.hosting) {
                    Packet hello;
                    hello.kind = PacketKind::hello;
                    hello.version = version;
                    hello.players = 1;
                    send(t, peer, hello, true, out);
                }
            } else if (e.kind == NetEvent::Kind::received) {
                Packet p;
                if (!decode_packet(e.data.data(), e.data.size(), p, error)) {
                    continue;
                }
                if (me.hosting && p.kind == PacketKind::hello && p.version == version) {
                    Packet welcome;
                    welcome.kind = PacketKind::welcome;
                    welcome.machine = 1;
                    send(t, peer, welcome, true, out);
                    start = start_packet(o.relay.seed * 7919u + 13u);
                    send(t, peer, start, true, out);
                    started = true;
                } else if (!me.hosting && p.kind == PacketKind::start) {
                    start = p;
                    started = true;
                }
            } else {
                return give_up("the other machine left during the handshake");
            }
        }
        flush_transport(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const int local = me.hosting ? 0 : 1;
    const int remote = 1 - local;
    GameSettings settings;
    settings.player_count = start.player_count;
    settings.obstacle_density = start.obstacle_density;
    settings.obstacle_size = start.obstacle_size;
    std::array<ControlKeys, max_machines> seats{};
    for (int m = 0; m < start.machines; ++m) {
        for (int slot = 0; slot < player_slots; ++slot) {
            if (start.seats[m] & (1u << slot)) {
                seats[m] |= slot_controls(slot);
            }
        }
    }
    Recorder recorder;
    start_recording(recorder, "", start.seed, settings);
    auto rb_record = std::make_unique<Rollback>();
    Rollback& rb = *rb_record;
    start_rollback(rb, settings, start.seed, start.machines, local, seats, &recorder);
    // Seat 0 is a computer player; seats 1 and 2 are reckless players that
    // turn at random now and then, so that games end often (the game ends
    // when one player is left).
    std::vector<ComputerPlayer> computers;
    if (local == 0) {
        computers.push_back(make_computer_player(0, ComputerLevel::normal, start.seed));
    }
    ComputerSight sight;
    std::mt19937 reckless(start.seed + static_cast<unsigned>(local));
    auto local_controls = [&] {
        ControlKeys keys = computers_controls(computers, sight, rb.shown.map, rb.shown.players, rb.shown.settings, true);
        for (int slot = 1; slot < player_slots; ++slot) {
            const int d = std::uniform_int_distribution<int>(0, 99)(reckless);
            if ((start.seats[local] & (1u << slot)) && d < 4) {
                keys |= direction_control(slot, d);
            }
        }
        return keys;
    };

    std::uint32_t acked_game = 0;
    std::uint32_t acked_frame = 0;
    std::vector<FrameChecksum> remote_sums;
    const auto began = Clock::now();
    auto next_frame = began;
    const auto period = o.fps > 0 ? std::chrono::microseconds(1000000 / o.fps) : std::chrono::microseconds(0);
    bool peer_left = false;

    for (;;) {
        if (Clock::now() > deadline) {
            char state[300];
            std::snprintf(state, sizeof state,
                          "game %u, shown frame %u%s, confirmed %u%s, controls known up to %u here and %u there, "
                          "acknowledged %u of game %u; %s%s",
                          rb.game, shown_frame(rb), rb.shown.settings.new_game == 1 ? " (a game's end)" : "",
                          confirmed_frame(rb), rb.confirmed.settings.new_game == 1 ? " (a game's end)" : "",
                          rb.received[local], rb.received[remote], acked_frame, acked_game,
                          stalled(rb) ? "stalled" : can_play(rb) ? "may play" : "held",
                          rb.next_game_wanted ? ", next game asked for" : "");
            return give_up("the run did not reach frame " + std::to_string(o.frames) +
                           " within two minutes: " + state);
        }
        // What arrived.
        NetEvent e;
        while (poll_transport(t, e)) {
            if (e.kind == NetEvent::Kind::disconnected) {
                if (!peer_left) {
                    return give_up("the other machine is gone");
                }
                continue;
            }
            Packet p;
            if (e.kind != NetEvent::Kind::received || !decode_packet(e.data.data(), e.data.size(), p, error)) {
                continue;
            }
            if (p.kind == PacketKind::controls) {
                const auto t0 = Clock::now();
                const RollbackReport r = add_remote_controls(rb, remote, p.game, p.first_frame, p.controls);
                const auto t1 = Clock::now();
                if (r.frames_restepped > 0) {
                    ++out.depths[std::min<std::uint32_t>(r.frames_restepped, max_prediction + 1)];
                    out.rollback_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                }
                // The other's latest word on this machine's controls: a
                // later game, or more frames of the same one.
                if (p.ack_game > acked_game || (p.ack_game == acked_game && p.ack_frame > acked_frame)) {
                    acked_game = p.ack_game;
                    acked_frame = p.ack_frame;
                }
            } else if (p.kind == PacketKind::checksum) {
                remote_sums.push_back(p.checksum);
            } else if (p.kind == PacketKind::next_game) {
                request_next_game(rb, p.game);
            } else if (p.kind == PacketKind::leave) {
                peer_left = true;
            }
        }
        // Between frames the network alone is looked at, every millisecond.
        const auto now = Clock::now();
        if (now < next_frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        next_frame = std::max(next_frame + period, now - period);
        // This machine's frame, unless its clock runs ahead of the other's.
        const double one_way_frames =
            o.fps > 0 ? round_trip_ms(t, peer) / 2.0 * o.fps / 1000.0 : 0.0;
        if (o.fps > 0 && frames_ahead(rb, remote, one_way_frames) >= 2) {
            ++out.held_for_clock;
        } else if (shown_frame(rb) < o.frames && can_play(rb)) {
            add_local_controls(rb, local_controls());
            ++out.frames_played;
        } else if (stalled(rb)) {
            ++out.stalled_turns;
        }
        // Machines take turns to start the next game.
        if (rb.game_over_reported && !rb.next_game_wanted && static_cast<int>(rb.game % 2) == local &&
            confirmed_frame(rb) < o.frames) {
            Packet next;
            next.kind = PacketKind::next_game;
            next.game = rb.game;
            send(t, peer, next, true, out);
            request_next_game(rb, next.game);
        }
        // Every control the other has not acknowledged, and this side's
        // acknowledgement.
        Packet controls;
        controls.kind = PacketKind::controls;
        std::array<ControlKeys, control_window> buffer{};
        const ControlsToSend to_send = controls_to_send(rb, acked_game, acked_frame, buffer);
        controls.game = to_send.game;
        controls.first_frame = to_send.first_frame;
        controls.controls.assign(to_send.controls.begin(), to_send.controls.end());
        controls.ack_game = rb.game;
        controls.ack_frame = rb.received[remote];
        send(t, peer, controls, false, out);
        FrameChecksum sum;
        if (take_checksum(rb, sum)) {
            Packet p;
            p.kind = PacketKind::checksum;
            p.checksum = sum;
            send(t, peer, p, true, out);
            out.sent.push_back(sum);
        }
        // Checksums of the other's that this side has confirmed too.
        for (auto it = remote_sums.begin(); it != remote_sums.end();) {
            FrameChecksum own;
            if (confirmed_checksum(rb, it->frame, own)) {
                ++out.compared;
                if (!(own == *it)) {
                    ++out.mismatches;
                    std::fprintf(stderr, "net_soak: machine %d: checksums differ at frame %u\n", local, it->frame);
                }
                it = remote_sums.erase(it);
            } else if (it->frame + checksum_period * (kept_checksums - 1) < confirmed_frame(rb)) {
                it = remote_sums.erase(it);
            } else {
                ++it;
            }
        }
        flush_transport(t);
        const bool has_all_mine = peer_left || (acked_game == rb.game && acked_frame >= rb.received[local]);
        // Through once every checksum up to the last frame has been
        // compared with the other's.
        const bool all_compared = out.compared >= static_cast<int>(o.frames / checksum_period);
        if (confirmed_frame(rb) >= o.frames && all_compared && has_all_mine) {
            break;
        }
        if (o.fps == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Says so, reliably, and waits for the library to deliver it: the
    // other's disconnection, or its own leave having been acknowledged.
    Packet leave;
    leave.kind = PacketKind::leave;
    send(t, peer, leave, true, out);
    disconnect_peer(t, peer);
    const auto leave_deadline = Clock::now() + std::chrono::seconds(10);
    for (bool gone = false; !gone && Clock::now() < leave_deadline;) {
        NetEvent e;
        while (poll_transport(t, e)) {
            gone = gone || e.kind == NetEvent::Kind::disconnected;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    out.games = rb.game + 1;
    out.confirmed = confirmed_frame(rb);
    out.rollbacks = rb.rollbacks;
    finish_recording(recorder, RunEnd::cut_short, rb.confirmed.map, rb.confirmed.players, rb.confirmed.settings);
    out.recording = encode_replay(recorder.replay);
    std::ostringstream report;
    if (verify_replay(recorder.replay, report) != 0) {
        out.error = "the recording does not verify: " + report.str();
    }
    close_transport(t);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The cost of a rollback of max_prediction frames: two machines' run with
// three players, machine 0 predicting machine 1 for max_prediction frames,
// then machine 1's control of the first of them arriving different. Timed
// over `runs` such corrections, each from a copy of the same record.
std::vector<double> rollback_cost(int runs)
{
    auto base = std::make_unique<Rollback>();
    GameSettings s;
    s.player_count = 3;
    s.obstacle_density = 10;
    s.obstacle_size = 30;
    start_rollback(*base, s, 4242, 2, 0, {slot_controls(0) | slot_controls(2), slot_controls(1)}, nullptr);
    // Well into a game: every player moving.
    const ControlKeys all_up = direction_control(0, 0) | direction_control(2, 0);
    const ControlKeys up = direction_control(1, 0);
    for (std::uint32_t f = 1; f < 40; ++f) {
        add_remote_controls(*base, 1, 0, f, std::span<const ControlKeys>(&up, 1));
        add_local_controls(*base, f == 1 ? all_up : 0);
    }
    const std::uint32_t first = shown_frame(*base);
    while (can_play(*base)) {
        add_local_controls(*base, 0);
    }
    std::vector<double> us;
    auto copy = std::make_unique<Rollback>();
    const ControlKeys turn = direction_control(1, 2);
    for (int i = 0; i < runs; ++i) {
        *copy = *base;
        const auto t0 = Clock::now();
        const RollbackReport r = add_remote_controls(*copy, 1, 0, first, std::span<const ControlKeys>(&turn, 1));
        const auto t1 = Clock::now();
        if (r.frames_restepped != max_prediction) {
            std::fprintf(stderr, "net_soak: a rollback of %u frames, not %u\n", r.frames_restepped, max_prediction);
            return {};
        }
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return us;
}

void print_result(const char* name, const MachineResult& r)
{
    std::printf("net_soak: %s: %u confirmed frames, %u games in %.1f s; played %llu frames, stalled %llu turns, "
                "held back %llu for the other's clock; %llu rollbacks, by depth:",
                name, r.confirmed, r.games, r.seconds, static_cast<unsigned long long>(r.frames_played),
                static_cast<unsigned long long>(r.stalled_turns), static_cast<unsigned long long>(r.held_for_clock),
                static_cast<unsigned long long>(r.rollbacks));
    for (std::size_t d = 1; d < r.depths.size(); ++d) {
        std::printf(" %zu:%llu", d, static_cast<unsigned long long>(r.depths[d]));
    }
    std::printf("; their cost median %.0f us, max %.0f us; checksums compared %d, mismatches %d; sent %.0f B/s\n",
                percentile(r.rollback_us, 0.5), percentile(r.rollback_us, 1.0), r.compared, r.mismatches,
                r.seconds > 0 ? static_cast<double>(r.bytes_sent) / r.seconds : 0.0);
}

// A machine's own checks: no error, no mismatch, and most checksums
// compared. Counts the failures.
int check_machine(const char* name, const MachineResult& r, const Options& o)
{
    if (!r.error.empty()) {
        std::fprintf(stderr, "net_soak: %s: %s\n", name, r.error.c_str());
        return 1;
    }
    print_result(name, r);
    if (r.mismatches != 0 || r.compared != static_cast<int>(o.frames / checksum_period)) {
        std::fprintf(stderr, "net_soak: %s compared %d checksums, %d differ\n", name, r.compared, r.mismatches);
        return 1;
    }
    return 0;
}

// The two machines' records agree: the same checksums sent, the same run
// recorded, and more than one game in it.
int compare_machines(const MachineResult& a, const MachineResult& b)
{
    int failures = 0;
    if (a.sent != b.sent || a.sent.empty()) {
        std::fprintf(stderr, "net_soak: the machines' confirmed checksums differ (%zu and %zu sent)\n", a.sent.size(),
                     b.sent.size());
        ++failures;
    }
    if (a.recording != b.recording || a.recording.empty()) {
        std::fprintf(stderr, "net_soak: the machines recorded different runs\n");
        ++failures;
    }
    if (a.games < 2) {
        std::fprintf(stderr, "net_soak: only %u game(s): no next game was started\n", a.games);
        ++failures;
    }
    return failures;
}

// A machine's records in files PREFIX.trails and PREFIX.sums, and back.
bool save_result(const std::string& prefix, const MachineResult& r)
{
    FILE* f = std::fopen((prefix + ".trails").c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    if (!r.recording.empty()) {
        std::fwrite(r.recording.data(), 1, r.recording.size(), f);
    }
    std::fclose(f);
    f = std::fopen((prefix + ".sums").c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "%u %.3f\n", r.games, r.seconds);
    for (const FrameChecksum& c : r.sent) {
        std::fprintf(f, "%u %u %u\n", c.frame, c.map, c.players);
    }
    std::fclose(f);
    return true;
}

bool load_result(const std::string& prefix, MachineResult& r)
{
    FILE* f = std::fopen((prefix + ".trails").c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        r.recording.insert(r.recording.end(), buffer, buffer + n);
    }
    std::fclose(f);
    f = std::fopen((prefix + ".sums").c_str(), "r");
    if (f == nullptr || std::fscanf(f, "%u %lf", &r.games, &r.seconds) != 2) {
        if (f != nullptr) {
            std::fclose(f);
        }
        return false;
    }
    FrameChecksum c;
    while (std::fscanf(f, "%u %u %u", &c.frame, &c.map, &c.players) == 3) {
        r.sent.push_back(c);
    }
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    int positional = 0;
    std::string role;
    std::uint16_t role_port = 0;
    std::string out_prefix;
    bool processes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (a == "--delay") {
            o.relay.delay_ms = next();
        } else if (a == "--jitter") {
            o.relay.jitter_ms = next();
        } else if (a == "--loss") {
            o.relay.loss_per_thousand = next();
        } else if (a == "--seed") {
            o.relay.seed = static_cast<std::uint32_t>(next());
        } else if (a == "--host" || a == "--join") {
            role = a.substr(2);
            role_port = static_cast<std::uint16_t>(next());
        } else if (a == "--out" && i + 1 < argc) {
            out_prefix = argv[++i];
        } else if (a == "--processes") {
            processes = true;
        } else if (positional == 0) {
            o.frames = static_cast<std::uint32_t>(std::atoi(argv[i]));
            ++positional;
        } else {
            o.fps = std::atoi(argv[i]);
            ++positional;
        }
    }

    // One machine of a run between processes.
    if (!role.empty()) {
        Machine me{role == "host", role_port, &o, {}, role == "host" ? out_prefix + ".ready" : "", nullptr};
        play_machine(me);
        const int failures = check_machine(role.c_str(), me.result, o);
        if (!out_prefix.empty() && !save_result(out_prefix, me.result)) {
            std::fprintf(stderr, "net_soak: cannot write %s.*\n", out_prefix.c_str());
            return 1;
        }
        return failures == 0 ? 0 : 1;
    }

    const std::uint16_t host_port = free_port();
    o.relay.listen_port = free_port();
    o.relay.target_port = host_port;
    Relay relay;
    std::string error;
    if (!open_relay(relay, o.relay, error)) {
        std::fprintf(stderr, "net_soak: %s\n", error.c_str());
        return 1;
    }
    std::atomic<bool> stop_relay{false};
    RelayCounts counts;
    std::thread relay_thread([&] { run_relay(relay, stop_relay, counts); });

    int failures = 0;
    MachineResult host_result, join_result;
    if (processes) {
        // This program again, once as the host and once joining through
        // the relay; their records come back in files.
        char folder_template[] = "/tmp/net_soak.XXXXXX";
        const char* folder = mkdtemp(folder_template);
        if (folder == nullptr) {
            std::fprintf(stderr, "net_soak: no temporary folder\n");
            return 1;
        }
        const std::string self = "/proc/self/exe";
        const std::string host_prefix = std::string(folder) + "/host";
        const std::string join_prefix = std::string(folder) + "/join";
        auto spawn = [&](const std::string& which, std::uint16_t port, const std::string& prefix) {
            std::vector<std::string> args{argv[0], std::to_string(o.frames), std::to_string(o.fps), "--" + which,
                                          std::to_string(port), "--out", prefix, "--seed",
                                          std::to_string(o.relay.seed)};
            const pid_t pid = fork();
            if (pid == 0) {
                std::vector<char*> c_args;
                for (std::string& a : args) {
                    c_args.push_back(a.data());
                }
                c_args.push_back(nullptr);
                execv(self.c_str(), c_args.data());
                _exit(127);
            }
            return pid;
        };
        const pid_t host_pid = spawn("host", host_port, host_prefix);
        // The joining machine once the host's port is open (or the host
        // has failed).
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (access((host_prefix + ".ready").c_str(), F_OK) != 0 && Clock::now() < deadline &&
               waitpid(host_pid, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const pid_t join_pid = spawn("join", o.relay.listen_port, join_prefix);
        for (pid_t pid : {host_pid, join_pid}) {
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "net_soak: the %s process failed\n", pid == host_pid ? "host" : "joining");
                ++failures;
            }
        }
        if (failures == 0 && (!load_result(host_prefix, host_result) || !load_result(join_prefix, join_result))) {
            std::fprintf(stderr, "net_soak: a process left no records\n");
            ++failures;
        }
        for (const std::string& prefix : {host_prefix, join_prefix}) {
            std::remove((prefix + ".trails").c_str());
            std::remove((prefix + ".sums").c_str());
            std::remove((prefix + ".ready").c_str());
        }
        rmdir(folder);
    } else {
        std::atomic<bool> host_ready{false};
        Machine host{true, host_port, &o, {}, "", &host_ready};
        Machine join{false, o.relay.listen_port, &o, {}, "", nullptr};
        std::thread host_thread([&] { play_machine(host); });
        // The joining machine once the host's port is open.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!host_ready.load() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::thread join_thread([&] { play_machine(join); });
        host_thread.join();
        join_thread.join();
        failures += check_machine("host", host.result, o);
        failures += check_machine("joining machine", join.result, o);
        host_result = std::move(host.result);
        join_result = std::move(join.result);
    }
    stop_relay = true;
    relay_thread.join();
    if (failures == 0) {
        failures += compare_machines(host_result, join_result);
    }
    const double seconds = std::max(host_result.seconds, 1e-3);
    std::printf("net_soak: relay passed %llu datagrams to the host (%llu dropped), %llu back (%llu dropped); "
                "UDP payload %.0f B/s to the host, %.0f B/s back\n",
                static_cast<unsigned long long>(counts.to_target.load()),
                static_cast<unsigned long long>(counts.to_target_dropped.load()),
                static_cast<unsigned long long>(counts.from_target.load()),
                static_cast<unsigned long long>(counts.from_target_dropped.load()),
                static_cast<double>(counts.bytes_to_target.load()) / seconds,
                static_cast<double>(counts.bytes_from_target.load()) / seconds);

    const std::vector<double> cost = rollback_cost(300);
    if (cost.empty()) {
        ++failures;
    } else {
        std::printf("net_soak: rollback of %u frames: median %.0f us, p99 %.0f us (300 runs)\n", max_prediction,
                    percentile(cost, 0.5), percentile(cost, 0.99));
    }
    std::printf("%s\n", failures == 0 ? "net_soak: passed" : "net_soak: FAILED");
    return failures == 0 ? 0 : 1;
}
