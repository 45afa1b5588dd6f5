#pragma once

// SIGINT, SIGTERM and SIGHUP end the run the way Esc does. The library's own
// handler for SIGINT and SIGTERM shuts the library down inside the handler
// and can crash or deadlock the game; the game's handler only remembers the
// signal, and the frame loop and the screens that wait for keys end on it.
// A signal that the game inherited as ignored (a job started in the
// background) stays ignored.

// Called by init_display right before allegro_init: notes which of the
// three signals are ignored and holds all three back, so that none reaches
// the library's handler in the meantime.
void hold_end_signals();

// Called by init_display right after allegro_init: puts the game's handler
// in place of the library's (or restores "ignored") and lets the signals
// through again; one held back meanwhile arrives now.
void take_over_end_signals();

// The first of the three signals received since take_over_end_signals, 0
// if none. Safe to call from any thread.
int end_signal_received();
