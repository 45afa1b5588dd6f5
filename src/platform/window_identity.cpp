// The window names itself as the game's: its class, its icon and the process
// behind it, so that a desktop shows, groups and remembers it as "trails"
// rather than as the library's.

#include <X11/Xatom.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/x_lock.h"

// The library's X11 icon: XPM data that the library turns into the window's
// icon when it sets the window up.
extern "C" void* allegro_icon;

namespace {
#include "trails.xpm"

// The sizes of the installed icons (pixels), which the build passes to the
// icon maker and to this file alike.
#ifndef TRAILS_ICON_SIZES
#error "TRAILS_ICON_SIZES must list the installed icons' sizes"
#endif
constexpr int icon_sizes[] = {TRAILS_ICON_SIZES};

// The title given by main, "trails" unless a replay names itself.
std::string title = "trails";

// _NET_WM_ICON's value: for each size, its width and height and then its
// pixels row by row as 0xAARRGGBB, each held in a long as Xlib's 32-bit
// properties are. Each pixel of the 16x16 picture becomes a sharp block.
std::vector<long> net_wm_icon()
{
    int w = 0, h = 0, colours = 0, per_pixel = 0;
    std::sscanf(trails_xpm[0], "%d %d %d %d", &w, &h, &colours, &per_pixel);
    std::map<char, long> argb;
    for (int i = 1; i <= colours; ++i) {
        const char* hash = std::strchr(trails_xpm[i], '#');
        argb[trails_xpm[i][0]] = 0xff000000L | std::strtol(hash + 1, nullptr, 16);
    }
    std::vector<long> data;
    for (int size : icon_sizes) {
        data.push_back(size);
        data.push_back(size);
        for (int y = 0; y < size; ++y) {
            const char* row = trails_xpm[1 + colours + y * h / size];
            for (int x = 0; x < size; ++x) {
                data.push_back(argb[row[x * w / size]]);
            }
        }
    }
    return data;
}
// The name modern desktops read first, in UTF-8. Called with the library's
// lock held.
void store_net_wm_name()
{
    if (_xwin.display == nullptr || _xwin.wm_window == None) {
        return;
    }
    XChangeProperty(_xwin.display, _xwin.wm_window, XInternAtom(_xwin.display, "_NET_WM_NAME", False),
                    XInternAtom(_xwin.display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}
}  // namespace

void name_window_and_icon()
{
    // The library only reads the picture; its pointer is not const.
    allegro_icon = const_cast<char**>(trails_xpm);
    // Kept by the library and given to the window when it is created.
    xwin_set_window_name("trails", "Trails");
}

void mark_window_with_pid()
{
    XLockGuard lock;
    if (_xwin.display == nullptr || _xwin.wm_window == None) {
        return;
    }
    long pid = static_cast<long>(getpid());
    Atom net_wm_pid = XInternAtom(_xwin.display, "_NET_WM_PID", False);
    XChangeProperty(_xwin.display, _xwin.wm_window, net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // What current task bars and docks show, in every installed size.
    const std::vector<long> icon = net_wm_icon();
    XChangeProperty(_xwin.display, _xwin.wm_window, XInternAtom(_xwin.display, "_NET_WM_ICON", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
    // The title too, before the window first shows; the mode's set-up gives
    // it again, as the library's own title is set only then.
    XStoreName(_xwin.display, _xwin.wm_window, title.c_str());
    store_net_wm_name();
    // A process id means something only with the machine it runs on.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine;
        char* text = host;
        if (XStringListToTextProperty(&text, 1, &machine) != 0) {
            XSetWMClientMachine(_xwin.display, _xwin.wm_window, &machine);
            XFree(machine.value);
        }
    }
}

void name_window(const std::string& name)
{
    title = name;
}

void show_window_title()
{
    set_window_title(title.c_str());
    XLockGuard lock;
    store_net_wm_name();
}
