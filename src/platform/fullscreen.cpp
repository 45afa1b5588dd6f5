// The window's size and fullscreen. In the window the picture is enlarged by
// the largest whole factor that fits 90 % of the desktop. Fullscreen (F11,
// --fullscreen, or the window manager's own fullscreen) shows it at the
// largest whole factor that fits the whole screen, centred on black. The
// monitor's mode is never changed and the keyboard never grabbed: under a
// window manager fullscreen is its standard state (_NET_WM_STATE_FULLSCREEN),
// on a bare X server a window covering the screen.

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/x_lock.h"

// The library's own handling of pending X input, which the handler below
// wraps; exported by the library but not declared in its headers.
extern "C" void _xwin_private_handle_input(void);

namespace {

using Clock = std::chrono::steady_clock;

int picture_w = 0;
int picture_h = 0;
int windowed_scale = 1;
bool fullscreen = false;

// Where the window shows the picture: enlarged by `scale`, its top-left
// corner at (x, y) in window pixels.
struct Placement {
    int scale = 1, x = 0, y = 0;
};
Placement placement;

Atom net_wm_state = None;
Atom net_wm_state_fullscreen = None;

// Raised by the input handler, on whichever thread hands the library its X
// input, when the window manager has changed the window's state; the game's
// thread then looks at what it says.
std::atomic<bool> wm_state_touched{false};
// Whether the window manager last said the window is fullscreen: the game
// follows the window manager's changes, not a state it does not keep.
bool wm_said_fullscreen = false;

// The largest whole factor at which the picture fits in 90 % of the desktop.
int window_scale(int desk_w, int desk_h)
{
    int by_width = desk_w * 9 / (10 * picture_w);
    int by_height = desk_h * 9 / (10 * picture_h);
    return std::max(1, std::min(by_width, by_height));
}

bool desktop_size(int& w, int& h)
{
    return get_desktop_resolution(&w, &h) == 0 && w > 0 && h > 0;
}

// Looks at the pending X events without taking any, noting a change of the
// window manager's state of the window.
Bool note_wm_state(Display*, XEvent* event, XPointer)
{
    if (event->type == PropertyNotify && event->xproperty.window == _xwin.wm_window &&
        event->xproperty.atom == net_wm_state) {
        wm_state_touched = true;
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
    // Keys go to the input door; the library gets the rest, and only when
    // there is some, since with an empty queue it would read the server
    // again and take in key events of its own.
    if (take_key_events()) {
        _xwin_private_handle_input();
    }
}

bool window_manager_running()
{
    Atom check = XInternAtom(_xwin.display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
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
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool full = false;
    if (XGetWindowProperty(_xwin.display, _xwin.wm_window, net_wm_state, 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        full = std::find(states, states + count, net_wm_state_fullscreen) != states + count;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return full;
}

// Asks the window manager to add (1) or remove (0) the fullscreen state.
void send_wm_fullscreen(long add)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = _xwin.wm_window;
    ev.xclient.message_type = net_wm_state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = add;
    ev.xclient.data.l[1] = static_cast<long>(net_wm_state_fullscreen);
    ev.xclient.data.l[3] = 1;  // asked by an application
    XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Lets the window cover the screen: the size limits that the library fixes
// to its mode's size go, then the window manager is asked for its
// fullscreen state, or, on a bare server, the window moves to the corner
// and over every other window.
void cover_screen()
{
    XLockGuard lock;
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = 0;
        XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
        XFree(hints);
    }
    if (window_manager_running()) {
        send_wm_fullscreen(1);
    } else {
        XMoveWindow(_xwin.display, _xwin.wm_window, 0, 0);
        XRaiseWindow(_xwin.display, _xwin.wm_window);
    }
    XFlush(_xwin.display);
}

// Centres the picture at the largest whole factor that fits w x h pixels.
void place_centred(int w, int h)
{
    int s = std::max(1, std::min(w / picture_w, h / picture_h));
    placement = {s, (w - s * picture_w) / 2, (h - s * picture_h) / 2};
}

// Sets the library's windowed mode at the window's size or at the screen's,
// with the palette, the title and a black screen, and places the picture.
bool set_mode(bool full)
{
    int w = picture_w * windowed_scale;
    int h = picture_h * windowed_scale;
    if (full && !desktop_size(w, h)) {
        return false;
    }
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, 0, 0) != 0) {
        return false;
    }
    // Desktops do not all start an 8-bit window with the VGA colours.
    set_palette(default_palette);
    set_window_title("trails");
    clear_bitmap(screen);
    if (full) {
        place_centred(w, h);
        cover_screen();
    } else {
        placement = {windowed_scale, 0, 0};
    }
    fullscreen = full;
    return true;
}

// A focus request can still fail if the window manager hides the window
// again meanwhile; the next look tries again.
int ignore_failed_focus(Display*, XErrorEvent*)
{
    return 0;
}

// Gives the shown window the keyboard focus. Called with the library's lock
// held, so no other thread meets the error handler meanwhile.
void take_focus()
{
    XSync(_xwin.display, False);
    XErrorHandler earlier = XSetErrorHandler(ignore_failed_focus);
    XSetInputFocus(_xwin.display, _xwin.wm_window, RevertToParent, CurrentTime);
    XSync(_xwin.display, False);
    XSetErrorHandler(earlier);
}

bool has_focus()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(_xwin.display, &focus, &revert);
    return focus == PointerRoot || focus == _xwin.wm_window || focus == _xwin.window;
}

// Waits, up to a second, until the new window is shown, at its full size
// when fullscreen under a window manager, and has the keyboard focus back
// if it had it before (`focused`): a window manager may not give it to a
// window that shows itself again, so the window takes it as soon as it can.
// Hands the library the input that comes meanwhile.
void wait_until_settled(bool full, bool focused)
{
    auto deadline = Clock::now() + std::chrono::seconds(1);
    int screen_w = 0, screen_h = 0;
    desktop_size(screen_w, screen_h);
    for (;;) {
        bool settled = false;
        {
            XLockGuard lock;
            XSync(_xwin.display, False);
            XWindowAttributes attrs{};
            XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attrs);
            bool shown = attrs.map_state == IsViewable;
            bool sized = !full || (attrs.width >= screen_w && attrs.height >= screen_h);
            bool focus_back = !focused || has_focus();
            if (shown && !focus_back) {
                take_focus();
            }
            settled = shown && sized && focus_back;
        }
        _xwin_handle_input();
        if (settled || Clock::now() > deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Switches to fullscreen or back to the window, and shows `shown` again at
// the new size. The switch takes the focus away for a moment and the
// library then lets go of every key: keys still held are held again
// afterwards, and the moment does not count as a loss of focus.
void switch_to(bool full, BITMAP* shown)
{
    if (fullscreen && !full) {
        XLockGuard lock;
        if (window_manager_running()) {
            send_wm_fullscreen(0);
        }
    }
    bool focused = false;
    {
        XLockGuard lock;
        focused = has_focus();
    }
    bool was_full = fullscreen;
    if (!set_mode(full) && !set_mode(was_full)) {
        std::cerr << "trails: the window was lost: " << allegro_error << '\n';
        std::exit(1);
    }
    wait_until_settled(fullscreen, focused);

    {
        XLockGuard lock;
        wm_said_fullscreen = net_wm_state != None && wm_says_fullscreen();
        wm_state_touched = false;
        // A window manager fits a fullscreen window to one monitor, which
        // may be smaller than the whole X screen: centre on what it shows.
        if (fullscreen && wm_said_fullscreen) {
            XWindowAttributes attrs{};
            XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attrs);
            if (attrs.width > 0 && attrs.height > 0 && (attrs.width < SCREEN_W || attrs.height < SCREEN_H)) {
                clear_bitmap(screen);
                place_centred(std::min(attrs.width, SCREEN_W), std::min(attrs.height, SCREEN_H));
            }
        }
    }
    take_focus_lost();
    resync_held_keys();

    draw_picture(shown, 0, 0, shown->w, shown->h);
    XLockGuard lock;
    XFlush(_xwin.display);
}

}  // namespace

bool open_window(int width, int height, bool full, std::ostream& err)
{
    picture_w = width;
    picture_h = height;
    int desk_w = 0, desk_h = 0;
    windowed_scale = desktop_size(desk_w, desk_h) ? window_scale(desk_w, desk_h) : 1;
    {
        XLockGuard lock;
        net_wm_state = XInternAtom(_xwin.display, "_NET_WM_STATE", False);
        net_wm_state_fullscreen = XInternAtom(_xwin.display, "_NET_WM_STATE_FULLSCREEN", False);
        _xwin_input_handler = handle_x_input;
    }
    if (!set_mode(full)) {
        int w = picture_w * windowed_scale, h = picture_h * windowed_scale;
        if (full) {
            desktop_size(w, h);
        }
        err << "trails: cannot open a " << w << "x" << h << " window with 256 colours: " << allegro_error << '\n';
        return false;
    }
    return true;
}

void draw_picture(BITMAP* picture, int x, int y, int w, int h)
{
    const Placement& p = placement;
    if (p.scale == 1) {
        blit(picture, screen, x, y, p.x + x, p.y + y, w, h);
    } else {
        stretch_blit(picture, screen, x, y, w, h, p.x + x * p.scale, p.y + y * p.scale, w * p.scale, h * p.scale);
    }
}

void follow_desktop(BITMAP* shown)
{
    // Two presses since the last look go there and back.
    if (take_fullscreen_presses() % 2 == 1) {
        switch_to(!fullscreen, shown);
        return;
    }
    if (wm_state_touched.exchange(false)) {
        bool wm_full = false;
        {
            XLockGuard lock;
            wm_full = wm_says_fullscreen();
        }
        if (wm_full != wm_said_fullscreen) {
            wm_said_fullscreen = wm_full;
            if (wm_full != fullscreen) {
                switch_to(wm_full, shown);
            }
        }
    }
}
