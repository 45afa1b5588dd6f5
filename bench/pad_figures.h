#pragma once

// Game controllers in the real game: a virtual pad plugged into the game's
// own SDL by the test library tests/e2e/pad_preload.cpp (LD_PRELOAD), which
// plays a script of pad events each time the game polls its pads.

#include <string>
#include <vector>

#include "process_cost.h"
#include "turn_latency.h"

struct PadFigures {
    // Pad to picture, timed from appending the line that presses the D-pad
    // to the script: it includes the wait for the game's next poll (as a real
    // pad's event waits in the kernel until the game reads it), the frame
    // step and the present, and the client seeing the damage.
    TurnLatency latency;
    // The same turns timed from the moment the preload applied the press, in
    // the game's poll (its CLOCK_MONOTONIC time, logged by the preload): the
    // wait for the poll is left out. Milliseconds, in the order pressed.
    std::vector<double> from_applied_ms;
    // Two players standing, a pad plugged in and untouched: three 10 s runs;
    // and the same game with the pads' SDL_Init failing, for comparison.
    std::vector<ProcessCost> idle, idle_without;
    // VmRSS with the pad support started and a pad plugged in, and with
    // SDL_Init failing for the pads (TRAILS_PAD_INIT_FAILS): MB.
    double rss_pads_mb = 0, rss_no_pads_mb = 0;
    // Resident pages of the SDL library's own mappings in the game with pads.
    double sdl_library_mb = 0;
    std::string error;
};

// Measures everything above, `presses` turns for the latency; about two minutes.
PadFigures measure_pads(int presses);

// Prints the pad rows of the benchmark's table.
void print_pad_rows(const PadFigures& f);
