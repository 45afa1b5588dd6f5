#include "app/frame_loop.h"

#include "app/display.h"
#include "play/controls.h"
#include "play/movement.h"

void run_frame_loop(BITMAP* map, Players& players, GameSettings& settings)
{
    for (;;) {
        move_players(map, players, settings);
        draw_players(map, players, settings);
        present_frame(map);
        // Keys read now steer the next frame's moves.
        read_controls(players, settings);
        if (close_requested()) {
            settings.quit = 1;
        }
        if (settings.quit == 1) {
            return;
        }
    }
}
