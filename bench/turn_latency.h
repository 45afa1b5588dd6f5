#pragma once

// Key-to-picture latency seen from outside the program, as a player sees it:
// a small X client presses an arrow key through XTest at a random moment of
// the frame and watches the window through XDamage; on each damage it reads
// the pixels around the head back with XGetImage, and the latency of a press
// is the time from sending the key to the first picture in which the head
// has moved in the new direction.

#include <functional>
#include <string>
#include <vector>

#include "x_session.h"

struct TurnLatency {
    // One figure per press, milliseconds, in the order pressed.
    std::vector<double> ms;
    // For each figure, when the picture showing the turn arrived, seconds of
    // steady_clock (CLOCK_MONOTONIC), to time the same turns from another
    // moment than the press was sent.
    std::vector<double> seen_at;
    // Frames shown per second over the whole measurement.
    double fps = 0;
    // Empty when every press was seen to turn the head; otherwise what went wrong.
    std::string error;
    // Taps (presses shorter than a frame) after which the head went straight
    // on; each was then held down until the head turned, and not timed.
    int taps_lost = 0;
};

// Steers the yellow point of a program whose window is already showing a
// 320x240 picture (the game's first player, or the library-style loop's
// point) that stands at (160, 120) on an empty map: first right, then in a
// square wave along the map, band under band, so that it never runs into its
// own trail, until `presses` turns have been measured. Between two presses
// the point moves at least two pixels, then the client waits a random 0 to
// 33.3 ms so that presses fall on every phase of the frame. With `tap_ms`,
// each key is let go after that many milliseconds instead of when the head
// turns, and a tap not followed by a turn within five frames counts as lost;
// `presses` then counts the lost taps too.
//
// `steer`, when given, presses (down) or lets go of the direction named by an
// arrow keysym instead of the window's keys, for another device; the latency
// is then timed from its call.
using Steer = std::function<void(unsigned long keysym, bool down)>;
// Where the point starts, and the columns it turns back at: the whole map's
// width by default; less when another player stands on the same row.
struct LatencyField {
    int x = 160;
    int y = 120;
    int left = 19;
    int right = 300;
};
TurnLatency measure_turn_latency(GameWindow& window, int presses, unsigned seed, int tap_ms = 0,
                                 const Steer& steer = {}, const LatencyField& field = {});
