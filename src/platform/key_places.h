#pragma once

#include <array>
#include <string>

#include "platform/input_door.h"

// Keys by their place on the keyboard (XKB key names such as "AD02"), as
// the game knows them whatever the layout: which places are screen keys,
// and what a US keyboard prints on its letter and digit rows. Knows no X:
// the platform fills the input door from it, the tests' headless keyboard
// does the same, and the game names keys for --help with it.

// A screen key and the place of a key that presses it.
struct ScreenKeyPlace {
    const char* place;
    ScreenKey key;
};

// The screen keys by place. M (mute), which names what it does, goes by
// its label instead, and so is not here.
inline constexpr std::array<ScreenKeyPlace, 13> screen_key_places = {{
    {"ESC", ScreenKey::esc},
    {"FK01", ScreenKey::f1},
    {"FK11", ScreenKey::f11},
    {"SPCE", ScreenKey::space},
    {"RTRN", ScreenKey::enter},
    {"KPEN", ScreenKey::enter},
    {"TAB", ScreenKey::tab},
    {"UP", ScreenKey::up},
    {"DOWN", ScreenKey::down},
    {"LEFT", ScreenKey::left},
    {"RGHT", ScreenKey::right},
    {"PGUP", ScreenKey::page_up},
    {"PGDN", ScreenKey::page_down},
}};

// What a US keyboard prints on the key at `place` when it is on the digit
// row or one of the three letter rows: "1" for AE01, "W" for AD02, "M" for
// AB07. Empty for any other place.
std::string us_row_label(const std::string& place);
