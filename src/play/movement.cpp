/*
 * Advances the players against the map and then plots them on it. Because move_players only reads
 * the map, two heads may enter the same free pixel in one frame without a crash.
 */
#include "play/movement.h"

void move_players(const Map& map, Players& players, GameSettings& settings)
{
    for (int i = 0; i < settings.player_count; ++i) {
        Player& p = players[i];
        if (p.dx != 0 || p.dy != 0) {
            p.moving = 1;
        }
        if (p.place != 0) {
            p.moving = 0;
        }
        if (p.moving == 1 && get_pixel(map, p.x + p.dx, p.y + p.dy) != 0) {
            // Mark this player out first so that it counts itself.
            p.place = 1;
            int out = 0;
            for (int j = 0; j < settings.player_count; ++j) {
                out += players[j].place != 0;
            }
            // With four players, the first to crash makes out = 1 and gets place 4, leaving 3; a
            // second gets place 3.
            p.place = settings.player_count - out + 1;
            settings.players_left = settings.player_count - out;
        }
        if (p.place == 0) {
            p.x += p.dx;
            p.y += p.dy;
        } else {
            p.dx = 0;
            p.dy = 0;
        }
    }
}

void draw_players(Map& map, const Players& players, const GameSettings& settings)
{
    for (int i = 0; i < settings.player_count; ++i) {
        const Player& p = players[i];
        if (p.place == 0) {
            put_pixel(map, p.x, p.y, p.color);
        } else {
            // The mark is not 0, so it blocks other players like a trail.
            fill_circle(map, p.x, p.y, settings.crash_radius, crash_color);
        }
    }
}
