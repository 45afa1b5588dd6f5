// trails: one to four players on one keyboard steer points that leave
// permanent trails; touching anything that is not background puts a player out.

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/settings_dialogue.h"
#include "platform/display.h"
#include "play/controls.h"
#include "play/game_settings.h"
#include "play/map_generation.h"
#include "play/player.h"

namespace {

// Start-up progress goes to the console as it happens, after the dialogue.
void progress(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// The dialogue, the display and the frame loop: a run as the players play it.
int play(const CommandLine& command)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    auto settings = std::make_unique<GameSettings>();
    ask_settings(*settings, std::cin, std::cout, command.answers);

    progress("\ncreating players");
    Players players{};
    create_players(players, *settings);

    progress("initializing display");
    if (!init_display(settings->width, settings->height, command.fullscreen, std::cerr)) {
        return 1;
    }

    progress("creating map");
    BITMAP* map = create_bitmap(settings->width, settings->height);
    clear_bitmap(map);
    create_map(map, *settings);

    progress("begin game");
    run_frame_loop(map, players, *settings);

    destroy_bitmap(map);
    clear_keybuf();
    // Ended by a signal: the status shells expect of it.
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
    case CommandLine::Action::verify:
        std::cerr << "trails: replays are not built yet\n";
        return 2;
    case CommandLine::Action::play:
        break;
    }
    return play(command);
}
END_OF_MAIN()
