#include "play/game_end.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "play/controls.h"
#include "play/map_generation.h"

namespace {

// Result lines of several players stand this many pixels apart.
constexpr int line_spacing = 32;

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

void draw_points_table(Map& page, const Players& players, const GameSettings& settings)
{
    const int count = settings.player_count;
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
    for (int n = 0; n < count; ++n) {
        auto [score, slot] = ranking[n];
        char text[80];
        std::snprintf(text, sizeof text, "player %d has %d points", slot + 1, score);
        draw_text(page, text, 0, line_spacing * n, players[slot].color);
    }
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

bool score_game(Players& players, const GameSettings& settings)
{
    if (settings.player_count == 1) {
        players[0].score += 1;
        return game_is_over(players, settings);
    }
    if (!game_is_over(players, settings)) {
        return false;
    }
    give_points(players, settings);
    return true;
}

bool check_game_end(Players& players, GameSettings& settings)
{
    if (!score_game(players, settings)) {
        return false;
    }
    settings.new_game = 1;
    return true;
}

void draw_result_screen(Map& page, const Players& players, const GameSettings& settings)
{
    clear_map(page);
    if (settings.player_count == 1) {
        char text[80];
        std::snprintf(text, sizeof text, "Good work! Your score is %d", players[0].score);
        draw_text(page, text, 0, 0, players[0].color);
    } else {
        draw_points_table(page, players, settings);
    }
}

void start_new_game(Map& map, Players& players, GameSettings& settings)
{
    int scores[player_slots];
    for (int i = 0; i < player_slots; ++i) {
        scores[i] = players[i].score;
    }
    reset_game_settings(settings);
    create_players(players, settings);
    clear_map(map);
    create_map(map, settings);
    for (int i = 0; i < player_slots; ++i) {
        players[i].score = scores[i];
    }
}
