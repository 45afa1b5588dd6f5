#include "app/game_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "app/play_screen.h"
#include "computer/computer_player.h"
#include "platform/display.h"
#include "play/controls.h"
#include "play/map_generation.h"
#include "play/player.h"
#include "replay/recorder.h"
#include "replay/run_files.h"
#include "sound/sound.h"

namespace {

// Start-up progress goes to the console as it happens, after the dialogue.
void progress(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// Where the run is recorded: --record FILE, or a file of its own in the
// user's state folder. Paths come only from the command line and the
// environment. `problem` is why recording cannot work, kept for the one
// warning at the run's end.
RunFiles run_files(const CommandLine& command, std::time_t start, std::string& problem)
{
    RunFiles files;
    if (!command.record_path.empty()) {
        files.run = command.record_path;
    } else {
        prepare_run_files(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), start, getpid(), files, problem);
    }
    return files;
}

// How the run ended, for its record: Esc among the keys of its last frame,
// the close button, or else the help screen's Esc or a signal.
RunEnd run_end(const Recorder& recorder)
{
    if (recorder.keys & esc_control) {
        return RunEnd::esc;
    }
    return close_requested() && ending_signal() == 0 ? RunEnd::window_closed : RunEnd::other;
}

}  // namespace

namespace {

// What a run keeps from its set-up to its end, beside the play screen's own.
struct RunRecord {
    RunFiles files;
    std::string record_problem;
    Recorder recorder;
    ComputerTeam computers;
    // The run's own sound when no session's was given.
    Sound own_sound;
    bool owns_sound = false;
};

// The run's end: the record closed and saved and kept as the last run, and
// one line for whatever could not be kept.
int finish_run(RunRecord& r, PlayRun& run)
{
    GameState& s = run.state;
    if (r.owns_sound) {
        stop_sound(r.own_sound);
    }
    Recorder& recorder = r.recorder;
    if (!recorder.path.empty()) {
        finish_recording(recorder, run_end(recorder), s.map, s.players, s.settings);
    }
    std::string link_problem;
    if (!recorder.path.empty() && recorder.save_error.empty() && !keep_as_last_run(r.files, link_problem)) {
        std::cerr << "trails: the run was recorded to " << r.files.run << ", but " << r.files.last_run
                  << " does not show it: " << link_problem << '\n';
    }

    forget_typed_keys();
    // A replay that cannot be kept never stops the game; one line says so.
    if (recorder.path.empty() || !recorder.save_error.empty()) {
        std::cerr << "trails: the run was not recorded" << (recorder.path.empty() ? "" : " to " + recorder.path)
                  << ": " << (r.record_problem.empty() ? recorder.save_error : r.record_problem) << '\n';
    }
    // Ended by a signal: the status shells expect of it.
    const int signal = ending_signal();
    return signal != 0 ? 128 + signal : 0;
}

}  // namespace

bool start_run_screen(ScreenStack& stack, const CommandLine& command, const GameSettings& answers, std::time_t start,
                      const RunSetting& setting, RunEnded ended)
{
    auto record = std::make_shared<RunRecord>();
    auto run = std::make_shared<PlayRun>();
    GameState& s = run->state;
    s.settings.player_count = answers.player_count;
    s.settings.obstacle_density = answers.obstacle_density;
    s.settings.obstacle_size = answers.obstacle_size;
    // The run's one seed: recorded, so that a replay draws the same maps.
    const auto seed = static_cast<std::uint32_t>(start);
    // Computers draw from generators of their own, seeded from the run's
    // seed: the maps' sequence stays the same with or without them. The
    // seats the start screen chose, else the last --computers players, at
    // most all of them.
    record->computers =
        setting.computer_seats != nullptr
            ? make_computer_team_of_seats(s.settings.player_count, *setting.computer_seats, setting.level, seed)
            : make_computer_team(s.settings.player_count,
                                 std::min(command.computers, static_cast<int>(s.settings.player_count)),
                                 command.level, seed);
    record->files = run_files(command, start, record->record_problem);
    start_recording(record->recorder, record->files.run, seed, s.settings);

    progress("\ncreating players");
    seed_map_random(s.settings.map_random, seed);
    create_players(s.players, s.settings);

    progress("initializing display");
    if (!setting.display_open && !init_display(s.settings.width, s.settings.height, command.fullscreen, std::cerr)) {
        return false;
    }
    // The computers' seats take no pad: the people's get them.
    std::array<bool, player_slots> computer_seats{};
    for (int slot = 0; slot < player_slots; ++slot) {
        computer_seats[static_cast<std::size_t>(slot)] = computer_in_seat(record->computers, slot) != nullptr;
    }
    take_pads_for_players(s.settings.player_count, computer_seats);

    progress("creating map");
    clear_map(s.map);
    create_map(s.map, s.settings);

    // After the display, whose start puts the game's signal handlers in place.
    run->sound = setting.sound;
    if (run->sound == nullptr) {
        record->own_sound = start_sound(command.mute);
        record->owns_sound = true;
        run->sound = &record->own_sound;
        // M turns the run's own sound off and on.
        stack.sound = run->sound;
    }
    run->recorder = &record->recorder;
    run->computers = &record->computers;

    progress("begin game");
    ScreenStack* screens = &stack;
    push_screen(stack, make_play_screen(run, [screens, record, run, ended = std::move(ended)](bool) {
                    if (record->owns_sound) {
                        screens->sound = nullptr;
                    }
                    const int status = finish_run(*record, *run);
                    if (ended) {
                        ended(status);
                    }
                }));
    return true;
}

int play_run(const CommandLine& command, const GameSettings& answers, std::time_t start)
{
    ScreenStack stack;
    int status = 0;
    if (!start_run_screen(stack, command, answers, start, RunSetting{}, [&status](int ended) { status = ended; })) {
        return 1;
    }
    run_screens(stack);
    return status;
}
