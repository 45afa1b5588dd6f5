#include "play/frame_step.h"

#include "play/game_end.h"
#include "play/movement.h"

FrameReport play_frame(Map& map, Players& players, GameSettings& settings, const FrameHooks& hooks)
{
    FrameReport report;
    std::array<std::int32_t, player_slots> places_before{};
    for (int i = 0; i < player_slots; ++i) {
        places_before[i] = players[i].place;
    }

    move_players(map, players, settings);
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        report.crashed[i] = places_before[i] == 0 && players[i].place != 0;
    }
    draw_players(map, players, settings);

    if (score_game(players, settings)) {
        report.game_over = true;
        if (hooks.game_over) {
            hooks.game_over(map, report);
        }
        if (hooks.last_look) {
            hooks.last_look(map);
        }
        draw_result_screen(map, players, settings);
        if (hooks.result_screen) {
            hooks.result_screen(map);
        }
        if (hooks.wait_on_result) {
            hooks.wait_on_result();
        }
        settings.new_game = 1;
    }

    if (hooks.present) {
        hooks.present(map, report);
    }
    // Controls taken now steer the next frame's moves.
    report.controls = hooks.controls ? hooks.controls(report) : 0;
    apply_controls(report.controls, players, settings);
    if (hooks.frame_end) {
        hooks.frame_end(report);
    }

    if (settings.quit != 1 && settings.new_game == 1) {
        start_new_game(map, players, settings);
        report.new_game_started = true;
    }
    return report;
}
