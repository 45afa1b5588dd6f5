// Machines of an online run, each in a thread (or, with --processes, a
// process) of its own with its own session and ENet transport, the joining
// machines through the delaying relay on 127.0.0.1 (they talk to the relay,
// the relay to the host): a computer player and reckless random players,
// played by rollback for a number of confirmed frames, game after game.
// Checks that every machine compared the others' checksums every 30
// confirmed frames without a mismatch, that all recorded the same run and
// that it verifies; prints the rollbacks and their depths, the stalls and
// the traffic.
//
// usage: net_soak FRAMES [FPS] [--machines N] [--processes] [--diverge-at FRAME]
//                 [--delay MS --jitter MS --loss PER_THOUSAND --seed N]
//   FRAMES  confirmed frames to play (default 900)
//   FPS     frames a second each machine plays at most (default 60; 0: as
//           fast as the stall rule lets it)
//   --machines N  2 to 4 machines: one player on each, two on the host of 2 or 3
//   --processes  the machines in processes of their own (this program
//           again, with --machine INDEX PORT and --out PREFIX, which writes
//           its recording and checksums to PREFIX.trails and PREFIX.sums)
//   --diverge-at FRAME  machine 1 changes a pixel of its confirmed game at
//           FRAME: every machine must end on the mismatch at the next
//           checksum (threads only)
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
#include <map>
#include <mutex>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "computer/computer_player.h"
#include "net/packets.h"
#include "net/rollback.h"
#include "net/session.h"
#include "platform/net_transport.h"
#include "relay.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* version = "soak-1";

struct Options {
    std::uint32_t frames = 900;
    int fps = 60;
    // Machines in the run, 2 to 4: two players on the host, one on each
    // other.
    int machines = 2;
    // Frame at which machine 1's game is made to differ (0: never).
    std::uint32_t diverge_at = 0;
    RelayConfig relay;
};

// When each machine played a frame whose controls differ from the frame
// before, and how long the others took to know them (threads only: one
// clock for all).
struct TurnLog {
    std::mutex lock;
    std::array<std::map<std::uint32_t, double>, max_machines> changed;
    std::vector<double> known_after_ms;
};

// What one machine saw.
struct MachineResult {
    std::string error;
    std::vector<FrameChecksum> sent;
    std::uint64_t compared = 0;
    std::uint32_t games = 0;
    std::uint32_t confirmed = 0;
    std::uint64_t frames_played = 0;
    std::uint64_t stalled_turns = 0;
    std::uint64_t held_for_clock = 0;
    std::uint64_t turns = 0;
    std::uint64_t rollbacks = 0;
    std::array<std::uint64_t, max_prediction + 2> depths{};
    std::vector<double> rollback_us;
    std::vector<std::uint8_t> recording;
    std::uint64_t bytes_sent = 0;
    double seconds = 0;
    // With a divergence made on purpose: the line the session ended with,
    // and how long after the divergence (seconds; negative: never).
    std::string end_line;
    double caught_after = -1;
};

// One machine: the session's lobby, then turns until every machine has
// confirmed the frames asked for. A machine is through once it has
// confirmed them and compared the others' checksums of them, and the host
// has every control of its own; joining machines then leave, and the host
// once they have gone. With `diverge_at`, machine 1 changes one pixel of
// its confirmed game at that frame, and every machine must end on the
// mismatch instead.
struct Machine {
    int index = 0;
    std::uint16_t port = 0;
    const Options* options = nullptr;
    MachineResult result;
    // Made, or set, once the host's port is open, when given.
    std::string ready_file;
    std::atomic<bool>* ready = nullptr;
    // The moment machine 1 made its game differ, and the confirmed frame
    // it did so at (threads only).
    std::atomic<double>* diverged_at = nullptr;
    std::atomic<std::uint32_t>* diverged_frame = nullptr;
    TurnLog* turns = nullptr;
};

