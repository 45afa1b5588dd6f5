#include "app/game_run.h"

#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/frame_loop.h"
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

int play_run(const CommandLine& command, GameSettings& settings, std::time_t start, const RunSetting& setting)
{
    // The run's one seed: recorded, so that a replay draws the same maps.
    const auto seed = static_cast<std::uint32_t>(start);
    seed_map_random(settings.map_random, seed);
    // Computers draw from generators of their own, seeded from the run's
    // seed: the maps' sequence stays the same with or without them. The
    // seats the start screen chose, else the last --computers players, at
    // most all of them.
    ComputerTeam computers =
        setting.computer_seats != nullptr
            ? make_computer_team_of_seats(settings.player_count, *setting.computer_seats, setting.level, seed)
            : make_computer_team(settings.player_count,
                                 std::min(command.computers, static_cast<int>(settings.player_count)), command.level,
                                 seed);
    std::string record_problem;
    const RunFiles files = run_files(command, start, record_problem);
    Recorder recorder;
    start_recording(recorder, files.run, seed, settings);

    progress("\ncreating players");
    Players players{};
    create_players(players, settings);

    progress("initializing display");
    if (!setting.display_open && !init_display(settings.width, settings.height, command.fullscreen, std::cerr)) {
        return 1;
    }
    // The computers' seats take no pad: the people's get them.
    std::array<bool, player_slots> computer_seats{};
    for (int slot = 0; slot < player_slots; ++slot) {
        computer_seats[static_cast<std::size_t>(slot)] = computer_in_seat(computers, slot) != nullptr;
    }
    take_pads_for_players(settings.player_count, computer_seats);

    progress("creating map");
    BITMAP* map = create_bitmap(settings.width, settings.height);
    clear_bitmap(map);
    create_map(map, settings);

    // After the display, whose start puts the game's signal handlers in place.
    Sound own_sound;
    Sound* sound = setting.sound;
    if (sound == nullptr) {
        own_sound = start_sound(command.mute);
        sound = &own_sound;
    }

    progress("begin game");
    run_frame_loop(map, players, settings, &recorder, sound, &computers);
    if (setting.sound == nullptr) {
        stop_sound(own_sound);
    }
    if (!recorder.path.empty()) {
        finish_recording(recorder, run_end(recorder), map, players, settings);
    }
    std::string link_problem;
    if (!recorder.path.empty() && recorder.save_error.empty() && !keep_as_last_run(files, link_problem)) {
        std::cerr << "trails: the run was recorded to " << files.run << ", but " << files.last_run
                  << " does not show it: " << link_problem << '\n';
    }

    destroy_bitmap(map);
    clear_keybuf();
    // A replay that cannot be kept never stops the game; one line says so.
    if (recorder.path.empty() || !recorder.save_error.empty()) {
        std::cerr << "trails: the run was not recorded" << (recorder.path.empty() ? "" : " to " + recorder.path)
                  << ": " << (record_problem.empty() ? recorder.save_error : record_problem) << '\n';
    }
    // Ended by a signal: the status shells expect of it.
    const int signal = ending_signal();
    return signal != 0 ? 128 + signal : 0;
}
