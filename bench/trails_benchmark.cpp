// Measures the game's speed and cost and prints each figure beside its
// target: frame rate, frame period jitter and CPU of the real binary in a
// real window on Xvfb (at scale 1 and 3), beside the library's own
// rest + vsync + blit loop; the latency from a key press to the picture that
// shows the turn, for the game and the library's loop in the same run; the
// whole process's CPU and wake-ups while playing and on a result screen, by
// thread too; start-up latency; and, with Google Benchmark, the game logic
// of one frame and map generation.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "allegro_fixture.h"
#include "play/game_settings.h"
#include "headless_display.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/frame_step.h"
#include "play/map_generation.h"
#include "play/movement.h"
#include "pad_figures.h"
#include "process_cost.h"
#include "sound_figures.h"
#include "table.h"
#include "turn_latency.h"
#include "relay.h"
#include "x_session.h"

#ifndef LIBRARY_LOOP_BINARY
#error "LIBRARY_LOOP_BINARY must name the comparison program"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU time of a process in seconds, from the scheduler's own nanosecond
// counts (the tick-based user and system times are too coarse for a process
// that uses a few percent of a core): its main thread, which runs the game,
// and the threads the library starts for input and timers.
struct CpuTime {
    double main = 0, library = 0;
    double total() const { return main + library; }
    CpuTime operator-(const CpuTime& o) const { return {main - o.main, library - o.library}; }
};

CpuTime cpu_time(pid_t pid)
{
    CpuTime t;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream f(task.path() / "schedstat");
        double ns = 0;
        if (f >> ns) {
            (task.path().filename() == std::to_string(pid) ? t.main : t.library) += ns * 1e-9;
        }
    }
    return t;
}

// A key held down or let go at a moment of a measurement.
struct KeyAction {
    double at;
    unsigned long keysym;
    bool down;
};

struct Pacing {
    double fps = 0;
    double p99_deviation_ms = 0;
    double cpu_percent = 0;
    double main_thread_percent = 0;
    int frames = 0;
};

// Counts the frames a window shows: every present damages the window, maybe
// in several pieces; damage within 12 ms of a frame's first belongs to that
// frame (both loops measured here wait at least 20 ms a frame).
// Runs the key actions on time, and measures from `start` to `end` seconds.
Pacing measure_window(GameWindow& window, pid_t pid, double start, double end, const std::vector<KeyAction>& keys)
{
    Display* dpy = window.display();
    int damage_event = 0, damage_error = 0;
    XDamageQueryExtension(dpy, &damage_event, &damage_error);
    Damage damage = XDamageCreate(dpy, window.window(), XDamageReportNonEmpty);
    XSync(dpy, False);

    std::vector<double> frames;
    CpuTime cpu_start;
    bool started = false;
    std::size_t next_key = 0;
    auto t0 = Clock::now();
    for (;;) {
        double now = seconds_since(t0);
        if (now >= end) {
            break;
        }
        if (!started && now >= start) {
            cpu_start = cpu_time(pid);
            started = true;
        }
        while (next_key < keys.size() && keys[next_key].at <= now) {
            if (keys[next_key].down) {
                window.key_down(keys[next_key].keysym);
            } else {
                window.key_up(keys[next_key].keysym);
            }
            ++next_key;
        }
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&pfd, 1, 1);
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == damage_event + XDamageNotify) {
                double t = seconds_since(t0);
                XDamageSubtract(dpy, damage, None, None);
                if (t >= start && (frames.empty() || t - frames.back() > 0.012)) {
                    frames.push_back(t);
                }
            }
        }
    }
    CpuTime cpu = cpu_time(pid) - cpu_start;
    XDamageDestroy(dpy, damage);
    XSync(dpy, False);

    Pacing p;
    p.frames = static_cast<int>(frames.size());
    if (frames.size() > 2) {
        p.fps = (frames.size() - 1) / (frames.back() - frames.front());
        std::vector<double> deviations;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            deviations.push_back(std::abs((frames[i] - frames[i - 1]) * 1000.0 - 1000.0 / 30.0));
        }
        std::sort(deviations.begin(), deviations.end());
        p.p99_deviation_ms = deviations[deviations.size() * 99 / 100];
    }
    p.cpu_percent = 100.0 * cpu.total() / (end - start);
    p.main_thread_percent = 100.0 * cpu.main / (end - start);
    return p;
}

bool map_shown(const Picture& p)
{
    return p.at(0, 0) == 3 && p.at(319, 239) == 3;
}

