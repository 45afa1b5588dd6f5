#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/settings_dialogue.h"
#include "computer/computer_player.h"
#include "platform/picture_colours.h"
#include "play/controls.h"

// What the game keeps between runs in trails.conf: the start screen's
// choices and every player's keys. The file is plain text a person can
// read and edit, one `name = value` a line, `#` starting a comment line:
//
//   players = 2
//   obstacles = 10
//   size = 40
//   computers = 2 4
//   level = normal
//   mute = no
//   colours = design
//   player1 = UP DOWN LEFT RGHT
//
// `computers` lists the players (1-4) steered by the computer, or "none";
// `level` is easy, normal or hard; `mute` is yes or no; `colours` is
// design (the game's own) or bright (see picture_colours.h). A player's line
// gives the places (XKB key names) of its up, down, left and right keys.
// Names and values may be written in any letter case. Names the file does
// not give keep their defaults.
struct SavedSettings {
    std::int32_t player_count = player_count_range.fallback;
    std::int32_t obstacle_density = obstacle_density_range.fallback;
    std::int32_t obstacle_size = obstacle_size_range.fallback;
    // Seat i is a computer player (when it takes part).
    std::array<bool, player_slots> computers{};
    ComputerLevel level = ComputerLevel::normal;
    // Sound off.
    bool muted = false;
    // The colours the picture is presented in.
    PictureColours colours = PictureColours::design;
    std::array<KeySet, player_slots> keys = player_keys;
};

// The word for `colours` in the file and on the start screen: "design" or
// "bright".
const char* colours_name(PictureColours colours);

// A larger file is not read: nobody writes 64 KiB of settings by hand.
constexpr std::size_t max_settings_bytes = 64 * 1024;

// The most lines one warning names; it counts the rest.
constexpr std::size_t max_warned_lines = 5;

// The settings file's path from the environment ($XDG_CONFIG_HOME, else
// $HOME/.config); false with a reason when neither names a folder.
bool settings_path(std::string& path, std::string& error);

// Reads the text of the settings file `file_name` (named only in the
// warning). Every line it can use sets its value; a line it cannot (no `=`,
// an unknown name, a value out of range, a bad key set) leaves that value
// at its default. `warning` gets one line naming the file and the first
// max_warned_lines such lines in the file's order, counting the others, or
// stays empty.
SavedSettings parse_settings(const std::string& text, const std::string& file_name, std::string& warning);

// Reads the one player line's value: four key places, each one that may
// steer, none twice. False with the reason.
bool parse_key_set(const std::string& value, KeySet& keys, std::string& error);

// The file's text for `settings`, every name given.
std::string settings_text(const SavedSettings& settings);

// Reads the file at `path`: the defaults when there is none, and when it
// cannot be read (a folder, a FIFO, too large, unreadable) the defaults
// and one warning line. Never fails. Called by main before anything else.
SavedSettings load_settings(const std::string& path, std::string& warning);

// Writes the file whole, atomically, making its folder and the folders above
// it when missing. Called when a run starts from the start screen and when
// the keys are changed.
bool save_settings(const std::string& path, const SavedSettings& settings, std::string& error);

// The settings file at its place: the players' keys however the game is
// started, and the start screen's choices. What it cannot give is a
// default, with one warning line on `err`. `path` gets the file's place,
// empty when there is none. Called by the game's and the page's main
// before anything else reads the keys.
SavedSettings read_settings_file(std::string& path, std::ostream& err);
