// trails: one to four players on one keyboard steer points that leave
// permanent trails; touching anything that is not background puts a player out.

#include <allegro.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/settings_dialogue.h"
#include "computer/computer_player.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/game_settings.h"
#include "play/map_generation.h"
#include "play/player.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"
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

// The dialogue, the display and the frame loop: a run as the players play it.
int play(const CommandLine& command)
{
    // A file named with --record that can never be written is refused
    // before anything is asked, rather than after the run.
    std::string record_problem;
    if (!command.record_path.empty() && !can_write_file(command.record_path, record_problem)) {
        std::cerr << "trails: cannot record to " << command.record_path << ": " << record_problem << '\n';
        return 2;
    }
    // The run's one seed: recorded, so that a replay draws the same maps.
    const std::time_t start = std::time(nullptr);
    const auto seed = static_cast<std::uint32_t>(start);
    std::srand(seed);
    auto settings = std::make_unique<GameSettings>();
    ask_settings(*settings, std::cin, std::cout, command.answers);
    if (command.computers > settings->player_count) {
        std::cerr << "trails: --computers " << command.computers << " is more than the number of players ("
                  << settings->player_count << ")\n";
        return 2;
    }
    // Computers draw from generators of their own, seeded from the run's
    // seed: the maps' sequence stays the same with or without them.
    ComputerTeam computers = make_computer_team(settings->player_count, command.computers, command.level, seed);

    const RunFiles files = run_files(command, start, record_problem);
    Recorder recorder;
    start_recording(recorder, files.run, seed, *settings);

    progress("\ncreating players");
    Players players{};
    create_players(players, *settings);

    progress("initializing display");
    bind_controls(control_bindings(player_keys));
    if (!init_display(settings->width, settings->height, command.fullscreen, std::cerr)) {
        return 1;
    }
    take_pads_for_players(settings->player_count);

    progress("creating map");
    BITMAP* map = create_bitmap(settings->width, settings->height);
    clear_bitmap(map);
    create_map(map, *settings);

    // After the display, whose start puts the game's signal handlers in place.
    Sound sound = start_sound(command.mute);

    progress("begin game");
    run_frame_loop(map, players, *settings, &recorder, &sound, &computers);
    stop_sound(sound);
    if (!recorder.path.empty()) {
        finish_recording(recorder, run_end(recorder), map, players, *settings);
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
        std::cerr << "trails: the run was not recorded"
                  << (recorder.path.empty() ? "" : " to " + recorder.path) << ": "
                  << (record_problem.empty() ? recorder.save_error : record_problem) << '\n';
    }
    // Ended by a signal: the status shells expect of it.
    int signal = ending_signal();
    return signal != 0 ? 128 + signal : 0;
}

// The replay file that --replay, --replay-last or --verify names, or one
// line on stderr saying why it cannot be read. `path` is the file read.
bool load_replay(const CommandLine& command, Replay& replay, std::string& path)
{
    path = command.replay_path;
    std::string error;
    if (command.replay_last && !last_run_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), path, error)) {
        std::cerr << "trails: cannot find the last run: " << error << '\n';
        return false;
    }
    if (!read_replay_file(path, replay, error)) {
        std::cerr << "trails: " << path << ": " << error << '\n';
        return false;
    }
    return true;
}

// --verify: the recorded run replayed without a display and checked.
int verify(const CommandLine& command)
{
    Replay replay;
    std::string path;
    if (!load_replay(command, replay, path)) {
        return 2;
    }
    init_headless_display();
    return verify_replay(replay, std::cout);
}

// --replay and --replay-last: the recorded run shown in the window.
int watch(const CommandLine& command)
{
    Replay replay;
    std::string path;
    if (!load_replay(command, replay, path)) {
        return 2;
    }
    name_window(replay_window_title(path));
    if (!init_display(replay.width, replay.height, command.fullscreen, std::cerr)) {
        return 1;
    }
    std::cout << "Esc ends the replay, Space pauses, Tab held plays fast, F1 shows the keys.\n" << std::flush;
    Sound sound = start_sound(command.mute);
    std::string difference = watch_replay(replay, &sound);
    stop_sound(sound);
    clear_keybuf();
    if (!difference.empty()) {
        std::cerr << "trails: the replay stopped: " << difference << '\n';
        return 1;
    }
    int signal = ending_signal();
    return signal != 0 ? 128 + signal : 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    protect_console_output();
    CommandLine command = parse_command_line(argc, argv);
    switch (command.action) {
    case CommandLine::Action::usage_error:
        std::cerr << "trails: " << command.error << '\n';
        write_usage(std::cerr);
        return 2;
    case CommandLine::Action::show_help:
        write_help(std::cout);
        return 0;
    case CommandLine::Action::show_version:
        write_version(std::cout);
        return 0;
    case CommandLine::Action::replay:
        return watch(command);
    case CommandLine::Action::verify:
        return verify(command);
    case CommandLine::Action::play:
        break;
    }
    return play(command);
}
END_OF_MAIN()
