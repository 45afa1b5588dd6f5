#pragma once

#include "platform/input_door.h"
#include "platform/pads.h"

// How pads take seats and what their buttons and sticks do, whatever
// reports them: SDL's game controllers on the desktop (pads.cpp), the
// browser's Gamepad API on the page. The reporter gives each pad an id of
// its own, larger for a pad connected later, and calls these in the order
// things happened, on the game's thread. The seats, the waiting line and
// the sink's calls are as pads.h describes them.

// A pad's buttons as the game reads them (the standard layout of a game
// controller); `other` does nothing.
enum class PadButton { dpad_up, dpad_down, dpad_left, dpad_right, a, start, back, other };

// The left stick's two axes; y grows downward.
enum class PadAxis { left_x, left_y };

// Whether a pad with this id is seated or waiting.
bool has_pad(const Pads& pads, int id);

// A pad connected: `pad` holds its id, its name and what it holds already
// (a pad plugged in with a direction held steers at once). It takes the
// first free seat of a person in play, else waits in line.
void seat_pad(Pads& pads, Pad pad, const PadSink& sink, bool focused);

// A pad removed: its seat lets go of what it held and is free. False when
// no pad has this id.
bool unseat_pad(Pads& pads, int id, const PadSink& sink);

// A button of pad `id` went down or up.
void pad_button(Pads& pads, int id, PadButton button, bool down, const PadSink& sink, bool focused);

// An axis of the left stick of pad `id` moved to `value` (-32768 to 32767).
void pad_axis(Pads& pads, int id, PadAxis axis, int value, const PadSink& sink, bool focused);

// Brings what the sink was told of every seated pad's direction up to date
// (a pad moved to another seat, the focus come back). Called at the start
// of each poll.
void tell_seated_directions(Pads& pads, const PadSink& sink, bool focused);

// Where the pads' input goes: into `door`, each seat's pad a source of its
// own holding that player's direction controls (the game numbers slot s's
// up, down, left and right 1 + 4s onwards), its buttons pressing screen
// keys. `door` outlives the sink.
PadSink pads_into(InputDoor& door);