struct ScaleFigures {
    int scale = 0;
    Pacing game, library;
    double trail_fps = 0;
};

// Ten seconds of one player steered round the empty map: up, right, down.
ScaleFigures measure_scale(int desk_w, int desk_h)
{
    ScaleFigures f;
    VirtualDisplay display(desk_w, desk_h);
    {
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        f.scale = window.scale();
        window.wait_for(map_shown);
        std::vector<KeyAction> keys = {
            {0.0, XK_Up, true},    {0.12, XK_Up, false},   {3.0, XK_Right, true},
            {3.12, XK_Right, false}, {6.5, XK_Down, true}, {6.62, XK_Down, false},
        };
        auto t0 = Clock::now();
        Picture before = window.screenshot();
        f.game = measure_window(window, game.pid(), 0.5, 10.5, keys);
        Picture after = window.screenshot();
        f.trail_fps = (after.count(14) - before.count(14)) / seconds_since(t0);
        window.press(XK_Escape);
        game.wait_exit(5000);
    }
    {
        GameRun loop(display.name(), "", false, LIBRARY_LOOP_BINARY);
        GameWindow window(display.name(), 10000, "library loop");
        window.wait_for(map_shown);
        f.library = measure_window(window, loop.pid(), 0.5, 10.5, {});
        window.press(XK_Escape);
        loop.wait_exit(5000);
    }
    return f;
}

bool result_screen_shown(const Picture& p)
{
    return p.text_at(0, 0).rfind("Good work!", 0) == 0;
}

// --- Latency from a key press to the picture ----------------------------------

struct LatencyFigures {
    TurnLatency game, library;
    // Taps of 5 ms at random moments of the frame.
    TurnLatency game_taps, library_taps;
};

constexpr int tap_ms = 5;
constexpr int taps = 100;

// Both programs in one run on a 1024x768 desktop (scale 2), one after the other.
LatencyFigures measure_latency(int presses)
{
    LatencyFigures f;
    std::random_device seed;
    {
        VirtualDisplay display(1024, 768);
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        window.wait_for(map_shown);
        f.game = measure_turn_latency(window, presses, seed());
        window.press(XK_Escape);
        game.wait_exit(5000);
    }
    {
        VirtualDisplay display(1024, 768);
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        window.wait_for(map_shown);
        f.game_taps = measure_turn_latency(window, taps, seed(), tap_ms);
        window.press(XK_Escape);
        game.wait_exit(5000);
    }
    {
        VirtualDisplay display(1024, 768);
        GameRun loop(display.name(), "", false, LIBRARY_LOOP_BINARY);
        GameWindow window(display.name(), 10000, "library loop");
        window.wait_for(map_shown);
        f.library = measure_turn_latency(window, presses, seed());
        window.press(XK_Escape);
        loop.wait_exit(5000);
    }
    {
        VirtualDisplay display(1024, 768);
        GameRun loop(display.name(), "", false, LIBRARY_LOOP_BINARY);
        GameWindow window(display.name(), 10000, "library loop");
        window.wait_for(map_shown);
        f.library_taps = measure_turn_latency(window, taps, seed(), tap_ms);
        window.press(XK_Escape);
        loop.wait_exit(5000);
    }
    return f;
}

// --- The whole process's cost -------------------------------------------------

constexpr double cost_seconds = 10.0;

// A two-player game whose players stand, 1024x768 desktop.
ProcessCost game_playing_cost()
{
    VirtualDisplay display(1024, 768);
    GameRun game(display.name(), "2\n0\n0\n");
    GameWindow window(display.name());
    window.wait_for(map_shown);
    sleep_ms(500);
    ProcessCost c = measure_process_cost(game.pid(), cost_seconds);
    window.press(XK_Escape);
    game.wait_exit(5000);
    return c;
}

// A one-player game run into the top border, then its result screen waiting.
ProcessCost game_result_cost()
{
    VirtualDisplay display(1024, 768);
    GameRun game(display.name(), "1\n0\n0\n");
    GameWindow window(display.name());
    window.wait_for(map_shown);
    window.press(XK_Up);
    window.wait_for(result_screen_shown, 10000);
    sleep_ms(500);
    ProcessCost c = measure_process_cost(game.pid(), cost_seconds);
    window.press(XK_Escape);
    game.wait_exit(5000);
    return c;
}

