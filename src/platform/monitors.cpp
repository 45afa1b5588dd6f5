// The monitors of the X screen: XRandR 1.5 lists them as the desktop's
// settings arrange them (two outputs showing one picture count once, a
// monitor set up by hand counts); servers without it may still answer
// through Xinerama; a server with neither is one monitor.

#include "platform/monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

// XRandR's first event number on the game's connection, -1 until known.
std::atomic<int> randr_event_base{-1};

// XRRGetMonitors needs version 1.5 on the server: 1.4 is turned down here, 1.5 and 2.0 pass. The
// version is asked for only once the extension is known to be there.
bool randr_monitors_known(Display* display)
{
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    return XRRQueryExtension(display, &event_base, &error_base) &&
           XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

// An empty result stands for an old server, a failed request or no usable monitor alike;
// list_monitors then tries Xinerama.
std::vector<MonitorArea> randr_monitors(Display* display)
{
    std::vector<MonitorArea> found;
    if (!randr_monitors_known(display)) {
        return found;
    }
    int count = 0;
    // True asks for active monitors only. The array belongs to this function until
    // XRRFreeMonitors, so its values are copied out first.
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (info == nullptr) {
        return found;
    }
    for (int i = 0; i < count; ++i) {
        if (info[i].width > 0 && info[i].height > 0) {
            found.push_back({info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
        }
    }
    XRRFreeMonitors(info);
    return found;
}

std::vector<MonitorArea> xinerama_monitors(Display* display)
{
    std::vector<MonitorArea> found;
    int event_base = 0, error_base = 0;
    if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display)) {
        return found;
    }
    int count = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
    if (heads == nullptr) {
        return found;
    }
    for (int i = 0; i < count; ++i) {
        if (heads[i].width > 0 && heads[i].height > 0) {
            // Xinerama names no primary monitor; its first head is the usual one.
            found.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height, i == 0});
        }
    }
    XFree(heads);
    return found;
}

// The length that two spans share: 100 to 300 and 250 to 450 give 300 - 250 = 50. Spans apart
// would give a negative number; without the clamp, two of those would multiply into a positive
// area in monitor_holding.
int overlap(int a, int a_len, int b, int b_len)
{
    return std::max(0, std::min(a + a_len, b + b_len) - std::max(a, b));
}

// An axis on which the point lies within the monitor adds 0. The last pixel is x + w - 1, so for a
// monitor at 0 that is 1920 wide, px 1919 is 0 away and px 1920 is 1 away. The square orders
// distances just as well, without a root.
long distance_squared(const MonitorArea& m, int px, int py)
{
    long dx = px < m.x ? m.x - px : (px >= m.x + m.w ? px - (m.x + m.w - 1) : 0);
    long dy = py < m.y ? m.y - py : (py >= m.y + m.h ? py - (m.y + m.h - 1) : 0);
    return dx * dx + dy * dy;
}

}  // namespace

std::vector<MonitorArea> list_monitors(Display* display)
{
    std::vector<MonitorArea> found = randr_monitors(display);
    if (found.empty()) {
        found = xinerama_monitors(display);
    }
    if (found.empty()) {
        int screen = DefaultScreen(display);
        found.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true});
    }
    return found;
}

MonitorArea monitor_holding(const std::vector<MonitorArea>& monitors, int x, int y, int w, int h)
{
    const MonitorArea* best = nullptr;
    long best_area = 0;
    for (const MonitorArea& m : monitors) {
        long area = static_cast<long>(overlap(x, w, m.x, m.w)) * overlap(y, h, m.y, m.h);
        // Strictly greater, so a monitor that shares nothing with the rectangle is not chosen, and
        // of two equal shares the earlier in the list wins.
        if (area > best_area) {
            best = &m;
            best_area = area;
        }
    }
    if (best != nullptr) {
        return *best;
    }
    // Reached only when no monitor overlaps the rectangle. Starting from LONG_MAX lets the first
    // monitor become the candidate, so a list with entries yields one of them.
    long nearest = LONG_MAX;
    for (const MonitorArea& m : monitors) {
        long d = distance_squared(m, x + w / 2, y + h / 2);
        if (d < nearest) {
            best = &m;
            nearest = d;
        }
    }
    // Only an empty list gets here without a choice, and gives a rectangle of zero size.
    return best != nullptr ? *best : MonitorArea{};
}

MonitorArea primary_monitor(const std::vector<MonitorArea>& monitors)
{
    for (const MonitorArea& m : monitors) {
        if (m.primary) {
            return m;
        }
    }
    return monitors.empty() ? MonitorArea{} : monitors.front();
}

MonitorArea monitor_under_pointer(Display* display, const std::vector<MonitorArea>& monitors)
{
    Window root = 0, child = 0;
    int x = 0, y = 0, win_x = 0, win_y = 0;
    unsigned int buttons = 0;
    // False means that the pointer is on another X screen, where x and y say nothing about these
    // monitors. That case, and a pointer in a gap between monitors, falls to the primary one.
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &win_x, &win_y, &buttons)) {
        for (const MonitorArea& m : monitors) {
            if (x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h) {
                return m;
            }
        }
    }
    return primary_monitor(monitors);
}

void watch_monitor_changes(Display* display)
{
    Window root = DefaultRootWindow(display);
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(display, &event_base, &error_base)) {
        XRRSelectInput(display, root, RRScreenChangeNotifyMask);
        // Stored only when the extension is there; otherwise it stays -1, and the two functions
        // below take that as no XRandR.
        randr_event_base = event_base;
    }
    // A monitor added or removed by hand changes no output, but the server
    // tells the root window's listeners that it was configured again.
    XWindowAttributes attrs{};
    XGetWindowAttributes(display, root, &attrs);
    // XSelectInput replaces this client's whole mask for the window, so the events already asked
    // for are read first and kept.
    XSelectInput(display, root, attrs.your_event_mask | StructureNotifyMask);
}

int monitor_change_event_type()
{
    int base = randr_event_base;
    return base >= 0 ? base + RRScreenChangeNotify : -1;
}

// Compares numbers at hand and sends the server no request, as an Xlib predicate requires. The
// window is checked because the game's own window gets ConfigureNotify too when it moves or
// changes size.
bool is_monitor_change(Display* display, const XEvent& event)
{
    int base = randr_event_base;
    if (base >= 0 && event.type == base + RRScreenChangeNotify) {
        return true;
    }
    return event.type == ConfigureNotify && event.xconfigure.window == DefaultRootWindow(display);
}
