/*
 * Merges the events of the keyboard and the other sources into two outputs: a set of controls for
 * the frame and a queue of presses for the screens. Each source has its own held set, so one
 * letting go does not end what another holds, while presses gather in one shared set until the
 * frame takes them. The keyboard's held set is derived from the keys down and the binding table,
 * and screen keys are counted apart from the controls.
 */
#include "platform/input_door.h"

#include <algorithm>

namespace {

// The control must have passed valid_control first: a negative or too large shift is undefined.
constexpr ControlSet bit(int control)
{
    return ControlSet{1} << control;
}

bool valid_keycode(int keycode)
{
    return keycode >= 0 && keycode < keycode_count;
}

bool valid_control(int control)
{
    return control >= 0 && control < max_controls;
}

// A full queue loses its oldest press, so the newest still gets in.
void queue_press(InputDoor& door, const ScreenPress& press)
{
    if (door.presses.size() >= max_queued_presses) {
        door.presses.pop_front();
    }
    door.presses.push_back(press);
}

// The keyboard's held controls, from the keys held now.
ControlSet keyboard_controls(const InputDoor& door)
{
    ControlSet held = 0;
    for (int code = 0; code < keycode_count; ++code) {
        int control = door.control_of_key[code];
        if (door.keys_down[code] && valid_control(control)) {
            held |= bit(control);
        }
    }
    return held;
}

// A count, not a flag, since several keys can stand for one screen key; it stays held until the
// last is up. A release without a press leaves the count at zero.
void count_screen_key(InputDoor& door, ScreenKey key, bool down)
{
    auto& count = door.screen_held[static_cast<int>(key)];
    if (down) {
        ++count;
    } else if (count > 0) {
        --count;
    }
}

}  // namespace

void door_key_event(InputDoor& door, int keycode, bool down)
{
    if (!valid_keycode(keycode)) {
        return;
    }
    const bool was_down = door.keys_down[keycode];
    const int control = door.control_of_key[keycode];
    const ScreenKey key = door.screen_key_of_key[keycode];
    if (down) {
        door.keys_down.set(keycode);
        if (!was_down) {
            if (valid_control(control)) {
                door.held[keyboard_source] |= bit(control);
                door.pressed |= bit(control);
            }
            if (key != ScreenKey::none) {
                count_screen_key(door, key, true);
            }
        }
        // Every key goes to the screens, with or without a screen key of its
        // own: the keys screen binds any key by its place.
        queue_press(door, {keycode, key, was_down});
    } else if (was_down) {
        door.keys_down.reset(keycode);
        // Rebuilt rather than cleared by one bit: with two keys on control 3, releasing one leaves
        // bit 8 set by the other.
        door.held[keyboard_source] = keyboard_controls(door);
        if (key != ScreenKey::none) {
            count_screen_key(door, key, false);
        }
    }
}

void door_control_event(InputDoor& door, int source, int control, bool down)
{
    if (source <= keyboard_source || source >= source_count || !valid_control(control)) {
        return;
    }
    if (down) {
        // Only a change from up to down is a press; a repeated down adds nothing.
        if ((door.held[source] & bit(control)) == 0) {
            door.pressed |= bit(control);
        }
        door.held[source] |= bit(control);
    } else {
        door.held[source] &= ~bit(control);
    }
}

void door_screen_key_event(InputDoor& door, ScreenKey key, bool down)
{
    if (key == ScreenKey::none) {
        return;
    }
    count_screen_key(door, key, down);
    if (down) {
        queue_press(door, {-1, key, false});
    }
}

void door_release_source(InputDoor& door, int source)
{
    if (source < 0 || source >= source_count) {
        return;
    }
    door.held[source] = 0;
    if (source == keyboard_source) {
        for (int code = 0; code < keycode_count; ++code) {
            // Needs the keys still marked down, so it runs before the reset.
            if (door.keys_down[code] && door.screen_key_of_key[code] != ScreenKey::none) {
                count_screen_key(door, door.screen_key_of_key[code], false);
            }
        }
        door.keys_down.reset();
    }
}

// Takes over a whole keyboard state without making presses: held controls and screen counts
// follow, but nothing is queued or added to `pressed`.
void door_set_keys_down(InputDoor& door, const std::bitset<keycode_count>& down)
{
    for (int code = 0; code < keycode_count; ++code) {
        if (door.keys_down[code] != down[code] && door.screen_key_of_key[code] != ScreenKey::none) {
            count_screen_key(door, door.screen_key_of_key[code], down[code]);
        }
    }
    door.keys_down = down;
    door.held[keyboard_source] = keyboard_controls(door);
}

ControlSet door_take_controls(InputDoor& door)
{
    // A tap of control 2 between two frames leaves held at 0 but pressed at 4, so this call
    // returns 4 and the next 0.
    ControlSet controls = door.pressed;
    for (ControlSet held : door.held) {
        controls |= held;
    }
    door.pressed = 0;
    return controls;
}

bool door_take_press(InputDoor& door, ScreenPress& press)
{
    if (door.presses.empty()) {
        return false;
    }
    press = door.presses.front();
    door.presses.pop_front();
    return true;
}

int door_take_presses_of(InputDoor& door, ScreenKey key)
{
    int count = 0;
    auto fresh_press_of_key = [&](const ScreenPress& p) {
        if (p.key != key) {
            return false;
        }
        // Repeats leave the queue uncounted: fresh, repeat, fresh removes three and returns 2.
        // Other keys' presses keep their order.
        count += p.repeat ? 0 : 1;
        return true;
    };
    door.presses.erase(std::remove_if(door.presses.begin(), door.presses.end(), fresh_press_of_key),
                       door.presses.end());
    return count;
}

void door_forget_presses(InputDoor& door)
{
    door.presses.clear();
    door.pressed = 0;
}

bool door_screen_key_held(const InputDoor& door, ScreenKey key)
{
    return door.screen_held[static_cast<int>(key)] > 0;
}
