// The window's size and fullscreen. The window opens on one monitor, with
// the picture enlarged by the largest whole factor that fits that monitor
// and 90 % of the whole desktop. Whatever size the window then takes
// (fullscreen by F11, --fullscreen or the window manager, maximised, or
// resized by hand), the picture is shown at the largest whole factor that
// fits the window's real size, centred on black. Fullscreen fills the
// monitor that holds the window. The monitor's mode is never changed and
// the keyboard never grabbed: under a window manager fullscreen is its
// standard state (_NET_WM_STATE_FULLSCREEN), on a bare X server the window
// covering its monitor.
//
// The library's screen is set once, as large as the whole X screen, while
// the window shows only its top-left part at the window's size: a window
// that grows is followed without setting the mode again, which would
// unmap the window and lose the window manager's state of it.

#include <X11/Xatom.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/monitors.h"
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

// The size of the library's screen (pixels): the whole X screen when the
// window opened. The window shows at most this much of it.
int room_w = 0;
int room_h = 0;

// A rectangle in the root window's pixels.
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};
// Where the window was before it covered its monitor on a bare X server,
// so that it goes back there. Under a window manager, the manager keeps it.
Area window_home;
// The size the picture is now placed for: the window's real size, at most
// the room.
int shown_w = 0;
int shown_h = 0;

// Where the window shows the picture: enlarged by `scale`, its top-left
// corner at (x, y) in window pixels.
struct Placement {
    int scale = 1, x = 0, y = 0;
};
Placement placement;

Atom net_wm_state = None;

// Set when the pending input holds a focus change made by another
// program's grab of the keyboard; the window's loss of focus that follows
// is then no pause.
bool focus_taken_by_grab = false;
Atom net_wm_state_fullscreen = None;

// Raised by the input handler, on whichever thread hands the library its X
// input, when the window manager has changed the window's state; the game's
// thread then looks at what it says.
std::atomic<bool> wm_state_touched{false};
// Whether the window manager last said the window is fullscreen: the game
// follows the window manager's changes, not a state it does not keep.
bool wm_said_fullscreen = false;

// The largest whole factor at which the picture fits in 90 % of the whole
// desktop (desk_w x desk_h) and wholly on the monitor `m`. With one monitor
// the first limit is the one that counts; with several, the desktop is
// wider than any monitor and the second keeps the window on one.
int window_scale(int desk_w, int desk_h, const MonitorArea& m)
{
    int by_width = desk_w * 9 / (10 * picture_w);
    int by_height = desk_h * 9 / (10 * picture_h);
    int on_monitor = std::min(m.w / picture_w, m.h / picture_h);
    return std::max(1, std::min({by_width, by_height, on_monitor}));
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
    // Another program holding the keyboard for a moment (a desktop's own
    // shortcut) takes the focus with the grab and gives it back after.
    if (event->type == FocusOut && event->xfocus.mode == NotifyGrab) {
        focus_taken_by_grab = true;
    }
    return False;
}

// Raised when the window's size or place has changed, or the monitors have;
// the game's thread then fits the picture to the window (follow_window_size).
std::atomic<bool> window_configured{false};
std::atomic<bool> monitors_changed{false};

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

void peek_geometry_events()
{
    XEvent unused;
    XCheckIfEvent(_xwin.display, &unused, note_geometry, nullptr);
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
    peek_geometry_events();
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

// The window's place and size in the root window's pixels, as the server
// reports them. Called with the library's lock held.
Area window_area()
{
    XWindowAttributes attrs{};
    XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attrs);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(_xwin.display, _xwin.wm_window, DefaultRootWindow(_xwin.display), 0, 0, &x, &y, &child);
    return {x, y, attrs.width, attrs.height};
}

// Lets the window manager or the player resize the window: the library
// fixes its size limits to the mode's size (min = max), which also hides
// the maximise button. The picture's own size stays the least.
void let_window_resize()
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize;
        hints->min_width = picture_w;
        hints->min_height = picture_h;
        XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
        XFree(hints);
    }
}

// Lets the window cover the monitor that holds it: the window manager is
// asked for its fullscreen state, or, on a bare server, the window remembers
// its place, then moves over that monitor and over every other window.
void cover_monitor()
{
    XLockGuard lock;
    let_window_resize();
    if (window_manager_running()) {
        send_wm_fullscreen(1);
    } else {
        Area now = window_area();
        if (!fullscreen) {
            window_home = now;
        }
        MonitorArea m = monitor_holding(list_monitors(_xwin.display), now.x, now.y, now.w, now.h);
        XMoveResizeWindow(_xwin.display, _xwin.wm_window, m.x, m.y, m.w, m.h);
        XRaiseWindow(_xwin.display, _xwin.wm_window);
    }
    XFlush(_xwin.display);
}

// Gives the window back its place and size from before fullscreen. Under a
// window manager ending its fullscreen state does that (see switch_to).
void leave_monitor()
{
    XLockGuard lock;
    if (!window_manager_running() && window_home.w > 0) {
        XMoveResizeWindow(_xwin.display, _xwin.wm_window, window_home.x, window_home.y, window_home.w,
                          window_home.h);
    }
    XFlush(_xwin.display);
}

