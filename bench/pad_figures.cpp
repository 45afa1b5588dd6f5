#include "pad_figures.h"

#include <X11/keysym.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "table.h"
#include "x_session.h"

#ifndef PAD_PRELOAD
#error "PAD_PRELOAD must name the pad test library"
#endif
#ifndef TRAILS_BINARY
#error "TRAILS_BINARY must name the game binary"
#endif

namespace {

bool map_shown(const Picture& p)
{
    return p.at(0, 0) == 3 && p.at(319, 239) == 3;
}

// The game (TRAILS_GAME_BINARY, or this build's) with the pad library
// preloaded; its script, log and times in a folder of their own.
class PadGame {
public:
    PadGame(const std::string& display, const std::string& answers, bool pads_fail = false)
    {
        char name[] = "/tmp/trails-bench-pads-XXXXXX";
        folder_ = mkdtemp(name);
        script_ = folder_ + "/script";
        log_ = folder_ + "/log";
        times_ = folder_ + "/times";
        std::ofstream(script_).flush();
        const char* other_build = std::getenv("TRAILS_GAME_BINARY");
        std::vector<std::string> args{"LD_PRELOAD=" PAD_PRELOAD, "TRAILS_PAD_SCRIPT=" + script_,
                                      "TRAILS_PAD_LOG=" + log_, "TRAILS_PAD_TIMES=" + times_};
        if (pads_fail) {
            args.push_back("TRAILS_PAD_INIT_FAILS=1");
        }
        args.push_back(other_build != nullptr ? other_build : TRAILS_BINARY);
        game = std::make_unique<GameRun>(display, answers, false, "/usr/bin/env", std::function<void()>{}, args);
    }
    ~PadGame()
    {
        game.reset();
        std::filesystem::remove_all(folder_);
    }

    // Appends a line; the game applies it at its next poll.
    void add(const std::string& line)
    {
        std::ofstream out(script_, std::ios::app);
        out << line << '\n';
    }

    // Plugs in a pad and returns once the game has polled twice since, so
    // that it steers from then on; false if the game never took it.
    bool plug_in()
    {
        add("attach Bench Pad");
        add("polls 2");
        add("# ready");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(log_);
            std::string line;
            while (std::getline(in, line)) {
                if (line == "# ready") {
                    return true;
                }
            }
            sleep_ms(10);
        }
        return false;
    }

    // When each line that starts with `prefix` and ends with `suffix` was
    // applied, in order: CLOCK_MONOTONIC seconds.
    std::vector<double> applied(const std::string& prefix, const std::string& suffix)
    {
        std::vector<double> at;
        std::ifstream in(times_);
        long long ns = 0;
        std::string text;
        while (in >> ns && std::getline(in >> std::ws, text)) {
            if (text.rfind(prefix, 0) == 0 && text.size() >= suffix.size() &&
                text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
                at.push_back(static_cast<double>(ns) * 1e-9);
            }
        }
        return at;
    }

    std::unique_ptr<GameRun> game;

private:
    std::string folder_, script_, log_, times_;
};

// A field of /proc/PID/status in kB, as MB.
double status_mb(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return 0;
}

// Resident kB of the mappings of files whose name holds `library`, as MB.
double library_rss_mb(pid_t pid, const std::string& library)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool inside = false;
    double kb = 0;
    while (std::getline(in, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            if (inside) {
                kb += std::stod(line.substr(4));
            }
        } else {
            // A mapping's heading: "start-end perms offset dev inode path".
            const std::string first = line.substr(0, line.find(' '));
            if (first.find('-') != std::string::npos && first.find(':') == std::string::npos) {
                inside = line.find(library) != std::string::npos;
            }
        }
    }
    return kb / 1024.0;
}

std::string dpad(unsigned long keysym)
{
    return keysym == XK_Up ? "dpup" : keysym == XK_Down ? "dpdown" : keysym == XK_Left ? "dpleft" : "dpright";
}

