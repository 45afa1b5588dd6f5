#pragma once

#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"

// Palette index of the filled circle drawn where a player crashed (red).
constexpr int crash_color = 4;

// Moves every moving player one pixel, or puts it out when the pixel ahead on
// the map is not 0 (off the map counts as blocked). A player put out stays on
// its last pixel and gets its place: the number of players in play just
// before its crash, so several crashes in one frame are placed in slot order,
// the lower slot worse. Updates players_left. Called by the frame loop first
// in every frame, before anything is drawn, so every test sees the map as the
// previous frame left it.
void move_players(const Map& map, Players& players, GameSettings& settings);

// Plots each head in play, or the crash mark of a player who is out, on the
// map; a higher slot drawn on the same pixel shows over a lower one. Called by
// the frame step after move_players, and by check_game_end before a result
// screen. Draws only on the map and erases nothing.
void draw_players(Map& map, const Players& players, const GameSettings& settings);
