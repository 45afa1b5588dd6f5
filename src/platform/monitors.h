#pragma once

// Inside the platform folder only: the monitors of the X screen the window
// is on. The window's size and fullscreen (fullscreen.cpp) use them; play
// and app code never do.

#include <X11/Xlib.h>

#include <vector>

// One monitor's rectangle in the root window's pixels (x grows rightward, y
// downward), and whether the desktop calls it the primary one.
struct MonitorArea {
    int x = 0, y = 0, w = 0, h = 0;
    bool primary = false;
};

// The monitors as the server knows them now: from XRandR 1.5's monitor
// list, else from Xinerama, else the whole screen as one. Never empty.
// Called with the library's lock held, whenever the window is sized or
// placed, so that a monitor plugged in or removed meanwhile counts.
std::vector<MonitorArea> list_monitors(Display* display);

// The monitor that holds most of the rectangle (x, y, w, h), or the one
// nearest to its centre when it lies on none.
MonitorArea monitor_holding(const std::vector<MonitorArea>& monitors, int x, int y, int w, int h);

// The primary monitor, else the first.
MonitorArea primary_monitor(const std::vector<MonitorArea>& monitors);

// The monitor under the mouse pointer, else the primary one. Called with the
// library's lock held.
MonitorArea monitor_under_pointer(Display* display, const std::vector<MonitorArea>& monitors);

// Asks the server to report changes of the screen's size and of its
// monitors. Called once by open_window, with the library's lock held.
void watch_monitor_changes(Display* display);

// The event type of XRandR's screen change on `display`, -1 when the server
// has no XRandR. Known once watch_monitor_changes has been called.
int monitor_change_event_type();

// Whether `event` says that the screen or its monitors changed: XRandR's
// screen change, or the root window's ConfigureNotify that the server sends
// when a monitor is added or removed. Safe inside an Xlib predicate.
bool is_monitor_change(Display* display, const XEvent& event);
