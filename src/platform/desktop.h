#pragma once

// Inside the platform folder only: how the window fits into a desktop. The
// window and presenting (window.cpp) call these; play and app code never do.

#include <iosfwd>

struct BITMAP;

// --- Window identity (window_identity.cpp) ---

// Names the window's class "trails" / "Trails" and makes the game's own
// picture its icon, so that a desktop groups, remembers and shows it as the
// game's. Called by init_display before allegro_init, which creates the
// window and hands it both.
void name_window_and_icon();

// Records the process id (_NET_WM_PID) and the machine on the window, so
// that a desktop can end an unresponsive game, and gives it _NET_WM_ICON,
// the icon current task bars and docks show, in the installed icons' sizes,
// and the window's title (see name_window) as WM_NAME and _NET_WM_NAME. Called by init_display after
// allegro_init and before the mode is set, so that the window manager finds
// them when the window first shows.
void mark_window_with_pid();

// Gives the window the title main chose (see name_window), both as the
// library's title and as _NET_WM_NAME. Called by the mode's set-up each
// time a mode is set, since the library forgets the title then.
void show_window_title();

// --- Keyboard layout (keyboard_layout.cpp) ---

// Gives the library's keycode-to-key table the keys at the places where a
// US keyboard has W S A D and I K J L, whatever the layout prints on them.
// Called by init_display once the keyboard is installed.
void place_keys_by_position();

// Places the keys again if the library has rebuilt its table since (it
// does when the layout changes). Called with the library's lock held, right
// after the library has handled pending X input.
void keep_keys_in_place();

// --- Window size and fullscreen (fullscreen.cpp) ---

// Opens the window for a width x height picture (pixels): in the window at
// the largest whole factor that fits 90 % of the desktop, or fullscreen.
// Sets the default palette and the title "trails", and takes over the
// library's X input handler so that fullscreen states set by the window
// manager are noticed. Returns false after writing one line to `err` when
// no such window can be opened. Called once by init_display.
bool open_window(int width, int height, bool fullscreen, std::ostream& err);

// Draws the rectangle (x, y, w, h) of `picture`, an 8-bit bitmap of the
// picture's size, enlarged and placed where the window now shows the
// picture. Called by present_frame for what has changed.
void draw_picture(BITMAP* picture, int x, int y, int w, int h);

// Switches between the window and fullscreen on a fresh press of F11, and
// follows the window manager when it makes the window fullscreen or ends
// that by itself. A switch sends the whole of `shown` (what the window
// showed, at the picture's size) again at the new size, keeps held keys
// held and is not taken for a loss of focus. Called by handle_input, on the
// game's thread, right after pending input has been handled.
void follow_desktop(BITMAP* shown);
