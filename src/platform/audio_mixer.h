#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Adds up the sounds that play at once into one stereo stream, on the audio
// device's own thread. Samples are floats in -1..1; a sound is a mono buffer
// at the device's rate, placed between the two channels by a gain for each.
// Pure arithmetic, so that the tests can run it without any device.

// The highest level the mixer lets out, about -5 dB below full scale and just
// above the loudest single sound: the sum of several loud sounds is turned
// down to it at once and let back up slowly, so that it never clips and
// four crashes at once sound less than twice as loud as one.
constexpr float mixer_ceiling = 0.55f;
// How many sounds can play at once; one more replaces the one nearest its end.
constexpr int mixer_voices = 16;

// One sound playing: `samples` (not owned; it outlives the mixer) read from
// `position` on, multiplied by `left` and `right` into the two channels.
struct MixerVoice {
    const float* samples = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
    float left = 0.0f;
    float right = 0.0f;
};

struct AudioMixer {
    std::array<MixerVoice, mixer_voices> voices{};
    // The gain the ceiling imposes now: 1 when the sum is below it.
    float gain = 1.0f;
    // Per sample, how far the gain comes back towards 1 (a fraction of what
    // is missing), for a recovery of about 100 ms at `rate`.
    float release = 0.0f;
    // Sounds started so far: lets the closing helper notice a sound that
    // began and ended between two of its looks.
    std::uint64_t started = 0;
};

// A silent mixer for a device playing `rate` sample frames a second.
AudioMixer make_mixer(int rate);

// Starts `length` samples now. Called on the game's thread with the device
// locked.
void mixer_start(AudioMixer& mixer, const float* samples, std::size_t length, float left, float right);

// Ends every sound at once (sound turned off).
void mixer_stop_all(AudioMixer& mixer);

// True when no sound is playing.
bool mixer_idle(const AudioMixer& mixer);

// Writes the next `frames` stereo frames (left, right interleaved) into
// `out`: the sum of the sounds, limited to mixer_ceiling. Called by the
// device's callback, which holds the device lock.
void mixer_render(AudioMixer& mixer, float* out, std::size_t frames);