// Four players, the last three hard computers: player 1 runs up into the
// border (the computers start with its key), and the three play on.
ProcessCost game_computers_cost()
{
    VirtualDisplay display(1024, 768);
    GameRun game(display.name(), "", false, "", {},
                 {"--players", "4", "--computers", "3", "--level", "hard", "--obstacles", "10", "--size", "40"});
    GameWindow window(display.name());
    window.wait_for(map_shown);
    window.press(XK_Up);
    sleep_ms(500);
    ProcessCost c = measure_process_cost(game.pid(), cost_seconds);
    window.press(XK_Escape);
    game.wait_exit(5000);
    return c;
}

// The library's loop with its point standing.
ProcessCost library_loop_cost()
{
    VirtualDisplay display(1024, 768);
    GameRun loop(display.name(), "", false, LIBRARY_LOOP_BINARY);
    GameWindow window(display.name(), 10000, "library loop");
    window.wait_for(map_shown);
    sleep_ms(500);
    ProcessCost c = measure_process_cost(loop.pid(), cost_seconds);
    window.press(XK_Escape);
    loop.wait_exit(5000);
    return c;
}

// The run with the median CPU share of several, and the median of their
// wake-up rates.
struct CostFigures {
    std::vector<ProcessCost> runs;

    double median_cpu() const
    {
        std::vector<double> v;
        for (const auto& r : runs) {
            v.push_back(r.cpu_percent);
        }
        return percentile(v, 50);
    }
    double median_wakeups() const
    {
        std::vector<double> v;
        for (const auto& r : runs) {
            v.push_back(r.wakeups_per_second);
        }
        return percentile(v, 50);
    }
    // By thread: the median of each thread's figures over the runs.
    std::map<std::string, ThreadCost> threads() const
    {
        std::map<std::string, std::vector<ThreadCost>> all;
        for (const auto& r : runs) {
            for (const auto& [name, t] : r.threads) {
                all[name].push_back(t);
            }
        }
        std::map<std::string, ThreadCost> out;
        for (const auto& [name, ts] : all) {
            std::vector<double> cpu, wake;
            for (const auto& t : ts) {
                cpu.push_back(t.cpu_percent);
                wake.push_back(t.wakeups_per_second);
            }
            out[name] = {percentile(cpu, 50), percentile(wake, 50)};
        }
        return out;
    }
};

// --- Sound through a real server ---------------------------------------------

struct SoundFigures {
    std::string error;
    std::vector<double> disk_onsets_ms, server_onsets_ms;
    std::string disk_error, server_error;
    // Through the server, three runs of `crashes`, each on its own: their
    // median and maximum, and the load average at each one's start.
    struct ServerRun {
        double median_ms = 0, max_ms = 0, load = 0;
    };
    std::vector<ServerRun> server_runs;
    CostFigures silent, sounding;
    int silent_threads = 0, sounding_threads = 0;
    std::vector<double> silent_p99_ms, sounding_p99_ms;
};

// Frame pacing through the server, sound on, over 10 s of one player steered
// round the empty map (up, right, down; a standing player's picture does not
// change, so it would show no frames): with nothing sounding (the player does
// not crash in the time), or with M also pressed twice a second (off, then on
// with its tick), so that a tick sounds every second and the device opens for each.
Pacing sound_pacing(bool sounding)
{
    VirtualDisplay display(1024, 768);
    GameRun game(display.name(), "1\n0\n0\n");
    GameWindow window(display.name());
    window.wait_for(map_shown);
    std::vector<KeyAction> keys = {
        {0.0, XK_Up, true},      {0.12, XK_Up, false},  {3.0, XK_Right, true},
        {3.12, XK_Right, false}, {6.5, XK_Down, true}, {6.62, XK_Down, false},
    };
    for (double t = 0.25; sounding && t < 10.5; t += 0.5) {
        keys.push_back({t, XK_m, true});
        keys.push_back({t + 0.05, XK_m, false});
    }
    std::sort(keys.begin(), keys.end(), [](const KeyAction& a, const KeyAction& b) { return a.at < b.at; });
    Pacing p = measure_window(window, game.pid(), 0.5, 10.5, keys);
    window.press(XK_Escape);
    game.wait_exit(5000);
    return p;
}

constexpr int crashes = 8;

// The machine's load average over the last minute, as /proc/loadavg has it.
double load_average()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

