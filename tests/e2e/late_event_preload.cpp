// A resize that reaches the game at the worst moment, for the end-to-end
// tests only: loaded into the unmodified game with LD_PRELOAD, it wraps the
// library's handling of pending X input, which reads the connection once
// more before it takes events off the queue. A window manager's resize can
// arrive just then on a busy machine, after the game has looked at what was
// queued; here it arrives just then every time.
//
// The test asks for it by setting the property TRAILS_TEST_RESIZE (two
// 32-bit CARDINALs: width and height) on the game's window. That change
// itself brings the game's input to the library, where, before the library
// reads the connection, the property is taken off and the window resized
// through a connection of this library's own, and the server has done both
// (so the game's connection already holds the window's ConfigureNotify when
// the library reads it).

#include <allegro.h>
#include <xalleg.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace {

Display* own = nullptr;
Atom resize_request = None;

void resize_as_asked()
{
    if (_xwin.display == nullptr || _xwin.wm_window == None) {
        return;
    }
    if (own == nullptr) {
        own = XOpenDisplay(DisplayString(_xwin.display));
        if (own == nullptr) {
            return;
        }
        resize_request = XInternAtom(own, "TRAILS_TEST_RESIZE", False);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(own, _xwin.wm_window, resize_request, 0, 2, True, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success) {
        return;
    }
    if (data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 2) {
            // Xlib hands 32-bit items over as longs.
            const long* size = reinterpret_cast<const long*>(data);
            XResizeWindow(own, _xwin.wm_window, static_cast<unsigned>(size[0]), static_cast<unsigned>(size[1]));
        }
        XFree(data);
    }
    XSync(own, False);
}

// A request set while the library was reading is among the events it has
// just taken and dropped, and nothing may bring the game's input to the
// library again: another property change of this library's own does, so
// that the request is met, before a read, at the next look.
void bring_back_if_asked()
{
    if (own == nullptr || _xwin.wm_window == None) {
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(own, _xwin.wm_window, resize_request, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
        return;
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (type != None) {
        const Atom poke = XInternAtom(own, "TRAILS_TEST_POKE", False);
        const long nothing = 0;
        XChangeProperty(own, _xwin.wm_window, poke, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&nothing), 1);
        XSync(own, False);
    }
}

}  // namespace

extern "C" void _xwin_private_handle_input(void)
{
    static auto library_own = reinterpret_cast<void (*)(void)>(dlsym(RTLD_NEXT, "_xwin_private_handle_input"));
    resize_as_asked();
    if (library_own != nullptr) {
        library_own();
    }
    bring_back_if_asked();
}
