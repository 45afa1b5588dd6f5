// Players 2 and 4 steer with keys chosen by their place on the keyboard, not
// by the letter printed on them: on a French keyboard the keys labelled
// Z S Q D sit where a US keyboard has W S A D, and those are the ones that
// steer player 2. The library maps X keycodes to its KEY_* codes by letter;
// here the eight keys are found by their XKB names, which name places, and
// the library's table is given those entries.

#include <X11/XKBlib.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/x_lock.h"

namespace {

// A key's place (its XKB name) and the library key the game reads for it.
struct Place {
    const char* name;
    int key;
};

constexpr std::array<Place, 8> places = {{
    {"AD02", KEY_W},
    {"AC02", KEY_S},
    {"AC01", KEY_A},
    {"AC03", KEY_D},
    {"AD08", KEY_I},
    {"AC08", KEY_K},
    {"AC07", KEY_J},
    {"AC09", KEY_L},
}};

constexpr int table_size = sizeof _xwin.keycode_to_scancode / sizeof _xwin.keycode_to_scancode[0];

// The library's table as this file last left it: when the two differ, the
// library has rebuilt its table for a new layout.
int table_as_placed[table_size];
bool placed = false;

int keycode_named(XkbDescPtr xkb, const char* name)
{
    for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < table_size; ++code) {
        if (std::strncmp(xkb->names->keys[code].name, name, XkbKeyNameLength) == 0) {
            return code;
        }
    }
    return 0;
}

// Gives each place's keycode its library key. The key that had that library
// key before (the one printing the letter) takes the place key's old entry,
// so the table stays one key per code: on AZERTY the key labelled A, where a
// US keyboard has Q, becomes KEY_Q and no longer steers player 2. Called
// with the library's lock held.
void place_keys()
{
    int* table = _xwin.keycode_to_scancode;
    XkbDescPtr xkb = XkbGetMap(_xwin.display, 0, XkbUseCoreKbd);
    if (xkb != nullptr) {
        if (XkbGetNames(_xwin.display, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr &&
            xkb->names->keys != nullptr) {
            for (const Place& p : places) {
                int code = keycode_named(xkb, p.name);
                if (code == 0) {
                    continue;  // no key at this place: the library's own entry stays
                }
                int displaced = table[code];
                for (int other = 0; other < table_size; ++other) {
                    if (other != code && table[other] == p.key) {
                        table[other] = displaced;
                    }
                }
                table[code] = p.key;
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    std::memcpy(table_as_placed, table, sizeof table_as_placed);
    placed = true;
}

}  // namespace

void place_keys_by_position()
{
    XLockGuard lock;
    place_keys();
}

void keep_keys_in_place()
{
    if (placed && std::memcmp(table_as_placed, _xwin.keycode_to_scancode, sizeof table_as_placed) != 0) {
        place_keys();
    }
}

std::string key_label(int key_code)
{
    XLockGuard lock;
    if (_xwin.display != nullptr) {
        for (int code = 0; code < table_size; ++code) {
            if (_xwin.keycode_to_scancode[code] != key_code) {
                continue;
            }
            XkbStateRec state{};
            XkbGetState(_xwin.display, XkbUseCoreKbd, &state);
            KeySym sym = XkbKeycodeToKeysym(_xwin.display, static_cast<KeyCode>(code), state.group, 0);
            // The game's font shows ASCII; other labels fall back below.
            if (sym > 0x20 && sym < 0x7f) {
                return std::string(1, static_cast<char>(std::toupper(static_cast<int>(sym))));
            }
            break;
        }
    }
    // No such key, or a label the font cannot show (a Cyrillic or Greek
    // layout, whose keyboards also carry the Latin letters): the US letter.
    if (key_code >= KEY_A && key_code <= KEY_Z) {
        return std::string(1, static_cast<char>('A' + (key_code - KEY_A)));
    }
    return "?";
}
