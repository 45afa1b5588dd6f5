#include "play/result_screens.h"

#include "platform/display.h"
#include "platform/input.h"
#include "play/game_end.h"
#include "play/movement.h"

namespace {

// How long the last picture of a game stays before the result screen.
constexpr int last_look_ms = 500;

}  // namespace

void show_ending_crash(const Map& map, const GameSettings& settings)
{
    if (settings.player_count != 1) {
        present_frame(map);
    }
}

void hold_last_look(const Map& map, const GameSettings& settings)
{
    if (settings.player_count == 1) {
        present_frame(map);
    }
    pause_ms(last_look_ms);
}

void show_result(const Map& page, const GameSettings& settings)
{
    if (settings.player_count != 1) {
        // Every key held or typed until the table is sent is forgotten; one
        // pressed once it shows counts, even during the frame's own wait.
        handle_input();
        forget_presses();
    }
    present_frame(page);
}

void check_game_end(Map& map, Players& players, GameSettings& settings)
{
    if (score_game(players, settings)) {
        draw_players(map, players, settings);
        show_ending_crash(map, settings);
        hold_last_look(map, settings);
        draw_result_screen(map, players, settings);
        show_result(map, settings);
        wait_for_continue(settings.player_count == 1);
        settings.new_game = 1;
    }
}

void wait_for_continue(bool held_key_counts, const OtherPress& other)
{
    auto goes_on = [](ScreenKey k) {
        return k == ScreenKey::space || k == ScreenKey::enter || k == ScreenKey::esc;
    };
    if (held_key_counts && (screen_key_held(ScreenKey::space) || screen_key_held(ScreenKey::enter) ||
                            screen_key_held(ScreenKey::esc))) {
        return;
    }
    wait_on_screen([&](const ScreenPress& p) {
        if (!p.repeat && goes_on(p.key)) {
            return true;
        }
        if (other) {
            other(p);
        }
        return false;
    });
}
