// Watching the X connection and the game's window for what other programs
// do to them.

#include "platform/x_connection.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

// For XESetWireToEvent: the one way to see an event as it arrives, before
// the library's input handler takes it off the queue and drops it. Last,
// because it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

std::atomic<Window> frame_window{0};
std::atomic<Window> picture_window{0};
std::atomic<bool> destroyed{false};

XErrorHandler earlier_error_handler = nullptr;
Bool (*earlier_destroy_notify)(Display*, XEvent*, xEvent*) = nullptr;

bool is_game_window(XID id)
{
    return id != 0 && (id == frame_window || id == picture_window);
}

// Runs on whichever thread reads the failure; never returns.
int on_connection_lost(Display* display)
{
    static std::atomic_flag leaving = ATOMIC_FLAG_INIT;
    if (!leaving.test_and_set()) {
        char line[200];
        int n = std::snprintf(line, sizeof line, "trails: the display %s was lost\n",
                              display != nullptr ? DisplayString(display) : "");
        if (n > 0) {
            std::size_t length = std::min(static_cast<std::size_t>(n), sizeof line - 1);
            ssize_t written = write(STDERR_FILENO, line, length);
            (void)written;
        }
        _exit(1);
    }
    // Another thread is already leaving.
    for (;;) {
        pause();
    }
}

// Drawing into, or the library's shutdown touching, a window that another
// client destroyed gives errors, the first of them about the window itself,
// then about what the library goes on to make from it (a pixmap, a GC).
// They mean the window is gone, not that the game is wrong. Any other error
// goes to the handler before ours.
int on_x_error(Display* display, XErrorEvent* error)
{
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && is_game_window(error->resourceid)) {
        destroyed = true;
    }
    if (destroyed) {
        return 0;
    }
    return earlier_error_handler != nullptr ? earlier_error_handler(display, error) : 0;
}

// Called by Xlib, with the display locked, for every DestroyNotify it reads.
Bool on_destroy_notify(Display* display, XEvent* event, xEvent* wire)
{
    Bool queued = earlier_destroy_notify(display, event, wire);
    if (event->type == DestroyNotify && is_game_window(event->xdestroywindow.window)) {
        destroyed = true;
    }
    return queued;
}

}  // namespace

void watch_x_connection()
{
    XSetIOErrorHandler(on_connection_lost);
    XErrorHandler earlier = XSetErrorHandler(on_x_error);
    if (earlier != on_x_error) {
        earlier_error_handler = earlier;
    }
}

void watch_game_window(Display* display, Window frame, Window picture)
{
    frame_window = frame;
    picture_window = picture;
    // Other threads read events meanwhile; none may run the hook before it
    // knows the converter it wraps.
    XLockDisplay(display);
    earlier_destroy_notify = XESetWireToEvent(display, DestroyNotify, on_destroy_notify);
    XUnlockDisplay(display);
}

bool game_window_destroyed()
{
    return destroyed;
}