// Crash onsets through the disk driver, then everything through a PulseAudio
// server started for the purpose: onsets, cost and pacing, three runs of
// each, alternated.
SoundFigures measure_sound()
{
    SoundFigures f;
    f.disk_onsets_ms = crash_onsets(SoundPath::disk, crashes, f.disk_error);
    PulseServer server;
    if (!server.error().empty()) {
        f.error = server.error();
        return f;
    }
    auto print_onsets = [](const char* what, const std::vector<double>& onsets) {
        std::fprintf(stderr, "crash picture to sound, %s, each crash in turn (ms):", what);
        for (double ms : onsets) {
            std::fprintf(stderr, " %.1f", ms);
        }
        std::fprintf(stderr, "\n");
    };
    print_onsets("disk", f.disk_onsets_ms);
    // The server's figure is the one a player hears, and a single run of
    // eight crashes can meet or miss by one slow opening: three runs.
    for (int run = 0; run < 3 && f.server_error.empty(); ++run) {
        SoundFigures::ServerRun r;
        r.load = load_average();
        std::vector<double> onsets = crash_onsets(SoundPath::server, crashes, f.server_error);
        if (onsets.empty()) {
            break;
        }
        r.median_ms = percentile(onsets, 50);
        r.max_ms = percentile(onsets, 100);
        f.server_runs.push_back(r);
        f.server_onsets_ms.insert(f.server_onsets_ms.end(), onsets.begin(), onsets.end());
        std::fprintf(stderr, "(run %d, load average %.2f at its start) ", run + 1, r.load);
        print_onsets("server", onsets);
    }
    for (int run = 0; run < 3; ++run) {
        int threads = 0;
        f.silent.runs.push_back(sound_cost(false, threads));
        f.silent_threads = std::max(f.silent_threads, threads);
        f.sounding.runs.push_back(sound_cost(true, threads));
        f.sounding_threads = std::max(f.sounding_threads, threads);
        f.silent_p99_ms.push_back(sound_pacing(false).p99_deviation_ms);
        f.sounding_p99_ms.push_back(sound_pacing(true).p99_deviation_ms);
    }
    return f;
}

// From the moment the last answer is given to the first picture on screen.
double startup_ms()
{
    VirtualDisplay display(400, 300);
    GameRun game(display.name(), "1\n0\n", true);
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (game.output().find("What obstacle size?") == std::string::npos && Clock::now() < deadline) {
        sleep_ms(1);
    }
    sleep_ms(100);  // the program is now waiting for the answer
    auto t0 = Clock::now();
    game.send("0\n");
    game.end_input();
    GameWindow window(display.name());
    // The first screenshot that shows the map: the frame is on the screen.
    while (!map_shown(window.screenshot()) && seconds_since(t0) < 10) {
        sleep_ms(1);
    }
    double ms = seconds_since(t0) * 1000.0;
    window.press(XK_Escape);
    game.wait_exit(5000);
    return ms;
}

// From the process start (`trails --menu`) to the first picture of the
// start screen on screen; the median of five starts.
double menu_startup_ms()
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        VirtualDisplay display(400, 300);
        auto t0 = Clock::now();
        GameRun game(display.name(), "", false, "", {}, {"--menu"});
        GameWindow window(display.name());
        while (window.screenshot().text_at(8, 8, 6) != "TRAILS" && seconds_since(t0) < 10) {
            sleep_ms(1);
        }
        times.push_back(seconds_since(t0) * 1000.0);
        window.press(XK_Escape);
        game.wait_exit(5000);
    }
    return percentile(times, 50);
}

// --- Game logic without a display -------------------------------------------

// One frame of play for four moving players: move, draw, end-of-game check.
// The players run across an empty map and are put back before they reach
// the border, outside the timed part.
void frame_logic(benchmark::State& state)
{
    Map map;
    GameSettings settings;
    settings.player_count = 4;
    settings.obstacle_density = 0;
    Players players{};
    auto restart = [&] {
        clear_map(map);
        create_map(map, settings);
        create_players(players, settings);
        for (int i = 0; i < 4; ++i) {
            players[i].x = 2;
            players[i].y = 20 + 60 * i;
            players[i].dx = 1;
        }
    };
    restart();
    int frames = 0;
    for (auto _ : state) {
        move_players(map, players, settings);
        draw_players(map, players, settings);
        check_game_end(players, settings);
        if (++frames == 300) {
            state.PauseTiming();
            restart();
            frames = 0;
            state.ResumeTiming();
        }
    }
    if (players[0].place != 0) {
        state.SkipWithError("a player crashed");
    }
}

