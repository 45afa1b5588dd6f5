// The window names itself as the game's: its class, its icon and the process
// behind it, so that a desktop shows, groups and remembers it as "trails"
// rather than as the library's.

#include <X11/Xatom.h>
#include <unistd.h>

#include "platform/desktop.h"
#include "platform/x_lock.h"

// The library's X11 icon: XPM data that the library turns into the window's
// icon when it sets the window up.
extern "C" void* allegro_icon;

namespace {
#include "trails.xpm"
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
