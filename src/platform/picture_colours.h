#pragma once

#include <cstdint>
#include <span>

// The colours the picture is presented in. The picture's bytes are palette
// indices of the default palette whatever the choice (the map's values are
// what blocks a player), so a choice changes how the window or the page
// shows them and nothing else: not the map, not a recorded run.
//   design  the default palette as it is;
//   bright  the four players, the walls and the crash marks in colours that
//           people with the common colour-vision deficiencies tell apart
//           (the Okabe-Ito set), each player's texts in the player's colour.
enum class PictureColours : std::uint8_t { design, bright };

// A colour at 8 bits a channel.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// One palette index shown in another colour than the default palette's.
struct PaletteChange {
    int index = 0;
    Rgb colour;
};

// What `colours` changes in the default palette: nothing for the design's
// colours. Read by each platform's presenting when the choice is made.
std::span<const PaletteChange> palette_changes(PictureColours colours);
