#include "platform/x_input_hook.h"

#include <atomic>
#include <iterator>

#include "platform/desktop.h"
#include "platform/monitors.h"
#include "platform/wm_fullscreen.h"
#include "platform/x_lock.h"

// For XESetWireToEvent, as in x_connection.cpp. Last, because it defines min
// and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

// The library's own handling of pending X input, which the hook wraps;
// exported by the library but not declared in its headers.
extern "C" void _xwin_private_handle_input(void);

namespace {

// Raised as the events come in, on whichever thread reads the X connection;
// taken on the game's thread.
std::atomic<bool> wm_state_touched{false};
std::atomic<bool> window_configured{false};
std::atomic<bool> monitors_changed{false};

// Notes what the game's thread must act on in one event, without taking it.
void note(Display* display, const XEvent& event)
{
    if (event.type == PropertyNotify && event.xproperty.window == _xwin.wm_window &&
        event.xproperty.atom == wm_state_atom()) {
        wm_state_touched = true;
    }
    if (event.type == ConfigureNotify && event.xconfigure.window == _xwin.wm_window) {
        window_configured = true;
    } else if (is_monitor_change(display, event)) {
        monitors_changed = true;
    }
}

// Xlib's converters of the events noted here, one for each event type: the
// note is made as Xlib reads an event off the connection. Looking at the
// queue before handing it to the library is not enough: the library reads
// the connection again before it takes events off the queue, and drops
// those it has no use for, so that a resize that came in just then would go
// unnoticed, and the window be left showing the picture placed for its old
// size.
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent xlib_converter[128] = {};

// Called by Xlib, with the display locked, for each event of the noted
// types that it reads.
Bool note_as_read(Display* display, XEvent* event, xEvent* wire)
{
    WireToEvent converter = xlib_converter[wire->u.u.type & 0x7f];
    Bool queued = converter != nullptr ? converter(display, event, wire) : False;
    if (queued) {
        note(display, *event);
    }
    return queued;
}

// Puts note_as_read in the place of Xlib's converter of events of `type`.
void note_each_read(Display* display, int type)
{
    if (type > 0 && type < static_cast<int>(std::size(xlib_converter))) {
        xlib_converter[type] = XESetWireToEvent(display, type, note_as_read);
    }
}

// Looks at an event already queued when the hook was put in place.
Bool note_queued(Display* display, XEvent* event, XPointer)
{
    note(display, *event);
    return False;
}

// Takes the library's place as its X input handler: the library calls it
// with its lock held, from its input thread or from handle_input.
void handle_x_input()
{
    if (_xwin.display == nullptr) {
        return;
    }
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
    Display* display = _xwin.display;
    if (display != nullptr) {
        // What is queued already first, then each event as it is read.
        XEvent unused;
        XCheckIfEvent(display, &unused, note_queued, nullptr);
        for (int type : {PropertyNotify, ConfigureNotify, monitor_change_event_type()}) {
            note_each_read(display, type);
        }
    }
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
