// trails: one to four players around one computer steer points that leave
// permanent trails; touching anything that is not background puts a player out.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/game_run.h"
#include "app/main_loop.h"
#include "app/replay_screen.h"
#include "app/menu_session.h"
#include "app/online_run.h"
#include "app/settings_dialogue.h"
#include "app/settings_file.h"
#include "app/verify_file.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/game_settings.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"
#include "replay/run_files.h"
#include "sound/sound.h"

namespace {

// The console dialogue, then the run: the game as started from a shell.
int play(const CommandLine& command)
{
    // The run's one seed: recorded, so that a replay draws the same maps.
    const std::time_t start = std::time(nullptr);
    auto settings = std::make_unique<GameSettings>();
    ask_settings(*settings, std::cin, std::cout, command.answers);
    if (command.computers > settings->player_count) {
        std::cerr << "trails: --computers " << command.computers << " is more than the number of players ("
                  << settings->player_count << ")\n";
        return 2;
    }
    return play_run(command, *settings, start);
}

// The replay file that --replay or --replay-last names, or one line on
// stderr saying why it cannot be read. `path` is the file read.
bool load_replay(const CommandLine& command, Replay& replay, std::string& path)
{
    path = command.replay_path;
    std::string error;
    if (command.replay_last && !last_run_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), path, error)) {
        std::cerr << "trails: " << error << '\n';
        return false;
    }
    return load_replay_file(path, replay, std::cerr);
}

// --verify: the recorded run replayed without a display and checked.
int verify(const CommandLine& command)
{
    init_headless_display();
    return verify_replay_file(command.replay_path, std::cout, std::cerr);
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
    // A replay is shown in the colours the settings file chooses.
    std::string settings_at;
    present_in_colours(read_settings_file(settings_at, std::cerr).colours);
    if (!init_display(replay.width, replay.height, command.fullscreen, std::cerr)) {
        return 1;
    }
    std::cout << "Esc ends the replay, Space pauses, Tab held plays fast, F1 shows the keys.\n" << std::flush;
    Sound sound = start_sound(command.mute);
    std::string difference;
    ScreenStack stack;
    stack.sound = &sound;
    push_screen(stack, make_replay_screen(replay, &sound, [&difference](const std::string& d) { difference = d; }));
    run_screens(stack);
    stop_sound(sound);
    forget_typed_keys();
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
    case CommandLine::Action::show_help: {
        std::string path;
        write_help(std::cout, read_settings_file(path, std::cerr).keys);
        return 0;
    }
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
    // A file named with --record that can never be written is refused
    // before anything is asked, rather than after the run.
    std::string record_problem;
    if (!command.record_path.empty() && !can_write_file(command.record_path, record_problem)) {
        std::cerr << "trails: cannot record to " << command.record_path << ": " << record_problem << '\n';
        return 2;
    }
    std::string path;
    const SavedSettings saved = read_settings_file(path, std::cerr);
    bind_controls(control_bindings(saved.keys));
    present_in_colours(saved.colours);
    if (command.online != CommandLine::Online::none) {
        return play_online(command);
    }
    return command.menu ? run_menu_session(command, saved, path) : play(command);
}
