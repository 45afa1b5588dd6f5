// The page's input door: key events by their place (KeyboardEvent.code),
// each going into the door as it comes, so that a key tapped between two
// turns still steers. The browser's own action for a key the game uses
// (scrolling on the arrows and Space, its help on F1, Tab moving the focus,
// its fullscreen on F11) is prevented; a key pressed with Ctrl, Alt or the
// system key is left to the browser, so that its shortcuts keep working.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/key_places.h"
#include "platform/web/key_codes.h"
#include "platform/web/web_input.h"

namespace {

InputDoor door;
std::vector<ControlBinding> bindings;
void (*fullscreen_switch)() = nullptr;

// Keys' labels as the layout prints them, by keycode: from the browser's
// layout map when it gives one, else learnt from the keys' events.
std::string learnt_labels[keycode_count];
bool tables_stale = false;

int f11_keycode()
{
    return page_keycode_of_place("FK11");
}

}  // namespace

// The layout's label of the key at KeyboardEvent.code `code` into `out`
// (`size` bytes), "" when the browser does not say.
EM_JS(void, page_layout_label, (const char* code, char* out, int size), {
    var layout = Module.trailsLayout;
    var label = layout ? layout.get(UTF8ToString(code)) : undefined;
    stringToUTF8(label || "", out, size);
});

// Asks the browser for the layout's labels (navigator.keyboard, where there
// is one); the tables are filled again once they come.
EM_JS(void, page_ask_layout, (), {
    if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
        navigator.keyboard.getLayoutMap().then(function(map) {
            Module.trailsLayout = map;
            Module.trailsLayoutChanged = true;
        }).catch(function() {});
    }
});

EM_JS(int, page_take_layout_change, (), {
    var changed = Module.trailsLayoutChanged ? 1 : 0;
    Module.trailsLayoutChanged = false;
    return changed;
});

namespace {

// The layout's label of a key, upper case when it is one printable ASCII
// character; "" when neither the browser's map nor an event told.
std::string layout_label(int keycode)
{
    std::string label;
    const std::string code = page_code_of_keycode(keycode);
    if (!code.empty()) {
        char text[16];
        page_layout_label(code.c_str(), text, sizeof text);
        label = text;
    }
    if (label.empty() && keycode >= 0 && keycode < keycode_count) {
        label = learnt_labels[keycode];
    }
    if (label.size() == 1 && label[0] > 0x20 && label[0] < 0x7f) {
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(label[0]))));
    }
    return "";
}

// Which keycode makes sound go off and on: M by its label, on the US M's
// place until the layout says otherwise.
int mute_keycode()
{
    for (int code = 0; code < keycode_count; ++code) {
        if (!page_place_of_keycode(code).empty() && layout_label(code) == "M") {
            return code;
        }
    }
    return page_keycode_of_place("AB07");
}

void fill_tables()
{
    door.control_of_key.fill(-1);
    door.screen_key_of_key.fill(ScreenKey::none);
    for (const auto& [place, key] : screen_key_places) {
        if (int code = page_keycode_of_place(place); code >= 0) {
            door.screen_key_of_key[code] = key;
        }
    }
    if (int code = mute_keycode(); code >= 0 && door.screen_key_of_key[code] == ScreenKey::none) {
        door.screen_key_of_key[code] = ScreenKey::mute;
    }
    for (const ControlBinding& b : bindings) {
        if (int code = page_keycode_of_place(b.place); code >= 0 && b.control >= 0 && b.control < max_controls) {
            door.control_of_key[code] = static_cast<std::int8_t>(b.control);
        }
    }
    tables_stale = false;
}

bool is_modifier(int keycode)
{
    const std::string place = page_place_of_keycode(keycode);
    return place == "LFSH" || place == "RTSH" || place == "LCTL" || place == "RCTL" || place == "LALT" ||
           place == "RALT" || place == "LWIN" || place == "RWIN";
}

