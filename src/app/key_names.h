#pragma once

#include <functional>
#include <string>

#include "play/controls.h"

// How keys are named to players: on screens by the label the layout in use
// prints on them (key_label), in --help and the manual by a US keyboard's.

// The screen key at `place` ("Esc", "F1", "F11", "Space", "Enter"), or null
// when the key there is free to steer. These keys work on every screen, so
// no player may take them.
const char* reserved_key_name(const std::string& place);

// Whether `place` is written as an XKB key name can be: one to four capital
// letters, digits or the signs + - (AD02, UP, KP8, LFSH, AE12).
bool looks_like_key_place(const std::string& place);

// What a US keyboard prints on the key at `place`: "W" for AD02, "up" for
// UP, "keypad 8" for KP8; other keys by their XKB name. For --help, which
// runs without a window.
std::string us_key_label(const std::string& place);

// One player's four keys in a line, by `label` ("W S A D"); the four
// arrows read "arrow keys", four keypad keys "keypad 8 5 4 6". Screens
// pass key_label.
std::string keys_text(const KeySet& keys, const std::function<std::string(const std::string&)>& label);
