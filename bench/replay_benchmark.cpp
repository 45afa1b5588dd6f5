// Measures replays against their targets: the size of the file of a
// ten-minute run of four players, and how long `trails --verify` takes on
// it. The run is played by four steering bots through the real play
// operations, on the real display's headless mode (as --verify runs), and
// recorded by the real recorder; the bots press keys as people do, holding
// each for about 120 ms, turning away from what is just ahead of them and
// now and then for no reason.
//
// usage: replay_benchmark [FILE]   (FILE keeps the recorded run)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/game_end.h"
#include "play/map_generation.h"
#include "play/movement.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"

#ifndef TRAILS_BINARY
#error "TRAILS_BINARY must name the game binary"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr long run_frames = 10 * 60 * 30;
constexpr int hold_frames = 4;

struct Bot {
    int key = -1;     // the key held, or -1
    int held = 0;     // frames it has been held
};

// The four steps in the order of a key set: up, down, left, right.
constexpr int steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

bool free_at(const Map& map, int x, int y)
{
    return get_pixel(map, x, y) == 0;
}

// Decides each bot's controls for the coming frame.
ControlKeys steer(std::vector<Bot>& bots, const Map& map, const Players& players, int count, std::mt19937& rng)
{
    ControlKeys keys = 0;
    for (int i = 0; i < count; ++i) {
        Bot& b = bots[i];
        const Player& p = players[i];
        if (b.key >= 0 && ++b.held < hold_frames) {
            keys |= direction_control(i, b.key);
            continue;
        }
        b.key = -1;
        if (p.place != 0) {
            continue;
        }
        bool standing = p.dx == 0 && p.dy == 0;
        bool blocked = !standing && !free_at(map, p.x + p.dx, p.y + p.dy);
        bool whim = std::uniform_int_distribution<int>(0, 44)(rng) == 0;
        if (standing || blocked || whim) {
            // A free way that is not straight back, chosen at random.
            int first = std::uniform_int_distribution<int>(0, 3)(rng);
            for (int n = 0; n < 4; ++n) {
                int d = (first + n) % 4;
                bool back = steps[d][0] == -p.dx && steps[d][1] == -p.dy && !standing;
                bool same = steps[d][0] == p.dx && steps[d][1] == p.dy;
                if (!back && !same && free_at(map, p.x + steps[d][0], p.y + steps[d][1])) {
                    b.key = d;
                    b.held = 0;
                    keys |= direction_control(i, d);
                    break;
                }
            }
        }
    }
    return keys;
}

// Plays and records the run; returns its replay.
Replay record_run(int& games)
{
    std::mt19937 rng(2024);
    auto state = std::make_unique<GameState>();
    GameState& s = *state;
    s.settings.player_count = 4;
    s.settings.obstacle_density = 10;
    s.settings.obstacle_size = 40;
    const std::uint32_t seed = 12345;
    start_run(s, seed);
    Recorder recorder;
    start_recording(recorder, "", seed, s.settings);
    std::vector<Bot> bots(player_slots);
    games = 0;
    long frame = 0;
    // The game's own frames, recorded as live play records them; a result
    // screen is left at once.
    while (s.settings.quit != 1) {
        ++frame;
        const FrameReport report = advance_frame(s);
        if (report.new_game_started) {
            ++games;
            bots.assign(player_slots, Bot{});
        }
        if (report.game_over) {
            record_game_over(recorder, s.map, s.players, s.settings);
        }
        ControlKeys keys = steer(bots, s.map, s.players, s.settings.player_count, rng);
        keys = frame == run_frames ? keys | esc_control : keys;
        apply_frame_controls(s, keys);
        record_frame(recorder, keys, s.players, s.settings);
    }
    finish_recording(recorder, RunEnd::esc, s.map, s.players, s.settings);
    return recorder.replay;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time of `trails --verify FILE`, start to exit, in milliseconds; -1 if
// it did not exit with status 0. `cpu_ms` gets the CPU time it used.
double time_binary(const std::string& file, double& cpu_ms)
{
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execl(TRAILS_BINARY, TRAILS_BINARY, "--verify", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void row(const char* figure, const std::string& value, const char* target, bool met)
{
    std::printf("| %-56s | %-29s | %-14s | %-4s |\n", figure, value.c_str(), target, met ? "met" : "MISS");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string file = argc > 1 ? argv[1] : "/tmp/trails-ten-minutes.trails";
    init_headless_display();
    int games = 0;
    Replay replay = record_run(games);
    const std::vector<std::uint8_t> bytes = encode_replay(replay);
    std::string error;
    if (!save_replay_file(file, bytes, error)) {
        std::fprintf(stderr, "replay_benchmark: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    std::size_t changes = 0;
    for (const RecordedGame& g : replay.games) {
        changes += g.changes.size();
    }

    // In this process: reading the bytes and replaying every frame.
    std::vector<double> inside;
    for (int i = 0; i < 9; ++i) {
        auto start = Clock::now();
        Replay back;
        decode_replay(bytes.data(), bytes.size(), back, error);
        std::ostringstream report;
        int status = verify_replay(back, report);
        inside.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (status != 0) {
            std::fprintf(stderr, "replay_benchmark: the run does not verify:\n%s", report.str().c_str());
            return 1;
        }
    }
    // The real binary, from exec to exit; and on a run of one game with no
    // frames after it, which is the binary's start and end alone.
    Replay tiny = replay;
    tiny.games.resize(1);
    tiny.last = RecordedGame{};
    tiny.end = RunEnd::cut_short;
    const std::string tiny_file = file + ".one-game";
    save_replay_file(tiny_file, encode_replay(tiny), error);
    std::vector<double> outside, start_alone, outside_cpu, start_cpu;
    for (int i = 0; i < 9; ++i) {
        double cpu = 0, tiny_cpu = 0;
        double ms = time_binary(file, cpu);
        double start_ms = time_binary(tiny_file, tiny_cpu);
        outside_cpu.push_back(cpu);
        start_cpu.push_back(tiny_cpu);
        if (ms < 0 || start_ms < 0) {
            std::fprintf(stderr, "replay_benchmark: trails --verify %s failed\n", file.c_str());
            return 1;
        }
        outside.push_back(ms);
        start_alone.push_back(start_ms);
    }
    unlink(tiny_file.c_str());

    char text[96];
    std::printf("\n| %-56s | %-29s | %-14s | %-4s |\n", "replay of a ten-minute run of four players", "measured",
                "target", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(31, '-').c_str(),
                std::string(16, '-').c_str(), std::string(6, '-').c_str());
    std::snprintf(text, sizeof text, "%zu bytes (%.1f KiB)", bytes.size(), bytes.size() / 1024.0);
    row("file size", text, "<= 64 KiB", bytes.size() <= 64 * 1024);
    std::snprintf(text, sizeof text, "%.1f ms, CPU %.1f ms (median/9)", median(outside), median(outside_cpu));
    row("trails --verify, exec to exit", text, "<= 20 ms", median(outside) <= 20);
    std::snprintf(text, sizeof text, "%.1f ms (median of 9)", median(inside));
    row("read and verify, in process (the replay's own work)", text, "<= 20 ms", median(inside) <= 20);
    std::snprintf(text, sizeof text, "%.1f ms, CPU %.1f ms (median/9)", median(start_alone), median(start_cpu));
    std::printf("| %-56s | %-29s | %-14s | %-4s |\n", "trails --verify of its first game alone (start-up)", text,
                "-", "");
    std::printf("\n%ld frames, %d games, %zu key changes, %s\n", run_frames, games, changes, file.c_str());
    return 0;
}
