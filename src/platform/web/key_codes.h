#pragma once

#include <string>

// Keys on the page by their place, as the desktop knows them. A browser
// names a key's place with KeyboardEvent.code ("KeyW" wherever the layout
// prints Z or W on it); the game names places with XKB key names ("AD02")
// and numbers keys with the keycodes of X's evdev keyboard (AD02 is 25).
// The page gives each key the keycode and name it has on a Linux desktop,
// so that bindings, the settings file and the input door are the same
// there and here. Pure: no browser in it.

// The keycode of the key whose KeyboardEvent.code is `code`, -1 for a key
// the table does not know. Called for every key event of the page.
int page_keycode_of_code(const std::string& code);

// The XKB name of a keycode, empty for one the table does not know.
std::string page_place_of_keycode(int keycode);

// The keycode of an XKB name, -1 for a name the table does not know.
int page_keycode_of_place(const std::string& place);

// The KeyboardEvent.code of a keycode, empty for one the table does not
// know; the page asks the browser's layout map for a key's label with it.
std::string page_code_of_keycode(int keycode);
