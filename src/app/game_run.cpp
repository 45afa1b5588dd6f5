#include "app/game_run.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/frame_loop.h"
#include "platform/display.h"
#include "play/controls.h"
#include "play/map_generation.h"
#include "play/player.h"
#include "replay/recorder.h"

namespace {

// Start-up progress goes to the console as it happens, after the dialogue.
void progress(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// Where the run is recorded: --record FILE, or the last-run file in the
// user's state folder (created when missing). Paths come only from the
// command line and the environment. `problem` is why recording cannot work,
// kept for the one warning at the run's end.
std::string record_path(const CommandLine& command, std::string& problem)
{
    if (!command.record_path.empty()) {
        return command.record_path;
    }
    std::string path;
    if (last_run_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), path, problem)) {
        make_folder_of(path, problem);
    }
    return path;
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

int play_run(const CommandLine& command, GameSettings& settings, std::uint32_t seed, bool display_open)
{
    // The run's one seed: recorded, so that a replay draws the same maps.
    std::srand(seed);
    std::string record_problem;
    Recorder recorder;
    start_recording(recorder, record_path(command, record_problem), seed, settings);

    progress("\ncreating players");
    Players players{};
    create_players(players, settings);

    progress("initializing display");
    if (!display_open && !init_display(settings.width, settings.height, command.fullscreen, std::cerr)) {
        return 1;
    }

    progress("creating map");
    BITMAP* map = create_bitmap(settings.width, settings.height);
    clear_bitmap(map);
    create_map(map, settings);

    progress("begin game");
    run_frame_loop(map, players, settings, &recorder);
    if (!recorder.path.empty()) {
        finish_recording(recorder, run_end(recorder), map, players, settings);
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
