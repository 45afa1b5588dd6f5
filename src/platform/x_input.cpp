// The real input door: the key events of the game's window, taken from the
// X queue in the order they came, before the library's own input handling
// sees them. The library looks at its key-state array only every so often
// and loses a press and release that fall between two looks; here every
// event counts, and by the key's place from the very first one.

#include <allegro.h>
#include <xalleg.h>
#include <X11/XKBlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pad_seats.h"
#include "platform/x_lock.h"

namespace {

// Fed under the library's lock on the X connection, by whichever thread
// hands the library its input (only the game's own once the window is
// open); read by the game's thread under the same lock.
InputDoor door;
std::vector<ControlBinding> bindings;
bool tables_filled = false;

// The library's keycode table as last seen: it rebuilds it when the
// layout changes, and the door's tables (M by its label) follow.
int library_table[sizeof _xwin.keycode_to_scancode / sizeof _xwin.keycode_to_scancode[0]];

void fill_tables()
{
    fill_key_tables(_xwin.display, door, bindings);
    std::memcpy(library_table, _xwin.keycode_to_scancode, sizeof library_table);
    tables_filled = true;
}

Bool is_key_event(Display*, XEvent* event, XPointer)
{
    return event->type == KeyPress || event->type == KeyRelease;
}

// Without detectable auto-repeat a held key comes as a release and a press
// with the same time stamp: that release is no release.
bool release_of_auto_repeat(Display* display, const XEvent& release)
{
    if (XEventsQueued(display, QueuedAlready) == 0) {
        return false;
    }
    XEvent next;
    XPeekEvent(display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time;
}

}  // namespace

// The library's own routine for a key event of its window, which the
// library calls for each key event it reads itself. The game's input
// handler takes the key events out of the queue before the library sees
// it, but the library reads the server again while it handles the rest (a
// focus change, an exposure), and a key event that arrives just then is
// read by the library. Defined here in the library's place, so that such a
// key, too, comes to the door, in its order; the library's own key-state
// array, which the game does not read, is then no longer kept.
extern "C" void _xwin_keyboard_handler(XKeyEvent* event, int)
{
    door_key_event(door, static_cast<int>(event->keycode), event->type == KeyPress);
}

void start_key_intake()
{
    XLockGuard lock;
    if (_xwin.display == nullptr) {
        return;
    }
    Bool supported = False;
    XkbSetDetectableAutoRepeat(_xwin.display, True, &supported);
    fill_tables();
}

namespace {

// Moves the key events already in Xlib's queue into the door, in order.
void take_queued_key_events(Display* display)
{
    XEvent event;
    while (XCheckIfEvent(display, &event, is_key_event, nullptr)) {
        if (event.type == KeyRelease && release_of_auto_repeat(display, event)) {
            continue;
        }
        door_key_event(door, static_cast<int>(event.xkey.keycode), event.type == KeyPress);
    }
}

}  // namespace

bool take_key_events()
{
    Display* display = _xwin.display;
    if (display == nullptr) {
        return false;
    }
    if (tables_filled && std::memcmp(library_table, _xwin.keycode_to_scancode, sizeof library_table) != 0) {
        fill_tables();
    }
    // Everything the server has sent so far, then the key events out of it.
    XEventsQueued(display, QueuedAfterReading);
    take_queued_key_events(display);
    // A key event the library reads itself while it handles the rest still
    // comes to the door, through _xwin_keyboard_handler above.
    return XEventsQueued(display, QueuedAlready) > 0;
}

void let_go_of_keyboard()
{
    XLockGuard lock;
    door_release_source(door, keyboard_source);
}

void resync_held_keys()
{
    XLockGuard lock;
    if (_xwin.display == nullptr) {
        return;
    }
    char keys[32] = {};
    XQueryKeymap(_xwin.display, keys);
    std::bitset<keycode_count> down;
    for (int code = 0; code < keycode_count; ++code) {
        down[code] = (keys[code / 8] & (1 << (code % 8))) != 0;
    }
    door_set_keys_down(door, down);
}

int take_fullscreen_presses()
{
    XLockGuard lock;
    return door_take_presses_of(door, ScreenKey::f11);
}

void bind_controls(const std::vector<ControlBinding>& new_bindings)
{
    XLockGuard lock;
    bindings = new_bindings;
    if (tables_filled) {
        fill_tables();
    }
}

std::vector<ControlBinding> bound_controls()
{
    XLockGuard lock;
    return bindings;
}

ControlSet take_controls()
{
    XLockGuard lock;
    return door_take_controls(door);
}

bool take_press(ScreenPress& press)
{
    XLockGuard lock;
    return door_take_press(door, press);
}

bool screen_key_held(ScreenKey key)
{
    XLockGuard lock;
    return door_screen_key_held(door, key);
}

bool key_held(int keycode)
{
    XLockGuard lock;
    return keycode >= 0 && keycode < keycode_count && door.keys_down[keycode];
}

void forget_presses()
{
    XLockGuard lock;
    door_forget_presses(door);
}

int wait_for_input(int max_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool pending = false;
    int fd = -1;
    {
        XLockGuard lock;
        if (_xwin.display != nullptr) {
            pending = XEventsQueued(_xwin.display, QueuedAfterFlush) > 0 || !door.presses.empty();
            fd = ConnectionNumber(_xwin.display);
        }
    }
    if (fd < 0) {
        return 0;  // no window: nothing to wait for
    }
    if (pads_connected()) {
        max_ms = std::min(max_ms, pad_look_ms);
    }
    if (!pending && max_ms > 0) {
        pollfd watch{fd, POLLIN, 0};
        poll(&watch, 1, max_ms);  // a signal ends it early, as it should
    }
    handle_input();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string key_label(const std::string& place)
{
    XLockGuard lock;
    return label_of_place(_xwin.display, place);
}

std::string key_place(int keycode)
{
    XLockGuard lock;
    return place_of_keycode(_xwin.display, keycode);
}

int key_code(const std::string& place)
{
    XLockGuard lock;
    return keycode_of_place(_xwin.display, place);
}

PadSink pads_into_door()
{
    return pads_into(door);
}
