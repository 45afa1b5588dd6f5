#pragma once

#include <cstddef>

// Sound through SDL's audio, started for audio alone (never video). The
// device is open only while sounds play: an open device wakes its thread
// and the sound server hundreds of times a second even when silent, so a
// helper thread closes it once the sounds have ended and a short quiet
// spell has passed (closing blocks the caller, up to 1.5 s with PulseAudio,
// which no frame could absorb). The next sound opens it again, on another
// helper thread: opening takes a few milliseconds through a sound server,
// which the frame's picture would otherwise wait for. Wherever no sound is possible
// (no device, no sound server, a driver that fails or a device lost during
// play), every call here returns at once, silently, and writes nothing.
//
// Nothing here knows the game's records: sounds are buffers of samples.

// The rate of every sound handed in: sample frames a second.
constexpr int audio_rate = 48000;

// Starts SDL's audio subsystem, not yet a device. Called once by
// start_sound for what is shown (play, or watching a replay), after
// init_display, so that the game's own signal handlers are already in
// place; never for --verify. With SDL_AUDIODRIVER unset it tries pulseaudio, then pipewire,
// then alsa only when the machine has a sound card, with ALSA's own error
// lines silenced. Returns false when no driver starts (the game is silent).
bool start_audio();

// Keeps a copy of `count` mono samples (-1..1, at audio_rate) and returns
// the number by which play_sound names them. Called at start, before any
// sound plays; works whether or not start_audio succeeded.
int add_sound(const float* samples, std::size_t count);

// One sound to start: its number from add_sound and its gains in the two
// channels.
struct SoundStart {
    int sound = 0;
    float left = 0, right = 0;
};

// Starts the `count` sounds of `starts` now, all at the same sample, so
// that the sounds of one moment (a crash and the game's end) are heard
// together. Called on the game's thread, which it never holds up: with the
// device open, the sounds reach it within one buffer (5.3 ms); with the
// device closed, the opener opens it (a few ms) and the sounds start with
// its first buffer, or its second when the device's thread wrote one of
// silence first. After a failed open, no new try is made for a few seconds.
void play_sounds(const SoundStart* starts, std::size_t count);

// play_sounds for one sound.
inline void play_sound(int sound, float left, float right)
{
    const SoundStart start{sound, left, right};
    play_sounds(&start, 1);
}

// Ends at once every sound playing (sound turned off). Game's thread.
void stop_sounds();

// Called by stop_sound at the run's end: ends the sounds, lets the helper
// close every device and the opener finish an opening under way, waiting
// for both 3 s at most, then shuts SDL's audio down. Should a sound server
// keep either longer, SDL's audio is left to the process's end instead,
// never shut down under it. A second call does nothing.
void stop_audio();