// A four-player game 60 frames in, every player moving, on the usual map:
// what online play saves every frame and goes back to on a late control.
std::unique_ptr<GameState> game_under_way()
{
    auto game = std::make_unique<GameState>();
    game->settings.player_count = 4;
    game->settings.obstacle_density = 10;
    game->settings.obstacle_size = 40;
    start_run(*game, 2024);
    // Player 1 up, 2 down, 3 left, 4 right, from the first frame on.
    const ControlKeys going = direction_control(0, 0) | direction_control(1, 1) | direction_control(2, 2) |
                              direction_control(3, 3);
    advance_frame(*game);
    for (int frame = 1; frame < 60; ++frame) {
        play_frame(*game, going);
    }
    return game;
}

void snapshot_and_restore(benchmark::State& state)
{
    auto game = game_under_way();
    auto saved = std::make_unique<GameState>();
    for (auto _ : state) {
        *saved = *game;
        benchmark::ClobberMemory();
        *game = *saved;
        benchmark::ClobberMemory();
    }
}

void restore_and_step_8_frames(benchmark::State& state)
{
    auto saved = game_under_way();
    auto game = std::make_unique<GameState>();
    // The corrected controls: player 4 turned up instead of going on.
    const ControlKeys corrected = direction_control(0, 0) | direction_control(1, 1) | direction_control(2, 2) |
                                  direction_control(3, 0);
    for (auto _ : state) {
        *game = *saved;
        for (int frame = 0; frame < 8; ++frame) {
            play_frame(*game, corrected);
        }
        benchmark::DoNotOptimize(game->players[3].y);
    }
    if (game->players[3].place != 0) {
        state.SkipWithError("player 4 crashed");
    }
}

void map_generation(benchmark::State& state)
{
    Map map;
    GameSettings settings;
    settings.obstacle_density = 100;
    settings.obstacle_size = 100;
    for (auto _ : state) {
        create_map(map, settings);
        benchmark::DoNotOptimize(map.pixels[0]);
    }
}

// Keeps the mean time per iteration of each benchmark.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            results.push_back({r.benchmark_name(), seconds * 1e9});
        }
    }
    std::vector<std::pair<std::string, double>> results;  // name, ns per iteration
};

}  // namespace

// The rows of key-to-picture latency and of quick taps.
void print_latency_rows(const LatencyFigures& latency)
{
    for (auto [who, l] : {std::pair{"game", &latency.game}, std::pair{"library loop", &latency.library}}) {
        bool game = l == &latency.game;
        std::string label = std::string("key to picture, ") + who;
        if (!l->error.empty()) {
            row(label.c_str(), l->error, "", false);
            continue;
        }
        double median = percentile(l->ms, 50), p99 = percentile(l->ms, 99), max = percentile(l->ms, 100);
        if (game) {
            row((label + ": median (" + std::to_string(l->ms.size()) + " presses, scale 2)").c_str(),
                fmt("%.1f ms", median), "<= 18 ms", median <= 18.0);
            row((label + ": p99").c_str(), fmt("%.1f ms", p99), "<= 35 ms", p99 <= 35.0);
            row((label + ": max").c_str(), fmt("%.1f ms", max), "<= 37 ms", max <= 37.0);
            row((label + ": frame rate").c_str(), fmt("%.2f", l->fps), "30.0 +- 0.3",
                std::abs(l->fps - 30.0) <= 0.3);
        } else {
            row((label + ": median, p99, max").c_str(), fmt("%.1f, %.1f, %.1f ms", median, p99, max),
                "for comparison", true);
            row((label + ": frame rate").c_str(), fmt("%.2f", l->fps), "for comparison", true);
        }
    }
    for (auto [who, l] : {std::pair{"game", &latency.game_taps}, std::pair{"library loop", &latency.library_taps}}) {
        const bool game = l == &latency.game_taps;
        const std::string label = std::string("5 ms taps that steer, ") + who;
        const int tried = static_cast<int>(l->ms.size()) + l->taps_lost;
        const int steered = static_cast<int>(l->ms.size());
        std::string value = fmt("%.0f of %.0f", steered, tried);
        if (!l->error.empty()) {
            value += ", then " + l->error;
        }
        row(label.c_str(), value, game ? "100 of 100" : "for comparison", !game || (steered == taps && tried == taps));
    }
}

// The row of the whole process with three hard computers playing on alone,
// at their eight-fold speed once player 1 is out.
void print_computers_row(const CostFigures& computers)
{
    row("whole process, three hard computers playing: CPU",
        fmt("%.2f %% (%.0f wake-ups /s)", computers.median_cpu(), computers.median_wakeups()), "<= 5.0 %",
        computers.median_cpu() <= 5.0);
}

// The rows of sound: onsets, and cost and pacing through the server.

