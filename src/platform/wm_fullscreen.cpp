/*
 * Asks the window manager for fullscreen and reads back its answer, through X properties and a
 * client message. learn_wm_state_atoms must run first, as it fills the two atoms that both reading
 * and asking use. Sending is only a request: wm_says_fullscreen reports the change once the window
 * manager has updated the property.
 */
#include "platform/wm_fullscreen.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/x_lock.h"

namespace {

Atom net_wm_state = None;
Atom net_wm_state_fullscreen = None;

}  // namespace

void learn_wm_state_atoms()
{
    net_wm_state = XInternAtom(_xwin.display, "_NET_WM_STATE", False);
    net_wm_state_fullscreen = XInternAtom(_xwin.display, "_NET_WM_STATE_FULLSCREEN", False);
}

Atom wm_state_atom()
{
    return net_wm_state;
}

bool window_manager_running()
{
    Atom check = XInternAtom(_xwin.display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property still returns Success, with a count of 0, so the count is tested too.
    bool found = XGetWindowProperty(_xwin.display, DefaultRootWindow(_xwin.display), check, 0, 1, False, XA_WINDOW,
                                    &type, &format, &count, &after, &data) == Success &&
                 count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

bool wm_says_fullscreen()
{
    if (net_wm_state == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool full = false;
    if (XGetWindowProperty(_xwin.display, _xwin.wm_window, net_wm_state, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands back 32-bit items as longs, the size of an Atom, so the data reads as an Atom
        // array.
        const Atom* states = reinterpret_cast<const Atom*>(data);
        full = std::find(states, states + count, net_wm_state_fullscreen) != states + count;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return full;
}

void send_wm_fullscreen(bool add)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = _xwin.wm_window;
    ev.xclient.message_type = net_wm_state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(net_wm_state_fullscreen);
    ev.xclient.data.l[3] = 1;  // asked by an application
    // It goes to the root window with the masks a window manager selects there, which is how the
    // request reaches it.
    XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}
