#include "platform/x_input_hook.h"

#include <atomic>
#include <utility>

#include "platform/desktop.h"
#include "platform/monitors.h"
#include "platform/wm_fullscreen.h"
#include "platform/x_lock.h"

// The library's own handling of pending X input, which the hook wraps;
// exported by the library but not declared in its headers.
extern "C" void _xwin_private_handle_input(void);

namespace {

// Raised by the hook, on whichever thread hands the library its X input;
// taken on the game's thread.
std::atomic<bool> wm_state_touched{false};
std::atomic<bool> window_configured{false};
std::atomic<bool> monitors_changed{false};

// Set when the pending input holds a focus change made by another
// program's grab of the keyboard; the window's loss of focus that follows
// is then no pause.
bool focus_taken_by_grab = false;

// Looks at the pending X events without taking any, noting a change of the
// window manager's state of the window and a focus taken by a grab.
Bool note_wm_state(Display*, XEvent* event, XPointer)
{
    if (event->type == PropertyNotify && event->xproperty.window == _xwin.wm_window &&
        event->xproperty.atom == wm_state_atom()) {
        wm_state_touched = true;
    }
    // Another program holding the keyboard for a moment (a desktop's own
    // shortcut) takes the focus with the grab and gives it back after.
    if (event->type == FocusOut && event->xfocus.mode == NotifyGrab) {
        focus_taken_by_grab = true;
    }
    return False;
}

// Looks at the pending X events without taking any, noting a new size or
// place of the window and a change of the monitors.
Bool note_geometry(Display* display, XEvent* event, XPointer)
{
    if (event->type == ConfigureNotify && event->xconfigure.window == _xwin.wm_window) {
        window_configured = true;
    } else if (is_monitor_change(display, *event)) {
        monitors_changed = true;
    }
    return False;
}

// Takes the library's place as its X input handler: the library calls it
// with its lock held, from its input thread or from handle_input.
void handle_x_input()
{
    if (_xwin.display == nullptr) {
        return;
    }
    XEvent unused;
    XCheckIfEvent(_xwin.display, &unused, note_wm_state, nullptr);
    XCheckIfEvent(_xwin.display, &unused, note_geometry, nullptr);
    // Keys go to the input door; the library gets the rest, and only when
    // there is some, since with an empty queue it would read the server
    // again and take in key events of its own.
    if (take_key_events()) {
        _xwin_private_handle_input();
    }
}

}  // namespace

void hook_x_input()
{
    _xwin_input_handler = handle_x_input;
}

bool take_wm_state_touched()
{
    return wm_state_touched.exchange(false);
}

bool take_window_configured()
{
    return window_configured.exchange(false);
}

bool take_monitors_changed()
{
    return monitors_changed.exchange(false);
}

bool take_focus_taken_by_grab()
{
    return std::exchange(focus_taken_by_grab, false);
}
