/*
 * Turns key places into words a player can read, and checks how a place is written. The lookups
 * compare text against short tables and fall back to null or to the place itself. keys_text takes
 * its labelling function from the caller and recognises arrows and keypad keys purely by the
 * spelling of the labels, such as the "up" and "keypad 8" that us_key_label returns, so a changed
 * spelling there also changes the line it builds.
 */
#include "app/key_names.h"

#include <cctype>
#include <utility>

#include "platform/key_places.h"

const char* reserved_key_name(const std::string& place)
{
    for (const auto& [name, key] : screen_key_places) {
        if (place != name) {
            continue;
        }
        switch (key) {
        case ScreenKey::esc: return "Esc";
        case ScreenKey::f1: return "F1";
        case ScreenKey::f11: return "F11";
        case ScreenKey::space: return "Space";
        case ScreenKey::enter: return "Enter";
        default: return nullptr;
        }
    }
    return nullptr;
}

bool looks_like_key_place(const std::string& place)
{
    // Only the form is checked: "ZZZZ" passes whether or not a keyboard has such a key.
    if (place.empty() || place.size() > 4) {
        return false;
    }
    for (char c : place) {
        // The casts are needed because isupper and isdigit are undefined for negative char values.
        if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' &&
            c != '-') {
            return false;
        }
    }
    return true;
}

std::string us_key_label(const std::string& place)
{
    if (std::string letter = us_row_label(place); !letter.empty()) {
        return letter;
    }
    static const std::pair<const char*, const char*> named[] = {
        {"UP", "up"}, {"DOWN", "down"}, {"LEFT", "left"}, {"RGHT", "right"}, {"SPCE", "space"}, {"RTRN", "enter"},
        {"TAB", "tab"}, {"LFSH", "left shift"}, {"RTSH", "right shift"}, {"LCTL", "left ctrl"},
        {"RCTL", "right ctrl"}, {"BKSP", "backspace"},
    };
    for (const auto& [name, label] : named) {
        if (place == name) {
            return label;
        }
    }
    // Only a single keypad digit is reworded: KP8 gives "keypad 8", while the four-character KPEN
    // falls through and is returned as it is.
    if (place.size() == 3 && place.compare(0, 2, "KP") == 0 && std::isdigit(static_cast<unsigned char>(place[2]))) {
        return std::string("keypad ") + place[2];
    }
    return place;
}

std::string keys_text(const KeySet& keys, const std::function<std::string(const std::string&)>& label)
{
    std::string labels[4];
    bool keypad = true;
    for (int d = 0; d < 4; ++d) {
        labels[d] = label(keys.places[d]);
        // "keypad " is seven characters, so a matching label has eight and its key sits at index
        // 7. One label of another form turns the short line off for all four.
        keypad = keypad && labels[d].size() == 8 && labels[d].compare(0, 7, "keypad ") == 0;
    }
    // The order counts: arrows bound as down, up, left, right are spelled out one by one.
    if (labels[0] == "up" && labels[1] == "down" && labels[2] == "left" && labels[3] == "right") {
        return "arrow keys";
    }
    if (keypad) {
        return std::string("keypad ") + labels[0][7] + " " + labels[1][7] + " " + labels[2][7] + " " + labels[3][7];
    }
    return labels[0] + " " + labels[1] + " " + labels[2] + " " + labels[3];
}
