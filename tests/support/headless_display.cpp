// The display the tests link: no window, no clock, no keyboard driver.

#include "headless_display.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "allegro_fixture.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/key_places.h"
#include "play/controls.h"

namespace {

struct State {
    int frames = 0;
    long paused = 0;
    bool closed = false;
    bool focus_lost = false;
    std::vector<std::uint8_t> last;
    PictureColours colours = PictureColours::design;
    std::function<void(int)> present_hook;
    std::function<void(int)> pause_hook;
    std::function<void(int)> wait_hook;
    InputDoor door;
    std::vector<ControlBinding> bindings;
};

// A US keyboard with evdev's keycodes, as Xvfb has it.
const std::map<std::string, int>& keyboard()
{
    static const std::map<std::string, int> codes = [] {
        std::map<std::string, int> c = {
            {"ESC", 9},   {"FK01", 67}, {"FK11", 95}, {"SPCE", 65}, {"RTRN", 36}, {"KPEN", 104},
            {"TAB", 23},  {"UP", 111},  {"DOWN", 116}, {"LEFT", 113}, {"RGHT", 114}, {"PGUP", 112},
            {"PGDN", 117}, {"KP8", 80}, {"KP5", 84},  {"KP4", 83},  {"KP6", 85},  {"KP2", 88},
            {"LFSH", 50}, {"NMLK", 77}, {"RTSH", 62}, {"LCTL", 37}, {"RCTL", 105}, {"BKSP", 22},
        };
        for (int i = 1; i <= 10; ++i) {
            // Four characters and the terminating zero, so the number must stay at two digits:
            // AE01 gives keycode 10 and AE10 gives 19.
            char name[5];
            std::snprintf(name, sizeof name, "AE%02d", i);
            c[name] = 9 + i;
            std::snprintf(name, sizeof name, "AD%02d", i);
            c[name] = 23 + i;
        }
        for (int i = 1; i <= 9; ++i) {
            char name[5];
            std::snprintf(name, sizeof name, "AC%02d", i);
            c[name] = 37 + i;
        }
        for (int i = 1; i <= 7; ++i) {
            char name[5];
            std::snprintf(name, sizeof name, "AB%02d", i);
            c[name] = 51 + i;
        }
        return c;
    }();
    return codes;
}

// Rebuilds both key tables of the door from s.bindings. They are cleared first, so a key that is
// no longer bound stops steering; -1 and ScreenKey::none mark keys without a meaning.
void fill_tables(State& s)
{
    s.door.control_of_key.fill(-1);
    s.door.screen_key_of_key.fill(ScreenKey::none);
    for (const auto& [place, key] : screen_key_places) {
        // at() throws for an unknown place, so each place in screen_key_places needs an entry in
        // keyboard().
        s.door.screen_key_of_key[keyboard().at(place)] = key;
    }
    // M by its label, which a US keyboard prints at AB07.
    s.door.screen_key_of_key[keyboard().at("AB07")] = ScreenKey::mute;
    // A binding to a place this keyboard lacks is skipped. When two bindings name the same place,
    // the later one wins.
    for (const ControlBinding& b : s.bindings) {
        auto found = keyboard().find(b.place);
        if (found != keyboard().end()) {
            s.door.control_of_key[found->second] = static_cast<std::int8_t>(b.control);
        }
    }
}

void fill_tables(State& s);

// Starts with the game's own keys bound, as main binds them.
State& state()
{
    // The initialiser fills a local State and hands it to fill_tables. Calling state() in here
    // would re-enter the initialisation of the same static, which is undefined behaviour.
    static State s = [] {
        State fresh;
        fresh.bindings = control_bindings(player_keys);
        fill_tables(fresh);
        return fresh;
    }();
    return s;
}

}  // namespace

