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
//
// The sums of sizes and places are in window_fit.cpp, the window manager's
// side of fullscreen in wm_fullscreen.cpp, and the hook on the library's X
// input, which notes what this file follows, in x_input_hook.cpp.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/monitors.h"
#include "platform/window_fit.h"
#include "platform/wm_fullscreen.h"
#include "platform/x_input_hook.h"
#include "platform/x_lock.h"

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

// Where the window shows the picture now.
Placement placement;

// Whether the window manager last said the window is fullscreen: the game
// follows the window manager's changes, not a state it does not keep.
bool wm_said_fullscreen = false;

bool desktop_size(int& w, int& h)
{
    return get_desktop_resolution(&w, &h) == 0 && w > 0 && h > 0;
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
        send_wm_fullscreen(true);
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
    w = shown_length(w, room_w);
    h = shown_length(h, room_h);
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
    placement = place_picture(picture_w, picture_h, w, h);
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
    if (now.w <= 0 || now.h <= 0 || (shown_length(now.w, room_w) == shown_w && shown_length(now.h, room_h) == shown_h)) {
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
    set_presenting_palette();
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
            send_wm_fullscreen(false);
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
        wm_said_fullscreen = wm_says_fullscreen();
        take_wm_state_touched();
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
    windowed_scale = desk_known ? opening_scale(picture_w, picture_h, desk_w, desk_h, home.w, home.h) : 1;
    {
        XLockGuard lock;
        learn_wm_state_atoms();
        hook_x_input();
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
    if (take_wm_state_touched()) {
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

void follow_window_size(BITMAP* shown)
{
    bool configured = take_window_configured();
    bool monitors = take_monitors_changed();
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
