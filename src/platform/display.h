#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/picture_colours.h"

// The game's one door to what needs a real display: the window, the frame
// clock, presenting, the keyboard driver and the window's own buttons. The
// game links the library's X11 driver (window.cpp); the tests link a headless
// stand-in that never sleeps and never opens a window. The game draws only
// on pictures of its own and reaches the screen through present_frame.
// Nothing here knows the game's records: it takes sizes and pixels.

// Starts the library, its timer and keyboard, and opens the window showing a
// width x height picture (pixels) with the default palette, enlarged by a
// whole factor that fits the desktop, or fullscreen when `fullscreen` is
// set. F11 switches between the two from then on (see handle_input). Called
// once: by the start screen's session before its first screen, by a run
// without a session after its players exist and before the map is created,
// or by main before a replay is watched.
// Returns false after writing one line to `err` when there is no display to
// open.
bool init_display(int width, int height, bool fullscreen, std::ostream& err);

// The window's title from now on: "trails" unless main names a replay's
// window, before init_display, after the file it shows.
void name_window(const std::string& title);

// Instead of init_display, for work that needs no screen (checking a
// recorded run): starts the library without any display, driver or
// keyboard; from then on present_frame, pause_ms and handle_input return
// at once and no window ever opens.
void init_headless_display();

// Shows a whole picture in the window at once: `pixels` holds width x
// height palette indices of the default palette, row by row from the top
// left (the game's map or a screen's page, the size init_display was given),
// copied into the library's bitmap here. Then waits 20 ms and for the next
// tick of a 60 Hz clock. Successive calls therefore come 33.3 ms apart
// (30 frames a second) as long as a frame's own work is short; a late frame
// is not caught up. The keys read right after it steer the next picture,
// which leaves as soon as it is drawn. The only way a picture reaches the
// screen; called once per frame by the frame loop and by the result screens.
void present_frame(const std::uint8_t* pixels, int width, int height);

// The colours pictures are presented in from now on (the design's until
// this is called); the window shows the picture it holds in them at once.
// Changes no pixel of any picture. Called by main with the settings file's
// choice before the display starts, and by the start screen when the
// choice changes.
void present_in_colours(PictureColours colours);

// Waits `ms` milliseconds without spinning, handing the keyboard driver the
// pending X input at least every 50 ms meanwhile, so that the window is
// repainted when uncovered. Used by the result screens' pauses and key waits.
void pause_ms(int ms);

// Hands whatever X input is pending over, on the game's own thread: key
// events to the input door (input.h), the close button, the focus and the
// window's exposure to the library. Then switches between the
// window and fullscreen on a fresh press of F11, or when the window manager
// has made the window fullscreen or ended that, showing the last picture
// presented again at the new size. Called right before the frame's
// controls are taken, and by wait_for_input.
void handle_input();

// True once the run has been asked to end from outside the game's keys:
// the window's close button, the window destroyed by another program, or
// SIGINT, SIGTERM or SIGHUP. Stays true. The frame loop turns it into quit;
// the result screen's wait and the help screen end on it.
bool close_requested();

// The signal (SIGINT, SIGTERM or SIGHUP) that asked the run to end, 0 if
// none did. main turns it into the exit status, 128 + its number.
int ending_signal();

// Throws away what the keyboard driver has queued as typed text, so that
// nothing typed in the window reaches the console. Called by main and the
// run when the window's part is over.
void forget_typed_keys();

// Makes a closed or broken standard output harmless: the console lines are
// then simply lost. Called by main first, before anything is written.
void protect_console_output();

// True once after each time the window has lost the keyboard focus (the
// library then releases every key). The frame loop pauses the game on it.
bool take_focus_lost();

// How many players take part, and which slots the computer steers: pads go
// to the people's slots among 0 .. players-1, in the order they were
// connected; a computer's slot takes none. Called by the run after
// init_display, and by the start screen whenever the number of players or
// the computers change. Without pad support, nothing.
void take_pads_for_players(int players, const std::array<bool, 4>& computers = {});

// The name of the pad that steers player slot `slot`, empty when it has
// none. Called by the screens that list the players, whenever drawn.
std::string slot_pad_name(int slot);

// The four slots' pad names at once, for a screen to see whether a pad
// came, went or moved since it last drew them.
inline std::array<std::string, 4> slot_pad_names()
{
    return {slot_pad_name(0), slot_pad_name(1), slot_pad_name(2), slot_pad_name(3)};
}

// Gives the pad of player slot `from` to slot `to` (a pad there changes
// places with it). False when `from` has no pad or a slot does not take part.
bool move_slot_pad(int from, int to);