double seconds_now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The players on machine `index` of `machines`: one on each, and a second
// on the host while there is room.
int players_on(int index, int machines)
{
    return index == 0 && machines < max_machines ? 2 : 1;
}

void play_machine(Machine& me)
{
    MachineResult& out = me.result;
    const Options& o = *me.options;
    const bool hosting = me.index == 0;
    auto session = std::make_unique<Session>();
    Session& s = *session;
    std::string error;
    const bool opened = hosting ? host_session(s, version, "127.0.0.1", me.port, players_on(0, o.machines), error)
                                : join_session(s, version, "127.0.0.1", me.port, players_on(me.index, o.machines), error);
    if (!opened) {
        out.error = error;
        return;
    }
    if (me.ready != nullptr) {
        me.ready->store(true);
    }
    if (!me.ready_file.empty()) {
        if (FILE* f = std::fopen(me.ready_file.c_str(), "w")) {
            std::fclose(f);
        }
    }
    Recorder recorder;
    s.recorder = &recorder;
    // Three minutes, and a tenth of a second more for every frame asked for.
    const auto deadline = Clock::now() + std::chrono::seconds(180 + o.frames / 10);
    const std::uint32_t seed = o.relay.seed * 7919u + 13u;
    // Seat 0 is a computer player; the others are reckless players that
    // turn at random now and then, so that games end often (a game ends
    // when one player is left).
    std::vector<ComputerPlayer> computers;
    ComputerSight sight;
    std::mt19937 reckless(seed + static_cast<unsigned>(me.index));
    auto local_controls = [&] {
        const Rollback& rb = *s.rollback;
        ControlKeys keys = computers_controls(computers, sight, rb.shown.map, rb.shown.players, rb.shown.settings, true);
        for (int slot = 0; slot < player_slots; ++slot) {
            const int d = std::uniform_int_distribution<int>(0, 99)(reckless);
            if ((session_seats(s, s.local) & (1u << slot)) && slot != 0 && d < 4) {
                keys |= direction_control(slot, d);
            }
        }
        return keys;
    };
    const auto began = Clock::now();
    auto next_frame = began;
    const auto period = o.fps > 0 ? std::chrono::microseconds(1000000 / o.fps) : std::chrono::microseconds(0);
    bool diverged = false;
    bool through = false;
    ControlKeys last_keys = 0;
    std::array<std::uint32_t, max_machines> known_up_to{};
    // Notes the frames of the others' controls this machine has just come to
    // know that changed them, and how long after they were played.
    auto note_known = [&] {
        if (me.turns == nullptr || s.rollback == nullptr) {
            return;
        }
        const Rollback& rb = *s.rollback;
        std::lock_guard<std::mutex> held(me.turns->lock);
        for (int m = 0; m < rb.machines; ++m) {
            if (m == s.local) {
                continue;
            }
            for (std::uint32_t f = std::max(known_up_to[m], rb.game_first_frame); f < rb.received[m]; ++f) {
                const auto it = me.turns->changed[m].find(f);
                if (it != me.turns->changed[m].end()) {
                    me.turns->known_after_ms.push_back((seconds_now() - it->second) * 1000.0);
                }
            }
            known_up_to[m] = std::max(known_up_to[m], rb.received[m]);
        }
    };
    auto describe = [&] {
        if (s.rollback == nullptr) {
            return std::string("no run started; ") + std::to_string(s.machines) + " machines in the lobby";
        }
        const Rollback& rb = *s.rollback;
        char state[300];
        std::snprintf(state, sizeof state,
                      "game %u, shown frame %u%s, confirmed %u%s; %s%s", rb.game, shown_frame(rb),
                      rb.shown.settings.new_game == 1 ? " (a game's end)" : "", confirmed_frame(rb),
                      rb.confirmed.settings.new_game == 1 ? " (a game's end)" : "",
                      stalled(rb) ? "stalled" : can_play(rb) ? "may play" : "held",
                      rb.next_game_wanted ? ", next game asked for" : "");
        std::string present;
        for (int m = 0; m < s.machines; ++m) {
            present += s.machine[m].present ? '+' : '-';
        }
        return std::string(state) + "; checksums compared " + std::to_string(s.checksums_compared) +
               ", machines in: " + present;
    };

    for (;;) {
        if (Clock::now() > deadline) {
            out.error = "the run did not end in time: " + describe();
            leave_session(s);
            return;
        }
        const SessionNews news = poll_session(s);
        note_known();
        if (news.report.frames_restepped > 0) {
            ++out.depths[std::min<std::uint32_t>(news.report.frames_restepped, max_prediction + 1)];
        }
        if (s.phase == Session::Phase::ended) {
            out.end_line = s.end_line;
            if (o.diverge_at > 0 && s.mismatch && me.diverged_at != nullptr) {
                out.caught_after = seconds_now() - me.diverged_at->load();
            } else if (o.diverge_at == 0 && !(through && !hosting)) {
                out.error = "the session ended: " + s.end_line;
            }
            break;
        }
        if (hosting && s.phase == Session::Phase::lobby && s.machines == o.machines) {
            GameSettings answers;
            answers.player_count = players_on(0, o.machines) + (o.machines - 1) * players_on(1, o.machines);
            answers.obstacle_density = 20;
            answers.obstacle_size = 30;
            start_session_run(s, answers, seed);
        }
        if (s.phase == Session::Phase::playing && computers.empty() && s.local == 0) {
            computers.push_back(make_computer_player(0, ComputerLevel::normal, seed));
        }
        // A turn of the game's loop each frame period; between turns the
        // network alone is looked at, every millisecond.
        const auto now = Clock::now();
        const bool turn = now >= next_frame;
        if (turn) {
            next_frame = std::max(next_frame + period, now - period);
        }
        if (s.phase == Session::Phase::playing && turn) {
            Rollback& rb = *s.rollback;
            ++out.turns;
            if (shown_frame(rb) < o.frames && session_may_play(s)) {
                const ControlKeys keys = local_controls() & rb.seat_controls[rb.local];
                const std::uint32_t frame = rb.received[rb.local];
                play_session_frame(s, keys);
                ++out.frames_played;
                if (keys != last_keys && me.turns != nullptr) {
                    std::lock_guard<std::mutex> held(me.turns->lock);
                    me.turns->changed[s.local][frame] = seconds_now();
                }
                last_keys = keys;
            }
            // Machines take turns to start the next game.
            if (rb.game_over_reported && !rb.next_game_wanted &&
                static_cast<int>(rb.game % static_cast<std::uint32_t>(o.machines)) == s.local &&
                confirmed_frame(rb) < o.frames) {
                ask_next_game(s);
            }
            // The divergence: one pixel of machine 1's confirmed game.
            if (o.diverge_at > 0 && s.local == 1 && !diverged && confirmed_frame(rb) >= o.diverge_at) {
                Map& map = rb.confirmed.map;
                map.pixels[0] = static_cast<std::uint8_t>(map.pixels[0] + 1);
                diverged = true;
                if (me.diverged_at != nullptr) {
                    me.diverged_frame->store(confirmed_frame(rb));
                    me.diverged_at->store(seconds_now());
                }
            }
        }
        if (s.rollback != nullptr) {
            const Rollback& rb = *s.rollback;
            for (const FrameChecksum& c : rb.checksums) {
                if (c.frame != 0 && (out.sent.empty() || c.frame > out.sent.back().frame)) {
                    out.sent.push_back(c);
                }
            }
            std::sort(out.sent.begin(), out.sent.end(),
                      [](const FrameChecksum& a, const FrameChecksum& b) { return a.frame < b.frame; });
        }
        if (turn) {
            send_session(s);
        }
        if (s.phase == Session::Phase::playing && o.diverge_at == 0) {
            const Rollback& rb = *s.rollback;
            const std::uint64_t wanted =
                (hosting ? static_cast<std::uint64_t>(o.machines - 1) : 1) * (o.frames / checksum_period);
            const bool has_all_mine =
                hosting || (s.machine[0].ack_game == rb.game && s.machine[0].ack_frames[s.local] >= rb.received[s.local]);
            through = confirmed_frame(rb) >= o.frames && s.checksums_compared >= wanted && has_all_mine;
            bool others_in = false;
            for (int m = 1; m < s.machines; ++m) {
                others_in = others_in || s.machine[m].present;
            }
            if (through && (!hosting || !others_in)) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Rollback* rb = s.rollback.get();
    out.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    out.compared = s.checksums_compared;
    out.stalled_turns = s.turns_stalled;
    out.held_for_clock = s.turns_held;
    out.bytes_sent = s.bytes_sent;
    // Leaves once what was sent has arrived: the connections' ends, in
    // later polls (ten seconds at most).
    leave_session(s);
    const auto leave_deadline = Clock::now() + std::chrono::seconds(10);
    while (!session_closed(s) && Clock::now() < leave_deadline) {
        poll_session(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close_session(s);
    if (rb == nullptr) {
        if (out.error.empty()) {
            out.error = "no run started";
        }
        return;
    }
    out.games = rb->game + 1;
    out.confirmed = confirmed_frame(*rb);
    out.rollbacks = rb->rollbacks;
    if (o.diverge_at > 0) {
        return;
    }
    finish_recording(recorder, RunEnd::cut_short, rb->confirmed.map, rb->confirmed.players, rb->confirmed.settings);
    out.recording = encode_replay(recorder.replay);
    std::ostringstream report;
    if (verify_replay(recorder.replay, report) != 0) {
        out.error = "the recording does not verify: " + report.str();
    }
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

void print_result(const std::string& name, const MachineResult& r)
{
    std::printf("net_soak: %s: %u confirmed frames, %u games in %.1f s; played %llu frames in %llu turns, stalled "
                "%llu turns (%.2f %%), held back %llu for the others' clocks; %llu rollbacks, by depth:",
                name.c_str(), r.confirmed, r.games, r.seconds, static_cast<unsigned long long>(r.frames_played),
                static_cast<unsigned long long>(r.turns), static_cast<unsigned long long>(r.stalled_turns),
                r.turns > 0 ? 100.0 * static_cast<double>(r.stalled_turns) / static_cast<double>(r.turns) : 0.0,
                static_cast<unsigned long long>(r.held_for_clock), static_cast<unsigned long long>(r.rollbacks));
    for (std::size_t d = 1; d < r.depths.size(); ++d) {
        std::printf(" %zu:%llu", d, static_cast<unsigned long long>(r.depths[d]));
    }
    std::printf("; checksums compared %llu; sent %.0f B/s\n", static_cast<unsigned long long>(r.compared),
                r.seconds > 0 ? static_cast<double>(r.bytes_sent) / r.seconds : 0.0);
}

// A machine's own checks: no error, no mismatch, and most checksums
// compared. Counts the failures.
int check_machine(const std::string& name, const MachineResult& r, const Options& o)
{
    if (!r.error.empty()) {
        std::fprintf(stderr, "net_soak: %s: %s\n", name.c_str(), r.error.c_str());
        return 1;
    }
    print_result(name, r);
    const std::uint64_t wanted = (name == "host" ? static_cast<std::uint64_t>(o.machines - 1) : 1) *
                                 (o.frames / checksum_period);
    if (r.compared < wanted) {
        std::fprintf(stderr, "net_soak: %s compared %llu checksums of %llu\n", name.c_str(),
                     static_cast<unsigned long long>(r.compared), static_cast<unsigned long long>(wanted));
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
    std::fprintf(f, "%u %.3f %llu\n", r.games, r.seconds, static_cast<unsigned long long>(r.compared));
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
    unsigned long long compared = 0;
    if (f == nullptr || std::fscanf(f, "%u %lf %llu", &r.games, &r.seconds, &compared) != 3) {
        if (f != nullptr) {
            std::fclose(f);
        }
        return false;
    }
    r.compared = compared;
    FrameChecksum c;
    while (std::fscanf(f, "%u %u %u", &c.frame, &c.map, &c.players) == 3) {
        r.sent.push_back(c);
    }
    std::fclose(f);
    return true;
}

std::string machine_name(int index)
{
    return index == 0 ? "host" : "machine " + std::to_string(index + 1);
}

// The divergence made on purpose: every machine ended on the mismatch, at
// the first checksum after it.
int check_divergence(const std::vector<Machine>& machines, std::uint32_t frame)
{
    int failures = 0;
    const std::uint32_t expected = (frame / checksum_period + 1) * checksum_period;
    const std::string wanted = "differ at frame " + std::to_string(expected);
    for (const Machine& m : machines) {
        const MachineResult& r = m.result;
        std::printf("net_soak: %s: \"%s\", %.3f s after the divergence at frame %u\n", machine_name(m.index).c_str(),
                    r.end_line.c_str(), r.caught_after, frame);
        if (!r.error.empty() || r.end_line.find(wanted) == std::string::npos || r.caught_after < 0) {
            std::fprintf(stderr, "net_soak: %s did not end on the mismatch at frame %u: %s%s\n",
                         machine_name(m.index).c_str(), expected, r.error.c_str(), r.end_line.c_str());
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    int positional = 0;
    int role = -1;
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
        } else if (a == "--machines") {
            o.machines = std::clamp(next(), 2, max_machines);
        } else if (a == "--diverge-at") {
            o.diverge_at = static_cast<std::uint32_t>(next());
        } else if (a == "--machine") {
            role = next();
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
    if (role >= 0) {
        Machine me;
        me.index = role;
        me.port = role_port;
        me.options = &o;
        me.ready_file = role == 0 ? out_prefix + ".ready" : "";
        play_machine(me);
        const int failures = check_machine(machine_name(role), me.result, o);
        if (!out_prefix.empty() && !save_result(out_prefix, me.result)) {
            std::fprintf(stderr, "net_soak: cannot write %s.*\n", out_prefix.c_str());
            return 1;
        }
        return failures == 0 ? 0 : 1;
    }

    const std::uint16_t host_port = free_udp_port();
    o.relay.listen_port = free_udp_port();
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
    std::vector<MachineResult> results(static_cast<std::size_t>(o.machines));
    if (processes) {
        // This program again, once as the host and once for each joining
        // machine through the relay; their records come back in files.
        char folder_template[] = "/tmp/net_soak.XXXXXX";
        const char* folder = mkdtemp(folder_template);
        if (folder == nullptr) {
            std::fprintf(stderr, "net_soak: no temporary folder\n");
            return 1;
        }
        const std::string self = "/proc/self/exe";
        auto prefix = [&](int m) { return std::string(folder) + "/machine" + std::to_string(m); };
        auto spawn = [&](int m, std::uint16_t port) {
            std::vector<std::string> args{argv[0], std::to_string(o.frames), std::to_string(o.fps), "--machine",
                                          std::to_string(m), std::to_string(port), "--out", prefix(m), "--seed",
                                          std::to_string(o.relay.seed), "--machines", std::to_string(o.machines)};
            // Made before the fork: the relay's thread runs meanwhile, and a
            // child of a threaded process may only exec (an allocation there
            // can wait for ever on a lock the relay held at the fork).
            std::vector<char*> c_args;
            for (std::string& a : args) {
                c_args.push_back(a.data());
            }
            c_args.push_back(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                execv(self.c_str(), c_args.data());
                _exit(127);
            }
            return pid;
        };
        std::vector<pid_t> pids{spawn(0, host_port)};
        // The joining machines once the host's port is open (or the host
        // has failed).
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (access((prefix(0) + ".ready").c_str(), F_OK) != 0 && Clock::now() < deadline &&
               waitpid(pids[0], nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int m = 1; m < o.machines; ++m) {
            pids.push_back(spawn(m, o.relay.listen_port));
        }
        for (int m = 0; m < o.machines; ++m) {
            int status = 0;
            const pid_t pid = pids[static_cast<std::size_t>(m)];
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "net_soak: the %s process failed\n", machine_name(m).c_str());
                ++failures;
            }
        }
        for (int m = 0; m < o.machines; ++m) {
            if (failures == 0 && !load_result(prefix(m), results[static_cast<std::size_t>(m)])) {
                std::fprintf(stderr, "net_soak: %s left no records\n", machine_name(m).c_str());
                ++failures;
            }
            std::remove((prefix(m) + ".trails").c_str());
            std::remove((prefix(m) + ".sums").c_str());
            std::remove((prefix(m) + ".ready").c_str());
        }
        rmdir(folder);
    } else {
        std::atomic<bool> host_ready{false};
        std::atomic<double> diverged_at{0};
        std::atomic<std::uint32_t> diverged_frame{0};
        TurnLog turns;
        std::vector<Machine> machines(static_cast<std::size_t>(o.machines));
        std::vector<std::thread> threads;
        for (int m = 0; m < o.machines; ++m) {
            Machine& me = machines[static_cast<std::size_t>(m)];
            me.index = m;
            me.port = m == 0 ? host_port : o.relay.listen_port;
            me.options = &o;
            me.ready = m == 0 ? &host_ready : nullptr;
            me.diverged_at = &diverged_at;
            me.diverged_frame = &diverged_frame;
            me.turns = &turns;
            threads.emplace_back([&me] { play_machine(me); });
            // The joining machines once the host's port is open.
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while (m == 0 && !host_ready.load() && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        for (std::thread& t : threads) {
            t.join();
        }
        if (o.diverge_at > 0) {
            stop_relay = true;
            relay_thread.join();
            failures += check_divergence(machines, diverged_frame.load());
            std::printf("%s\n", failures == 0 ? "net_soak: passed" : "net_soak: FAILED");
            return failures == 0 ? 0 : 1;
        }
        std::printf("net_soak: another machine's changed controls known here after: median %.1f ms, p99 %.1f ms "
                    "(%zu changes; the picture shows them at the turn's present, within a frame)\n",
                    percentile(turns.known_after_ms, 0.5), percentile(turns.known_after_ms, 0.99),
                    turns.known_after_ms.size());
        for (int m = 0; m < o.machines; ++m) {
            failures += check_machine(machine_name(m), machines[static_cast<std::size_t>(m)].result, o);
            results[static_cast<std::size_t>(m)] = std::move(machines[static_cast<std::size_t>(m)].result);
        }
    }
    stop_relay = true;
    relay_thread.join();
    if (failures == 0) {
        for (int m = 1; m < o.machines; ++m) {
            failures += compare_machines(results[0], results[static_cast<std::size_t>(m)]);
        }
    }
    const double seconds = std::max(results[0].seconds, 1e-3);
    std::printf("net_soak: relay passed %llu datagrams to the host (%llu dropped), %llu back (%llu dropped); "
                "UDP payload %.0f B/s to the host, %.0f B/s back, for %d joining machines\n",
                static_cast<unsigned long long>(counts.to_target.load()),
                static_cast<unsigned long long>(counts.to_target_dropped.load()),
                static_cast<unsigned long long>(counts.from_target.load()),
                static_cast<unsigned long long>(counts.from_target_dropped.load()),
                static_cast<double>(counts.bytes_to_target.load()) / seconds,
                static_cast<double>(counts.bytes_from_target.load()) / seconds, o.machines - 1);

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