// Whether the game uses the key, so that the browser must not act on it.
bool game_key(int keycode)
{
    return door.control_of_key[keycode] >= 0 || door.screen_key_of_key[keycode] != ScreenKey::none ||
           keycode == f11_keycode();
}

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*)
{
    const int keycode = page_keycode_of_code(e->code);
    if (keycode < 0) {
        return EM_FALSE;
    }
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (down) {
        // The label this layout prints, when the browser has no map of it.
        const std::string key = e->key;
        if (key.size() == 1 && key != learnt_labels[keycode]) {
            const bool was_m = layout_label(keycode) == "M";
            learnt_labels[keycode] = key;
            tables_stale = tables_stale || was_m != (layout_label(keycode) == "M");
        }
        if (tables_stale) {
            fill_tables();
        }
    }
    door_key_event(door, keycode, down);
    if (down && !e->repeat && keycode == f11_keycode() && fullscreen_switch != nullptr) {
        fullscreen_switch();
    }
    const bool shortcut = (e->ctrlKey || e->altKey || e->metaKey) && !is_modifier(keycode);
    return game_key(keycode) && !shortcut ? EM_TRUE : EM_FALSE;
}

}  // namespace

void start_page_keys(void (*fullscreen)())
{
    fullscreen_switch = fullscreen;
    fill_tables();
    page_ask_layout();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, on_key);
}

void let_go_of_page_keys()
{
    std::bitset<keycode_count> none;
    door_set_keys_down(door, none);
    door_release_source(door, keyboard_source);
}

void take_page_input(bool focused)
{
    if (page_take_layout_change() != 0 || tables_stale) {
        fill_tables();
    }
    poll_page_pads(door, focused);
    door_take_presses_of(door, ScreenKey::f11);
}

void bind_controls(const std::vector<ControlBinding>& new_bindings)
{
    bindings = new_bindings;
    fill_tables();
}

std::vector<ControlBinding> bound_controls()
{
    return bindings;
}

ControlSet take_controls()
{
    return door_take_controls(door);
}

bool take_press(ScreenPress& press)
{
    return door_take_press(door, press);
}

bool screen_key_held(ScreenKey key)
{
    return door_screen_key_held(door, key);
}

bool key_held(int keycode)
{
    return keycode >= 0 && keycode < keycode_count && door.keys_down[keycode];
}

void forget_presses()
{
    door_forget_presses(door);
}

int wait_for_input(int)
{
    // A page cannot wait: it takes what came since its last turn.
    handle_input();
    return 0;
}

std::string key_label(const std::string& place)
{
    const int keycode = page_keycode_of_place(place);
    if (keycode >= 0) {
        if (std::string label = layout_label(keycode); !label.empty()) {
            return label;
        }
    }
    if (std::string us = us_row_label(place); !us.empty()) {
        return us;
    }
    static const std::pair<const char*, const char*> named[] = {
        {"UP", "up"},           {"DOWN", "down"},        {"LEFT", "left"},       {"RGHT", "right"},
        {"RTRN", "enter"},      {"KPEN", "keypad enter"}, {"SPCE", "space"},     {"TAB", "tab"},
        {"BKSP", "backspace"},  {"LFSH", "left shift"},  {"RTSH", "right shift"}, {"LCTL", "left ctrl"},
        {"RCTL", "right ctrl"}, {"LALT", "left alt"},    {"RALT", "right alt"},
    };
    for (const auto& [p, word] : named) {
        if (place == p) {
            return word;
        }
    }
    if (place.size() == 3 && place.compare(0, 2, "KP") == 0 && std::isdigit(static_cast<unsigned char>(place[2]))) {
        return "keypad " + place.substr(2);
    }
    return place;
}

int key_code(const std::string& place)
{
    return page_keycode_of_place(place);
}

std::string key_place(int keycode)
{
    return page_place_of_keycode(keycode);
}
