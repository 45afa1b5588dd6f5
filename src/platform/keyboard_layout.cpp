// Keys go by their place on the keyboard, not by the letter printed on
// them: on a French keyboard the keys labelled Z S Q D sit where a US
// keyboard has W S A D, and those are the ones that steer player 2. X names
// each key's place with its XKB key name ("AD02"); the input door's tables
// are filled from those names, so the layout never enters into which key
// is which control. Only the labels shown on screens, and M for sound,
// follow what the layout prints.

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstring>
#include <string>

#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/key_places.h"
#include "platform/x_lock.h"

namespace {

// What a US keyboard prints on the letter and digit rows, by place: the
// label shown when the layout's own label is one the font cannot show.
std::string us_label(const std::string& place)
{
    const std::string label = us_row_label(place);
    return label.empty() ? place : label;
}

// Words for the keys whose labels are not one character.
std::string named_label(KeySym sym)
{
    switch (sym) {
    case XK_Up: return "up";
    case XK_Down: return "down";
    case XK_Left: return "left";
    case XK_Right: return "right";
    case XK_Return: return "enter";
    case XK_KP_Enter: return "keypad enter";
    case XK_space: return "space";
    case XK_Tab: return "tab";
    case XK_BackSpace: return "backspace";
    case XK_Shift_L: return "left shift";
    case XK_Shift_R: return "right shift";
    case XK_Control_L: return "left ctrl";
    case XK_Control_R: return "right ctrl";
    case XK_Alt_L: return "left alt";
    case XK_Alt_R: return "right alt";
    default: break;
    }
    const char* name = XKeysymToString(sym);
    std::string text = name != nullptr ? name : "";
    for (char& c : text) {
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The keycode whose XKB name is `place`, 0 if the keyboard has none.
int keycode_named(XkbDescPtr xkb, const std::string& place)
{
    if (place.empty() || place.size() > XkbKeyNameLength) {
        return 0;
    }
    for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < keycode_count; ++code) {
        if (std::strncmp(xkb->names->keys[code].name, place.c_str(), XkbKeyNameLength) == 0) {
            return code;
        }
    }
    return 0;
}

// The keyboard's names, or null; free with XkbFreeKeyboard.
XkbDescPtr keyboard_names(Display* display)
{
    XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (xkb == nullptr) {
        return nullptr;
    }
    if (XkbGetNames(display, XkbKeyNamesMask, xkb) != Success || xkb->names == nullptr ||
        xkb->names->keys == nullptr) {
        XkbFreeKeyboard(xkb, 0, True);
        return nullptr;
    }
    return xkb;
}

KeySym symbol_at(Display* display, int keycode, int level)
{
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), state.group, level);
}

}  // namespace

void fill_key_tables(Display* display, InputDoor& door, const std::vector<ControlBinding>& bindings)
{
    door.control_of_key.fill(-1);
    door.screen_key_of_key.fill(ScreenKey::none);
    XkbDescPtr xkb = display != nullptr ? keyboard_names(display) : nullptr;
    if (xkb == nullptr) {
        return;
    }
    for (const auto& [place, key] : screen_key_places) {
        if (int code = keycode_named(xkb, place); code != 0) {
            door.screen_key_of_key[code] = key;
        }
    }
    for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < keycode_count; ++code) {
        KeySym sym = symbol_at(display, code, 0);
        if (sym == XK_m && door.screen_key_of_key[code] == ScreenKey::none) {
            door.screen_key_of_key[code] = ScreenKey::mute;
        }
    }
    for (const ControlBinding& b : bindings) {
        if (int code = keycode_named(xkb, b.place); code != 0 && b.control >= 0 && b.control < max_controls) {
            door.control_of_key[code] = static_cast<std::int8_t>(b.control);
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
}

std::string label_of_place(Display* display, const std::string& place)
{
    std::string label;
    XkbDescPtr xkb = display != nullptr ? keyboard_names(display) : nullptr;
    if (xkb != nullptr) {
        if (int code = keycode_named(xkb, place); code != 0) {
            KeySym sym = symbol_at(display, code, 0);
            if (sym >= XK_KP_Space && sym <= XK_KP_9) {
                // Keypad keys show their digit whatever NumLock says.
                KeySym digit = symbol_at(display, code, 1);
                sym = digit != NoSymbol ? digit : sym;
                if (sym >= XK_KP_0 && sym <= XK_KP_9) {
                    label = "keypad " + std::string(1, static_cast<char>('0' + (sym - XK_KP_0)));
                }
            }
            if (!label.empty()) {
                // found above
            } else if (sym > 0x20 && sym < 0x7f) {
                label = std::string(1, static_cast<char>(std::toupper(static_cast<int>(sym))));
            } else if (sym != NoSymbol && sym < 0x100) {
                // A Latin-1 letter the font cannot show: the US label.
                label = us_label(place);
            } else if (sym != NoSymbol && (sym & 0xff000000) == 0 && (sym >> 8) != 0xff) {
                // A Cyrillic or Greek label: those keyboards carry the Latin letters too.
                label = us_label(place);
            } else if (sym != NoSymbol) {
                label = named_label(sym);
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    return label.empty() ? us_label(place) : label;
}

std::string place_of_keycode(Display* display, int keycode)
{
    std::string place;
    XkbDescPtr xkb = display != nullptr ? keyboard_names(display) : nullptr;
    if (xkb != nullptr) {
        if (keycode >= xkb->min_key_code && keycode <= xkb->max_key_code) {
            place.assign(xkb->names->keys[keycode].name, strnlen(xkb->names->keys[keycode].name, XkbKeyNameLength));
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    return place;
}

int keycode_of_place(Display* display, const std::string& place)
{
    int code = 0;
    XkbDescPtr xkb = display != nullptr ? keyboard_names(display) : nullptr;
    if (xkb != nullptr) {
        code = keycode_named(xkb, place);
        XkbFreeKeyboard(xkb, 0, True);
    }
    return code != 0 ? code : -1;
}
