#pragma once

#include <array>

#include "play/game_settings.h"
#include "play/player.h"
#include "sound/effects.h"

// The run's sound: the effects handed to the platform's audio once, and
// whether the player has turned sound off. One record per shown run, owned by
// main and passed to the loops that make sounds; --verify has none.
struct Sound {
    // False when no sound is possible on this machine: every call is then
    // silent. The player's choice below is kept all the same.
    bool available = false;
    // True while sound is off (--mute, or the M key).
    bool muted = false;
    // The platform's numbers for the effects.
    std::array<int, crash_versions> crash{-1, -1, -1, -1};
    int game_end = -1;
    int new_game = -1;
    int tick = -1;
};

// Makes the effects and starts the platform's audio (no device until the
// first sound). Called after init_display: once by the start screen's
// session for all its runs, by a run that has no session's sound, and by
// main for watching a replay; `muted` is the starting choice.
Sound start_sound(bool muted);

// Whether sound is off. For the screens that show the choice and the
// settings file that keeps it.
bool sound_muted(const Sound& sound);

// Turns sound off or on; turning it off ends the sounds playing.
void set_sound_muted(Sound& sound, bool muted);

// The M key: turns sound off, or on with a tick to say so.
void toggle_sound(Sound& sound);

// A new game starting.
void play_new_game(Sound& sound);

// Moving between choices on a screen.
void play_tick(Sound& sound);

// The sounds of one frame: a crash for each slot in `crashed`, placed by that
// player's column, and the end of the game when `game_over`, all started
// together. Called by the live loop, the replay viewer and online play right
// after the frame's moves (online, the turn's), before its
// picture (or the last look before a result screen) is presented, so that a
// crash sounds with the picture that first shows its mark.
void play_frame_sounds(Sound& sound, const std::array<bool, player_slots>& crashed, bool game_over,
                       const Players& players, const GameSettings& settings);

// Ends the sounds playing now: a crash that online play's correction
// undid must not go on sounding. Called by the online play screen.
void cut_sounds(Sound& sound);

// Called by whoever started the sound (the session, the run or main's
// replay viewer) once it is over.
void stop_sound(Sound& sound);
