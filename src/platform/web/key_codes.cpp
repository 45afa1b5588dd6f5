/*
 * Translates between a browser's KeyboardEvent.code, an XKB key name and a keycode, using one
 * constant table with a row per key. Each function scans the table from the start, matches one
 * column and returns another, so the keycode serves as the link between the two kinds of name. An
 * unknown key gives -1 or an empty string.
 */
#include "platform/web/key_codes.h"

#include <array>

namespace {

// A key: its KeyboardEvent.code, its XKB name and its evdev keycode.
struct KeyPlace {
    // The array's size must equal the number of rows: a row left out would be filled with null
    // pointers, and comparing a string with null is undefined.
    const char* code;
    const char* place;
    // XKB's evdev keycodes are the Linux key codes plus 8, so Escape, 1 in Linux, is 9 here. The
    // last two rows break the rising order, so a binary search would need the table sorted first.
    int keycode;
};

// Every key of a full-size keyboard. The keypad's digits are the same keys
// with NumLock on or off, as on the desktop.
constexpr std::array<KeyPlace, 107> key_places = {{
    {"Escape", "ESC", 9},         {"Digit1", "AE01", 10},       {"Digit2", "AE02", 11},
    {"Digit3", "AE03", 12},       {"Digit4", "AE04", 13},       {"Digit5", "AE05", 14},
    {"Digit6", "AE06", 15},       {"Digit7", "AE07", 16},       {"Digit8", "AE08", 17},
    {"Digit9", "AE09", 18},       {"Digit0", "AE10", 19},       {"Minus", "AE11", 20},
    {"Equal", "AE12", 21},        {"Backspace", "BKSP", 22},    {"Tab", "TAB", 23},
    {"KeyQ", "AD01", 24},         {"KeyW", "AD02", 25},         {"KeyE", "AD03", 26},
    {"KeyR", "AD04", 27},         {"KeyT", "AD05", 28},         {"KeyY", "AD06", 29},
    {"KeyU", "AD07", 30},         {"KeyI", "AD08", 31},         {"KeyO", "AD09", 32},
    {"KeyP", "AD10", 33},         {"BracketLeft", "AD11", 34},  {"BracketRight", "AD12", 35},
    {"Enter", "RTRN", 36},        {"ControlLeft", "LCTL", 37},  {"KeyA", "AC01", 38},
    {"KeyS", "AC02", 39},         {"KeyD", "AC03", 40},         {"KeyF", "AC04", 41},
    {"KeyG", "AC05", 42},         {"KeyH", "AC06", 43},         {"KeyJ", "AC07", 44},
    {"KeyK", "AC08", 45},         {"KeyL", "AC09", 46},         {"Semicolon", "AC10", 47},
    {"Quote", "AC11", 48},        {"Backquote", "TLDE", 49},    {"ShiftLeft", "LFSH", 50},
    {"Backslash", "BKSL", 51},    {"KeyZ", "AB01", 52},         {"KeyX", "AB02", 53},
    {"KeyC", "AB03", 54},         {"KeyV", "AB04", 55},         {"KeyB", "AB05", 56},
    {"KeyN", "AB06", 57},         {"KeyM", "AB07", 58},         {"Comma", "AB08", 59},
    {"Period", "AB09", 60},       {"Slash", "AB10", 61},        {"ShiftRight", "RTSH", 62},
    {"NumpadMultiply", "KPMU", 63}, {"AltLeft", "LALT", 64},    {"Space", "SPCE", 65},
    {"CapsLock", "CAPS", 66},     {"F1", "FK01", 67},           {"F2", "FK02", 68},
    {"F3", "FK03", 69},           {"F4", "FK04", 70},           {"F5", "FK05", 71},
    {"F6", "FK06", 72},           {"F7", "FK07", 73},           {"F8", "FK08", 74},
    {"F9", "FK09", 75},           {"F10", "FK10", 76},          {"NumLock", "NMLK", 77},
    {"ScrollLock", "SCLK", 78},   {"Numpad7", "KP7", 79},       {"Numpad8", "KP8", 80},
    {"Numpad9", "KP9", 81},       {"NumpadSubtract", "KPSU", 82}, {"Numpad4", "KP4", 83},
    {"Numpad5", "KP5", 84},       {"Numpad6", "KP6", 85},       {"NumpadAdd", "KPAD", 86},
    {"Numpad1", "KP1", 87},       {"Numpad2", "KP2", 88},       {"Numpad3", "KP3", 89},
    {"Numpad0", "KP0", 90},       {"NumpadDecimal", "KPDL", 91}, {"IntlBackslash", "LSGT", 94},
    {"F11", "FK11", 95},          {"F12", "FK12", 96},          {"NumpadEnter", "KPEN", 104},
    {"ControlRight", "RCTL", 105}, {"NumpadDivide", "KPDV", 106}, {"PrintScreen", "PRSC", 107},
    {"AltRight", "RALT", 108},    {"Home", "HOME", 110},        {"ArrowUp", "UP", 111},
    {"PageUp", "PGUP", 112},      {"ArrowLeft", "LEFT", 113},   {"ArrowRight", "RGHT", 114},
    {"End", "END", 115},          {"ArrowDown", "DOWN", 116},   {"PageDown", "PGDN", 117},
    {"Insert", "INS", 118},       {"Delete", "DELE", 119},      {"Pause", "PAUS", 127},
    {"MetaLeft", "LWIN", 133},    {"MetaRight", "RWIN", 134},   {"ContextMenu", "COMP", 135},
    {"IntlRo", "AB11", 97},       {"IntlYen", "AE13", 132},
}};

}  // namespace

// The code names a key's position, not its letter: "KeyQ" gives 24 whatever the layout prints on
// that key. The match is exact and case-sensitive, so "keyq" gives -1.
int page_keycode_of_code(const std::string& code)
{
    for (const KeyPlace& k : key_places) {
        if (code == k.code) {
            return k.keycode;
        }
    }
    return -1;
}

// Keycode 24 gives "AD01". Numbers without a row, such as 92 or the -1 of a failed lookup, give an
// empty string, so a lookup by code can be passed straight in.
std::string page_place_of_keycode(int keycode)
{
    for (const KeyPlace& k : key_places) {
        if (k.keycode == keycode) {
            return k.place;
        }
    }
    return "";
}

// Names are compared as the table writes them, without angle brackets or padding: "UP" gives 111,
// "<UP>" gives -1.
int page_keycode_of_place(const std::string& place)
{
    for (const KeyPlace& k : key_places) {
        if (place == k.place) {
            return k.keycode;
        }
    }
    return -1;
}

// Undoes page_keycode_of_code for every key in the table, because no keycode appears in two rows:
// "ArrowUp" gives 111, and 111 gives "ArrowUp". A new row must keep keycodes, codes and names
// unique, since the first match wins and a later duplicate would never be found.
std::string page_code_of_keycode(int keycode)
{
    for (const KeyPlace& k : key_places) {
        if (k.keycode == keycode) {
            return k.code;
        }
    }
    return "";
}