void print_sound_rows(const SoundFigures& f)
{
    for (auto [what, onsets, error] : {std::tuple{"disk driver", &f.disk_onsets_ms, &f.disk_error},
                                       std::tuple{"server, parec", &f.server_onsets_ms, &f.server_error}}) {
        std::string label = std::string("crash picture to sound, ") + what + ": median, max (" +
                            std::to_string(onsets->size()) + ")";
        if (!error->empty()) {
            row(label.c_str(), *error, "<= 30 ms max", false);
            continue;
        }
        if (onsets->empty()) {
            continue;  // the server did not start: said below
        }
        // Through the server, the median too: the smaller buffer is chosen for it.
        const bool server = onsets == &f.server_onsets_ms;
        const double median = percentile(*onsets, 50), max = percentile(*onsets, 100);
        std::string value = fmt("%.1f, %.1f ms", median, max);
        if (server) {
            // Each run's own median and maximum, with the load it ran at.
            value += " (";
            for (std::size_t i = 0; i < f.server_runs.size(); ++i) {
                const SoundFigures::ServerRun& r = f.server_runs[i];
                value += (i > 0 ? "; " : "") + fmt("%.1f/%.1f at load %.2f", r.median_ms, r.max_ms, r.load);
            }
            value += ")";
        }
        row(label.c_str(), value, server ? "<= 15, 30 ms" : "<= 30 ms max",
            max <= 30.0 && (!server || median <= 15.0));
    }
    if (!f.error.empty()) {
        row("sound through a PulseAudio server", f.error, "", false);
        return;
    }
    for (auto [what, c, threads] : {std::tuple{"sound on, silent", &f.silent, f.silent_threads},
                                    std::tuple{"a tick a second", &f.sounding, f.sounding_threads}}) {
        const bool silent = c == &f.silent;
        std::string label = std::string("whole process, ") + what + ", server: CPU";
        row(label.c_str(), fmt("%.2f %% (%.0f threads)", c->median_cpu(), threads), silent ? "<= 1.0 %" : "<= 2.5 %",
            c->median_cpu() <= (silent ? 1.0 : 2.5));
        label = std::string("whole process, ") + what + ", server: wake-ups";
        row(label.c_str(), fmt("%.0f /s", c->median_wakeups()), silent ? "<= 150 /s" : "reported",
            !silent || c->median_wakeups() <= 150.0);
    }
    const double quiet = percentile(f.silent_p99_ms, 50), playing = percentile(f.sounding_p99_ms, 50);
    row("frame period p99 deviation, 1 player, ticks vs none", fmt("%.2f vs %.2f ms", playing, quiet),
        "within 2 ms", playing - quiet <= 2.0);
}

// Online: the host's own player steered in the real game, with a second
// machine joined through the relay (50 +- 10 ms each way, 2 % lost): the
// host's first player stands at a third of the map's width, the joining
// machine's player at two thirds, standing still; the route keeps left of
// it.
TurnLatency measure_online_latency(int presses)
{
    const std::uint16_t host_port = free_udp_port();
    const std::uint16_t relay_port = free_udp_port();
    GameRun relay("", "", false, TRAILS_RELAY_BINARY, {},
                  {std::to_string(relay_port), std::to_string(host_port), "50", "10", "20", "9"});
    VirtualDisplay host_display(1024, 768);
    VirtualDisplay join_display(1024, 768);
    GameRun host(host_display.name(), "", false, "", {}, {"--host", "--port", std::to_string(host_port), "--obstacles", "0", "--mute"});
    GameWindow host_window(host_display.name());
    GameRun join(join_display.name(), "", false, "", {},
                 {"--join", "127.0.0.1:" + std::to_string(relay_port), "--mute"});
    GameWindow join_window(join_display.name());
    // The host's lobby lists the second machine.
    auto joined = [](const Picture& p) {
        for (int y = 8; y + 8 <= p.h; y += 12) {
            if (p.text_at(8, y).rfind("machine 2", 0) == 0) {
                return true;
            }
        }
        return false;
    };
    if (!joined(host_window.wait_for(joined, 15000))) {
        TurnLatency t;
        t.error = "the second machine never showed in the host's lobby";
        return t;
    }
    host_window.press(XK_Return);
    host_window.wait_for(map_shown);
    std::random_device seed;
    const TurnLatency t = measure_turn_latency(host_window, presses, seed(), 0, {}, LatencyField{106, 120, 19, 190});
    join_window.press(XK_Escape);
    host_window.press(XK_Escape);
    return t;
}

