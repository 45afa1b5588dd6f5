#pragma once

#include <cstdint>

#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"

// Checksums that a replay stores at the end of every game, so that playing it
// back finds the first game that came out differently. The algorithm is in
// docs/replay-format.md.

// Of every pixel of the map, and its size.
std::uint32_t map_checksum(const Map& map);

// Of the position, place and score of each player in the game.
std::uint32_t players_checksum(const Players& players, const GameSettings& settings);
