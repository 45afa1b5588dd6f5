#include "play/game_end.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/map_generation.h"
#include "play/movement.h"
#include "play/screen.h"

namespace {

// How long the last picture of a game stays before the result screen.
constexpr int last_look_ms = 500;

// Result lines of several players stand this many pixels apart.
constexpr int line_spacing = 32;

void draw_line(BITMAP* map, const char* text, int y, int color)
{
    textout_ex(map, font, text, 0, y, color, 0);
}

void show_survival_result(BITMAP* map, Players& players, const GameSettings& settings)
{
    draw_players(map, players, settings);
    present_frame(map);
    pause_ms(last_look_ms);
    clear_bitmap(map);
    char text[80];
    std::snprintf(text, sizeof text, "Good work! Your score is %d", players[0].score);
    draw_line(map, text, 0, players[0].color);
    present_frame(map);
}

// Gives the last player in play place 1 (when one is left) and every
// player its points for the place reached.
void give_points(Players& players, const GameSettings& settings)
{
    const int count = settings.player_count;
    for (int i = 0; i < count; ++i) {
        Player& p = players[i];
        if (p.place == 0) {
            p.place = settings.players_left;
        }
        p.score += std::abs(p.place - count);
    }
}

void show_points_table(BITMAP* map, Players& players, const GameSettings& settings)
{
    const int count = settings.player_count;
    pause_ms(last_look_ms);

    // (total, slot), sorted highest total first; the bubble sort swaps only
    // on a strictly lower total, so equal totals stay in player order.
    std::pair<int, int> ranking[player_slots];
    for (int i = 0; i < count; ++i) {
        ranking[i] = {players[i].score, i};
    }
    for (int pass = 0; pass < count - 1; ++pass) {
        for (int j = 0; j < count - 1; ++j) {
            if (ranking[j].first < ranking[j + 1].first) {
                std::swap(ranking[j], ranking[j + 1]);
            }
        }
    }

    clear_bitmap(map);
    for (int n = 0; n < count; ++n) {
        auto [score, slot] = ranking[n];
        char text[80];
        std::snprintf(text, sizeof text, "player %d has %d points", slot + 1, score);
        draw_line(map, text, line_spacing * n, players[slot].color);
    }
    // Every key held or typed until the table is sent is forgotten; one
    // pressed once it shows counts, even during the frame's own wait.
    handle_input();
    forget_presses();
    present_frame(map);
}

}  // namespace

bool game_is_over(const Players& players, const GameSettings& settings)
{
    if (settings.player_count == 1) {
        return players[0].place != 0;
    }
    // A last pair that crashes in one frame leaves nobody in play; that game
    // is over too, and every player already has a place.
    return settings.players_left == 1 || settings.players_left == 0;
}

bool score_game(BITMAP* map, Players& players, const GameSettings& settings)
{
    if (settings.player_count == 1) {
        players[0].score += 1;
        return game_is_over(players, settings);
    }
    if (!game_is_over(players, settings)) {
        return false;
    }
    // The crash that ended the game shows before the points are given.
    draw_players(map, players, settings);
    present_frame(map);
    give_points(players, settings);
    return true;
}

void show_result_screen(BITMAP* map, Players& players, const GameSettings& settings)
{
    if (settings.player_count == 1) {
        show_survival_result(map, players, settings);
    } else {
        show_points_table(map, players, settings);
    }
}

void check_game_end(BITMAP* map, Players& players, GameSettings& settings)
{
    if (score_game(map, players, settings)) {
        show_result_screen(map, players, settings);
        wait_for_continue(settings.player_count == 1);
        settings.new_game = 1;
    }
}

void start_new_game(BITMAP* map, Players& players, GameSettings& settings)
{
    int scores[player_slots];
    for (int i = 0; i < player_slots; ++i) {
        scores[i] = players[i].score;
    }
    reset_game_settings(settings);
    create_players(players, settings);
    clear_bitmap(map);
    create_map(map, settings);
    for (int i = 0; i < player_slots; ++i) {
        players[i].score = scores[i];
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