namespace headless {

// The key bindings outlive a reset, everything else returns to its default. The tables sit inside
// the door, which is replaced too, so they are filled again last.
void reset()
{
    // Moved out first, because the assignment below overwrites the whole State.
    std::vector<ControlBinding> bindings = std::move(state().bindings);
    state() = State{};
    state().bindings = std::move(bindings);
    fill_tables(state());
}

PictureColours presenting_colours()
{
    return state().colours;
}

void on_wait(std::function<void(int)> hook)
{
    state().wait_hook = std::move(hook);
}

int keycode_of(const std::string& place)
{
    auto found = keyboard().find(place);
    return found == keyboard().end() ? -1 : found->second;
}

void hold_key(const std::string& place)
{
    door_key_event(state().door, keycode_of(place), true);
}

void release_key(const std::string& place)
{
    door_key_event(state().door, keycode_of(place), false);
}

void tap_key(const std::string& place)
{
    hold_key(place);
    release_key(place);
}

void release_all()
{
    door_release_source(state().door, keyboard_source);
}

InputDoor& door()
{
    return state().door;
}

int frames_presented()
{
    return state().frames;
}

// The reference leads to the buffer that the next present_frame overwrites and reset empties; a
// test comparing two frames must copy the first.
const std::vector<std::uint8_t>& last_frame()
{
    return state().last;
}

long paused_ms()
{
    return state().paused;
}

void on_present(std::function<void(int)> hook)
{
    state().present_hook = std::move(hook);
}

void on_pause(std::function<void(int)> hook)
{
    state().pause_hook = std::move(hook);
}

void press_close_button()
{
    state().closed = true;
}

void lose_focus()
{
    state().focus_lost = true;
}

}  // namespace headless

bool init_display(int, int, bool, std::ostream&)
{
    start_allegro_headless();
    return true;
}

void init_headless_display()
{
    start_allegro_headless();
}

// Expects rows packed without gaps, width times height bytes. The pixels are copied and the count
// raised before the hook runs, so in the first call the hook gets 1 and last_frame() already holds
// that frame.
void present_frame(const std::uint8_t* pixels, int width, int height)
{
    State& s = state();
    s.last.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    ++s.frames;
    if (s.present_hook) {
        s.present_hook(s.frames);
    }
}

void present_in_colours(PictureColours colours)
{
    state().colours = colours;
}

// Returns at once: the time is only added up. The hook runs after the addition, so paused_ms()
// read inside it includes this pause.
void pause_ms(int ms)
{
    State& s = state();
    s.paused += ms;
    if (s.pause_hook) {
        s.pause_hook(ms);
    }
}

void handle_input()
{
}

// Reading does not clear it: once the close button is pressed this stays true until reset.
bool close_requested()
{
    return state().closed;
}

int ending_signal()
{
    return 0;
}

void forget_typed_keys()
{
}

void protect_console_output()
{
}

// Reading clears it, so one lose_focus() is reported once, and several before a read count as one.
bool take_focus_lost()
{
    bool lost = state().focus_lost;
    state().focus_lost = false;
    return lost;
}

// Only the bindings and the two lookup tables change; which keys are down in the door is left as
// it was.
void bind_controls(const std::vector<ControlBinding>& bindings)
{
    state().bindings = bindings;
    fill_tables(state());
}

std::vector<ControlBinding> bound_controls()
{
    return state().bindings;
}

ControlSet take_controls()
{
    return door_take_controls(state().door);
}

bool take_press(ScreenPress& press)
{
    return door_take_press(state().door, press);
}

bool screen_key_held(ScreenKey key)
{
    return door_screen_key_held(state().door, key);
}

bool key_held(int keycode)
{
    // The range check comes before the lookup, so the -1 that keycode_of gives for an unknown
    // place reads as not held.
    return keycode >= 0 && keycode < keycode_count && state().door.keys_down[keycode];
}

void forget_presses()
{
    door_forget_presses(state().door);
}

// Waits add to the same total as pause_ms, so paused_ms() covers both. The full max_ms is returned
// even when the hook presses a key during the wait.
int wait_for_input(int max_ms)
{
    State& s = state();
    s.paused += max_ms;
    if (s.wait_hook) {
        s.wait_hook(max_ms);
    }
    return max_ms;
}

// Places for which us_row_label returns an empty string are shown by their place name instead.
std::string key_label(const std::string& place)
{
    // A US layout: the letter keys carry their US letters.
    const std::string letter = us_row_label(place);
    return letter.empty() ? place : letter;
}

// The reverse of keycode_of, found by scanning the table. No two places there share a keycode, so
// the match is unique; an unknown keycode gives an empty string, as keycode_of gives -1 for an
// unknown place.
std::string key_place(int keycode)
{
    for (const auto& [place, code] : keyboard()) {
        if (code == keycode) {
            return place;
        }
    }
    return "";
}

int key_code(const std::string& place)
{
    return headless::keycode_of(place);
}

// No pads without a display.
void take_pads_for_players(int, const std::array<bool, 4>&) {}

std::string slot_pad_name(int)
{
    return {};
}

bool move_slot_pad(int, int)
{
    return false;
}