// Two players standing, with a pad plugged in and untouched, or with the
// pads' SDL_Init failing (SDL's library is still mapped, since the game links
// it, but its pad support never starts): the cost over 10 s, then VmRSS and
// the resident pages of SDL's library, in MB. False if the pad was not taken.
bool pad_game_cost(bool pads, ProcessCost& cost, double& rss_mb, double& sdl_mb)
{
    VirtualDisplay display(1024, 768);
    PadGame run(display.name(), "2\n0\n0\n", !pads);
    GameWindow window(display.name());
    window.wait_for(map_shown);
    if (pads && !run.plug_in()) {
        return false;
    }
    sleep_ms(500);
    cost = measure_process_cost(run.game->pid(), 10.0);
    rss_mb = status_mb(run.game->pid(), "VmRSS");
    sdl_mb = library_rss_mb(run.game->pid(), "libSDL2");
    window.press(XK_Escape);
    run.game->wait_exit(5000);
    return true;
}

}  // namespace

PadFigures measure_pads(int presses)
{
    PadFigures f;
    {
        // One player steered by the pad round the empty map, scale 2.
        VirtualDisplay display(1024, 768);
        PadGame run(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        window.wait_for(map_shown);
        if (!run.plug_in()) {
            f.error = "the game never took the pad in";
            return f;
        }
        Steer steer = [&](unsigned long keysym, bool down) {
            run.add("button 1 " + dpad(keysym) + (down ? " down" : " up"));
        };
        f.latency = measure_turn_latency(window, presses, std::random_device{}(), 0, steer);
        window.press(XK_Escape);
        run.game->wait_exit(5000);
        // Every press was measured, in order, so the n-th press applied is
        // the n-th figure's.
        std::vector<double> pressed = run.applied("button 1 ", " down");
        for (std::size_t i = 0; i < pressed.size() && i < f.latency.seen_at.size(); ++i) {
            f.from_applied_ms.push_back((f.latency.seen_at[i] - pressed[i]) * 1000.0);
        }
    }
    // Cost with a pad plugged in and untouched, two players standing; and
    // of the same game with the pads' SDL_Init failing, alternated with it
    // so that whatever else the machine does falls on both alike.
    for (int r = 0; r < 3; ++r) {
        for (bool pads : {true, false}) {
            double rss = 0, sdl = 0;
            ProcessCost c;
            if (!pad_game_cost(pads, c, rss, sdl)) {
                f.error = "the game never took the pad in";
                return f;
            }
            (pads ? f.idle : f.idle_without).push_back(c);
            if (r == 0) {
                (pads ? f.rss_pads_mb : f.rss_no_pads_mb) = rss;
                if (pads) {
                    f.sdl_library_mb = sdl;
                }
            }
        }
    }
    return f;
}

void print_pad_rows(const PadFigures& f)
{
    if (!f.error.empty()) {
        row("pads", f.error, "", false);
        return;
    }
    const std::string n = std::to_string(f.latency.ms.size());
    if (!f.latency.error.empty()) {
        row("pad to picture", "after " + n + " presses, " + f.latency.error, "", false);
    }
    const double middle = percentile(f.latency.ms, 50), p99 = percentile(f.latency.ms, 99);
    row(("pad to picture: median (" + n + " presses, scale 2)").c_str(),
        fmt("%.1f ms (from poll %.1f)", middle, percentile(f.from_applied_ms, 50)), "<= 18 ms", middle <= 18.0);
    row("pad to picture: p99", fmt("%.1f ms (from poll %.1f)", p99, percentile(f.from_applied_ms, 99)), "<= 35 ms",
        p99 <= 35.0);
    auto median = [](const std::vector<ProcessCost>& runs, double ProcessCost::*figure) {
        std::vector<double> v;
        for (const ProcessCost& c : runs) {
            v.push_back(c.*figure);
        }
        return percentile(v, 50);
    };
    const double c = median(f.idle, &ProcessCost::cpu_percent);
    const double w = median(f.idle, &ProcessCost::wakeups_per_second);
    row("whole process, playing with a pad idle: CPU",
        fmt("%.2f %% (without pads %.2f)", c, median(f.idle_without, &ProcessCost::cpu_percent)), "<= 1.0 %",
        c <= 1.0);
    row("whole process, playing with a pad idle: wake-ups",
        fmt("%.0f /s (without pads %.0f)", w, median(f.idle_without, &ProcessCost::wakeups_per_second)),
        "<= 150 /s", w <= 150.0);
    row("resident memory added by starting pad support",
        fmt("%.1f MB (%.1f vs %.1f)", f.rss_pads_mb - f.rss_no_pads_mb, f.rss_pads_mb, f.rss_no_pads_mb),
        "reported", true);
    row("resident pages of SDL's library, with pads", fmt("%.1f MB", f.sdl_library_mb), "reported", true);
}
