#pragma once

// Inside the platform folder only: how the window fits into a desktop. The
// window and presenting (window.cpp) call these; play and app code never do.

#include <X11/Xlib.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/pads.h"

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

// --- The library's build (library_check.cpp) ---

// Whether the library loaded is the release the game was built against,
// with its X11 record laid out as the game was compiled to read it; if not,
// `problem` says so in one line. Called by init_display right after
// allegro_init, before any field of the record is read.
bool library_is_as_built(std::string& problem);

// --- Keyboard layout (keyboard_layout.cpp) ---

// Fills the door's tables from the keyboard's XKB key names: the screen
// keys by place (M by its label), and each binding's place to its control.
// Called with the library's lock held, when the keyboard is first known and
// whenever the layout or the bindings change.
void fill_key_tables(Display* display, InputDoor& door, const std::vector<ControlBinding>& bindings);

// The label that the key at `place` carries in the layout in use (see
// key_label in input.h).
std::string label_of_place(Display* display, const std::string& place);

// The keycode whose XKB name is `place`, -1 when there is none.
int keycode_of_place(Display* display, const std::string& place);

// The XKB name of a keycode, empty when there is none.
std::string place_of_keycode(Display* display, int keycode);

// --- Pads (window.cpp) ---

// Whether any game controller is connected, seated or waiting. SDL gives
// nothing to sleep on for its pads, so a waiting screen looks at them every
// pad_look_ms while one is; with none, it sleeps until X input comes.
bool pads_connected();
constexpr int pad_look_ms = 10;

// --- Key events (x_input.cpp) ---

// Makes auto-repeat come as repeated presses without releases, and fills
// the door's tables. Called by init_display once the keyboard is installed.
void start_key_intake();

// Takes every key event of the window out of the X queue, in order, into
// the input door, and rebuilds the door's tables when the layout has
// changed. Returns whether other events are left for the library. Called
// by the X input handler, with the library's lock held, before the library
// sees the queue.
bool take_key_events();

// The window lost the keyboard focus: the keyboard holds nothing any more.
void let_go_of_keyboard();

// Where the pads' input goes: into the same door as the keys, each seat's
// pad a source of its own holding that player's direction controls, its
// buttons pressing screen keys. Called once, when the pads have started.
PadSink pads_into_door();

// Reads from the server which keys are down now and makes the door agree,
// without presses. Called after a switch to or from fullscreen, which takes
// the focus away for a moment.
void resync_held_keys();

// Takes the presses of F11 made since the last call, whatever screen is up.
int take_fullscreen_presses();

// Gives the library the palette pictures are presented in: the default
// palette with the colours chosen by present_in_colours. Called when the
// window's mode is set and when the choice changes (window.cpp).
void set_presenting_palette();

// --- Window size and fullscreen (fullscreen.cpp) ---

// Opens the window for a width x height picture (pixels): on one monitor
// (under a window manager the one under the pointer, else the primary one)
// at the largest whole factor that fits that monitor and 90 % of the whole
// desktop, or fullscreen on that monitor.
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

// Shows the picture at the largest whole factor that fits the window's real
// size, centred on black, once the window has been maximised, resized, made
// fullscreen or given back its size, and keeps a fullscreen window over its
// monitor on a bare server when the monitors change. Sends the whole of
// `shown` again when the picture moved. Called by handle_input, on the
// game's thread, right after follow_desktop.
void follow_window_size(BITMAP* shown);