void print_online_rows(const TurnLatency& t)
{
    const std::string label = "own key to picture, online host, relay at 100 ms round trip";
    if (!t.error.empty()) {
        row(label.c_str(), t.error, "", false);
        return;
    }
    const double median = percentile(t.ms, 50), p99 = percentile(t.ms, 99);
    row((label + ": median, p99 (" + std::to_string(t.ms.size()) + " presses)").c_str(),
        fmt("%.1f, %.1f ms", median, p99), "<= 18, 35 ms", median <= 18.0 && p99 <= 35.0);
    row((label + ": frame rate").c_str(), fmt("%.2f", t.fps), "30.0 +- 0.3", std::abs(t.fps - 30.0) <= 0.3);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    start_allegro_headless();
    // TRAILS_BENCH_ONLY=latency, pads, sound, computers or online: only that
    // part's rows, to compare builds quickly (TRAILS_GAME_BINARY names another
    // build of the game) or to repeat one part.
    const char* only_part = std::getenv("TRAILS_BENCH_ONLY");
    const std::string only = only_part != nullptr ? only_part : "";
    if (only == "latency") {
        LatencyFigures latency = measure_latency(220);
        print_latency_rows(latency);
        return 0;
    }
    if (only == "pads") {
        print_pad_rows(measure_pads(220));
        return 0;
    }
    if (only == "sound") {
        print_sound_rows(measure_sound());
        return 0;
    }
    if (only == "computers") {
        CostFigures computers;
        for (int run = 0; run < 3; ++run) {
            computers.runs.push_back(game_computers_cost());
            std::fprintf(stderr, "  run %d: %.2f %%\n", run + 1, computers.runs.back().cpu_percent);
        }
        print_computers_row(computers);
        return 0;
    }
    if (only == "online") {
        print_online_rows(measure_online_latency(220));
        return 0;
    }
    benchmark::RegisterBenchmark("frame_logic_4_players", frame_logic);
    benchmark::RegisterBenchmark("create_map_density_100_size_100", map_generation)->Unit(benchmark::kMicrosecond);
    // Three runs each; the median is kept.
    benchmark::RegisterBenchmark("snapshot_and_restore", snapshot_and_restore)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("restore_and_step_8_frames", restore_and_step_8_frames)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // A benchmark's figure by name; with repetitions the library names its
    // median "NAME/repeats:3_median".
    auto result = [&collector](const std::string& name, const std::string& aggregate = "") {
        for (const auto& [n, ns] : collector.results) {
            const bool named = n.rfind(name, 0) == 0 && (n.size() == name.size() || n[name.size()] == '/');
            const bool of_aggregate =
                n.size() > aggregate.size() &&
                n.compare(n.size() - aggregate.size() - 1, std::string::npos, "_" + aggregate) == 0;
            if (named && (aggregate.empty() || of_aggregate)) {
                return ns;
            }
        }
        return -1.0;
    };
    double frame_ns = result("frame_logic_4_players");
    double map_ns = result("create_map_density_100_size_100");
    double snapshot_ns = result("snapshot_and_restore", "median");
    double rollback_ns = result("restore_and_step_8_frames", "median");
    // The game logic's rows alone: TRAILS_BENCH_ONLY=logic.
    auto print_logic_rows = [&] {
        row("game logic per frame, 4 players moving", fmt("%.1f ns", frame_ns), "<= 1 us", frame_ns <= 1000.0);
        row("create_map at density 100, size 100", fmt("%.1f us", map_ns / 1000.0), "<= 0.5 ms",
            map_ns <= 500000.0);
        row("a snapshot of the game plus its restore, median of 3", fmt("%.2f us", snapshot_ns / 1000.0),
            "<= 20 us", snapshot_ns >= 0 && snapshot_ns <= 20000.0);
        row("restore and step 8 frames of 4 players, median of 3", fmt("%.1f us", rollback_ns / 1000.0),
            "<= 1 ms", rollback_ns >= 0 && rollback_ns <= 1000000.0);
    };
    if (only == "logic") {
        print_logic_rows();
        return 0;
    }

    std::fprintf(stderr, "measuring in real windows, about ten minutes...\n");
    ScaleFigures s1 = measure_scale(400, 300);
    ScaleFigures s3 = measure_scale(1280, 1024);
    constexpr int presses = 220;
    LatencyFigures latency = measure_latency(presses);
    // Three runs of each, alternated, so that whatever else the machine does
    // falls on all of them alike.
    CostFigures playing, result_screen, library, computers;
    for (int run = 0; run < 3; ++run) {
        playing.runs.push_back(game_playing_cost());
        computers.runs.push_back(game_computers_cost());
        library.runs.push_back(library_loop_cost());
        result_screen.runs.push_back(game_result_cost());
        library.runs.push_back(library_loop_cost());
    }
    double start_ms = startup_ms();
    double menu_start_ms = menu_startup_ms();
    PadFigures pads = measure_pads(presses);
    SoundFigures sound = measure_sound();

    std::printf("\n| %-56s | %-29s | %-14s | %-4s |\n", "figure", "measured", "target", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(31, '-').c_str(),
                std::string(16, '-').c_str(), std::string(6, '-').c_str());
    for (const ScaleFigures* s : {&s1, &s3}) {
        std::string at = " (scale " + std::to_string(s->scale) + ")";
        row(("frames per second over 10 s of play" + at).c_str(),
            fmt("%.2f (trail: %.2f)", s->game.fps, s->trail_fps), "30.0 +- 0.3",
            std::abs(s->game.fps - 30.0) <= 0.3);
        row(("frame period, p99 deviation from 33.33 ms" + at).c_str(), fmt("%.2f ms", s->game.p99_deviation_ms),
            "<= 2 ms", s->game.p99_deviation_ms <= 2.0);
        double cpu_target = s->scale == 1 ? 2.5 : 3.5;
        row(("CPU of one core while playing" + at).c_str(),
            fmt("%.2f %% (game thread %.2f)", s->game.cpu_percent, s->game.main_thread_percent),
            s->scale == 1 ? "<= 2.5 %" : "<= 3.5 %", s->game.cpu_percent <= cpu_target);
        row(("library rest(20)+vsync+blit loop" + at).c_str(),
            fmt("%.2f fps, %.2f %% (%.2f)", s->library.fps, s->library.cpu_percent, s->library.main_thread_percent),
            "for comparison", true);
        row(("ours / library: frame rate, CPU" + at).c_str(),
            fmt("%.2f, %.2f", s->game.fps / s->library.fps, s->game.cpu_percent / s->library.cpu_percent),
            "CPU ratio < 1", s->game.cpu_percent < s->library.cpu_percent);
    }
    print_latency_rows(latency);
    double limit_median = 1000.0 / 60.0;
    row("the limit of reading keys once a frame: median, max", fmt("%.1f, %.1f ms", limit_median, 2 * limit_median),
        "for comparison", true);
    for (auto [what, c] : {std::pair{"playing (2 players standing)", &playing},
                           std::pair{"a result screen waiting", &result_screen}}) {
        std::string label = std::string("whole process, ") + what + ": CPU";
        row(label.c_str(), fmt("%.2f %% (library loop %.2f)", c->median_cpu(), library.median_cpu()), "<= 1.0 %",
            c->median_cpu() <= 1.0);
        label = std::string("whole process, ") + what + ": wake-ups";
        row(label.c_str(), fmt("%.0f /s (library loop %.0f)", c->median_wakeups(), library.median_wakeups()),
            "<= 150 /s", c->median_wakeups() <= 150.0);
    }
    print_computers_row(computers);
    print_pad_rows(pads);
    print_sound_rows(sound);
    print_logic_rows();
    row("from the last answer to the first frame presented", fmt("%.0f ms", start_ms), "<= 150 ms",
        start_ms <= 150.0);
    row("from the process start to the start screen shown", fmt("%.0f ms", menu_start_ms), "<= 150 ms",
        menu_start_ms <= 150.0);

    // By thread: "main" runs the game; the others are the library's, in the
    // order it starts them: its background (X input) thread, then its timer
    // thread. The game stops the first once its window is open.
    std::printf("\nBy thread, median of three 10 s runs (1024x768 desktop); threads numbered in the order the\n"
                "library starts them: background (X input) thread, then timer thread; the game stops the first:\n\n");
    std::printf("| %-32s | %-14s | %-16s | %-8s |\n", "program", "thread", "wake-ups a second", "CPU");
    std::printf("|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(16, '-').c_str(),
                std::string(18, '-').c_str(), std::string(10, '-').c_str());
    for (auto [what, c] : {std::pair{"game, playing", &playing}, std::pair{"game, result screen", &result_screen},
                           std::pair{"library loop", &library}}) {
        for (const auto& [name, t] : c->threads()) {
            std::printf("| %-32s | %-14s | %17.0f | %6.2f %% |\n", what, name.c_str(), t.wakeups_per_second,
                        t.cpu_percent);
        }
    }
    return 0;
}
