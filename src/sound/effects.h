#pragma once

#include <array>
#include <vector>

// The game's sounds. They are made by the program at start (no sound files
// to ship), as mono samples in -1..1 at the platform's audio_rate, each
// under half a second, starting and ending at silence so that none clicks.
// Their levels leave room for several at once: one crash peaks at half of
// full scale, and the platform's mixer holds the sum of more below its
// ceiling.

// How many versions of the crash there are: one per player, each with noise
// of its own and its thump a little higher, so that crashes in one frame add
// up like separate sounds (about twice as loud for four) rather than one
// sound four times as loud.
constexpr int crash_versions = 4;

struct SoundEffects {
    // A short burst of noise whose pitch falls, with a low thump under it.
    std::array<std::vector<float>, crash_versions> crash;
    // A short rising figure of four notes: the game is over.
    std::vector<float> game_end;
    // Two notes an octave apart, low then high: a new game starts.
    std::vector<float> new_game;
    // A soft, very short tick: moving between choices on a screen.
    std::vector<float> tick;
};

// Makes every effect. Deterministic: the same samples every run, from a
// noise generator of its own (the maps' sequence, which replays
// depend on, is never touched). Called once by start_sound.
SoundEffects make_effects();

// Where a crash sounds between the two speakers: the gains of the left and
// right channels for a crash at column `x` of a map `width` pixels wide.
// Equal power (left² + right² = 1), from mostly left at the left edge to
// mostly right at the right edge; neither side ever falls silent.
struct StereoGains {
    float left = 0.0f;
    float right = 0.0f;
};
StereoGains crash_gains(int x, int width);
