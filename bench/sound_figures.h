#pragma once

// Sound in the real game: when a crash's sound starts against the picture
// that first shows the crash, through SDL's disk driver and through a real
// PulseAudio server; and what the process costs with sound on, through the
// server.

#include <sys/types.h>

#include <string>
#include <vector>

#include "process_cost.h"

// A PulseAudio server of the benchmark's own, as a desktop would have one: a
// null sink (a sound card that plays to nowhere, with a monitor source to
// record from) and the native protocol on a socket in a private
// XDG_RUNTIME_DIR, which is set in this process's environment for the games
// started meanwhile (SDL then picks its pulseaudio driver by itself). The
// server is stopped by its process id, and the environment put back. A
// `parec` records the sink's monitor throughout and throws it away: a null
// sink that no client asks a latency of renders 2 s ahead of its clock, and
// a stream that opens then waits up to that long before the sink takes its
// first sample (a sound card's sink takes a new stream's first samples in
// its own latency); the recorder's 5 ms keep the sink as prompt as that.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    // Empty when the server is up; otherwise why not.
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1, recorder_ = -1;
    std::string folder_, old_runtime_;
    bool had_runtime_ = false;
    std::string error_;
};

// Where a crash's sound is heard from.
enum class SoundPath {
    // SDL_AUDIODRIVER=disk: the mixed samples go to a file as the device
    // takes them; the onset is the moment the file first holds the buffer
    // with the sound's first sample (its size polled every millisecond).
    disk,
    // SDL's pulseaudio driver into the server's null sink, recorded from its
    // monitor by `parec` (5 ms fragments): the onset is when the first
    // sounding sample arrives here, so it includes the server's own
    // buffering and the monitor's fragment, a few ms more than a speaker.
    server,
};

// One-player games run straight into the border, one after another, on a
// 400x300 desktop (scale 1): for each crash, the time from the first picture
// showing its mark (XDamage, then XGetImage) to the onset of its sound, ms;
// negative when the sound came first. A crash comes about four seconds after
// the last sound (its game's start), by when the game has closed the audio
// device (0.15 to 0.25 s after that sound), so every crash opens it afresh, as one in
// a quiet game does.
// The server path needs a PulseServer running.
std::vector<double> crash_onsets(SoundPath path, int crashes, std::string& error);

// What the whole process costs through the server: two players standing,
// sound on, 10 s; with `sounding`, M pressed twice a second (off, then on
// with its tick), so that a tick sounds every second and the device opens
// for each (it closes 0.15 to 0.25 s after a sound). `threads` gets the most
// threads the game had meanwhile (SDL's device thread among them while the
// device was open).
ProcessCost sound_cost(bool sounding, int& threads);