// Shows w x h pixels of the library's screen (at most the room) in the
// window and centres the picture there at the largest whole factor that
// fits, on black. The library draws only as much of its screen as it
// believes its window has, so its window and its idea of it follow.
void show_at_size(int w, int h)
{
    w = std::max(1, std::min(w, room_w));
    h = std::max(1, std::min(h, room_h));
    {
        XLockGuard lock;
        XResizeWindow(_xwin.display, _xwin.window, w, h);
        _xwin.window_width = w;
        _xwin.window_height = h;
        _xwin.screen_width = w;
        _xwin.screen_height = h;
    }
    set_clip_rect(screen, 0, 0, w - 1, h - 1);
    clear_bitmap(screen);
    int s = std::max(1, std::min(w / picture_w, h / picture_h));
    placement = {s, (w - s * picture_w) / 2, (h - s * picture_h) / 2};
    shown_w = w;
    shown_h = h;
}

// Places the picture for the window's real size, if that has changed since
// it was last placed; true if it did (the picture must then be drawn again).
bool fit_to_window()
{
    Area now;
    {
        XLockGuard lock;
        now = window_area();
    }
    if (now.w <= 0 || now.h <= 0 || (std::min(now.w, room_w) == shown_w && std::min(now.h, room_h) == shown_h)) {
        return false;
    }
    show_at_size(now.w, now.h);
    return true;
}

// Sets the library's windowed mode once, at the window's size with a screen
// as large as the whole X screen, with the palette, the title and a black
// screen; places the window on its monitor and the picture in it, and
// covers the monitor when `full`.
bool set_mode(bool full, const MonitorArea& home)
{
    int w = picture_w * windowed_scale;
    int h = picture_h * windowed_scale;
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, std::max(w, room_w), std::max(h, room_h)) != 0) {
        return false;
    }
    room_w = std::max(w, room_w);
    room_h = std::max(h, room_h);
    // Desktops do not all start an 8-bit window with the VGA colours.
    set_palette(default_palette);
    show_window_title();
    {
        XLockGuard lock;
        let_window_resize();
        // A window manager places the window itself; a bare server would
        // leave it at the screen's corner, which may be on no monitor's
        // part that fits it.
        if (!window_manager_running() && (home.x != 0 || home.y != 0)) {
            XMoveWindow(_xwin.display, _xwin.wm_window, home.x, home.y);
        }
        XFlush(_xwin.display);
    }
    show_at_size(w, h);
    if (full) {
        cover_monitor();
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

// Waits, up to a second, until the window is shown, has been given its new
// size by the window manager or the server (it differs from `size_before`),
// and has the keyboard focus back if it had it before (`focused`): a window
// manager may not give it to a window that shows itself again, so the window
// takes it as soon as it can. Hands the library the input that comes
// meanwhile.
void wait_until_settled(Area size_before, bool focused)
{
    auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        bool settled = false;
        {
            XLockGuard lock;
            XSync(_xwin.display, False);
            XWindowAttributes attrs{};
            XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attrs);
            bool shown = attrs.map_state == IsViewable;
            bool sized = attrs.width != size_before.w || attrs.height != size_before.h;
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
    Area before;
    {
        XLockGuard lock;
        focused = has_focus();
        before = window_area();
    }
    if (full) {
        cover_monitor();
    } else {
        leave_monitor();
    }
    fullscreen = full;
    wait_until_settled(before, focused);

    {
        XLockGuard lock;
        wm_said_fullscreen = net_wm_state != None && wm_says_fullscreen();
        wm_state_touched = false;
    }
    // Centred in the size the window manager or the server gave the window,
    // never in one worked out here.
    fit_to_window();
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
    bool desk_known = desktop_size(desk_w, desk_h);
    room_w = desk_known ? desk_w : 0;
    room_h = desk_known ? desk_h : 0;
    MonitorArea home;
    {
        XLockGuard lock;
        std::vector<MonitorArea> monitors = list_monitors(_xwin.display);
        // Under a window manager, the monitor it is likely to place a new
        // window on; on a bare server, where the window is put.
        home = window_manager_running() ? monitor_under_pointer(_xwin.display, monitors) : primary_monitor(monitors);
        watch_monitor_changes(_xwin.display);
    }
    windowed_scale = desk_known ? window_scale(desk_w, desk_h, home) : 1;
    {
        XLockGuard lock;
        net_wm_state = XInternAtom(_xwin.display, "_NET_WM_STATE", False);
        net_wm_state_fullscreen = XInternAtom(_xwin.display, "_NET_WM_STATE_FULLSCREEN", False);
        _xwin_input_handler = handle_x_input;
    }
    if (!set_mode(full, home)) {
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

bool take_focus_taken_by_grab()
{
    return std::exchange(focus_taken_by_grab, false);
}

void follow_window_size(BITMAP* shown)
{
    bool configured = window_configured.exchange(false);
    bool monitors = monitors_changed.exchange(false);
    if (monitors && fullscreen) {
        // On a bare server the game keeps its window over its monitor; a
        // window manager moves a fullscreen window itself.
        bool managed = false;
        {
            XLockGuard lock;
            managed = window_manager_running();
        }
        if (!managed) {
            cover_monitor();
            XLockGuard lock;
            XSync(_xwin.display, False);
        }
    }
    if ((configured || monitors) && fit_to_window()) {
        draw_picture(shown, 0, 0, shown->w, shown->h);
        XLockGuard lock;
        XFlush(_xwin.display);
    }
}
