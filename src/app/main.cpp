// trails: one to four players on one keyboard steer points that leave
// permanent trails; touching anything that is not background puts a player out.

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>

#include "app/display.h"
#include "app/frame_loop.h"
#include "app/game_settings.h"
#include "play/controls.h"
#include "play/map_generation.h"
#include "play/player.h"

namespace {

// Start-up progress goes to the console as it happens, after the dialogue.
void progress(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

}  // namespace

int main()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    auto settings = std::make_unique<GameSettings>();
    ask_settings(*settings, std::cin, std::cout);

    progress("\ncreating players");
    Players players{};
    create_players(players, *settings);

    progress("initializing display");
    if (!init_display(*settings, std::cerr)) {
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
    return 0;
}
END_OF_MAIN()
