// The SDL audio device, open only around sounds.

#include "platform/audio.h"

#include <SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

using Clock = std::chrono::steady_clock;

// 256 frames at 48 kHz (5.3 ms). Through PulseAudio the buffer sets the
// whole way to the speaker: SDL asks the server for a stream of one buffer
// (the server keeps 8 ms of a 512-frame one queued and plays it with 2.7 ms
// of its own latency, half that at 256), and a device freshly opened often
// writes one buffer of silence before the first sound (its thread starts
// paused and may fill a buffer before the opener starts it). A smaller
// buffer wakes the device's thread more often, about a thousand times a
// second at 256 against some 650 at 512: the device is therefore closed
// soon after its sounds end.
constexpr int buffer_frames = 256;
// How long the device stays open after its last sound has ended (the
// helper's looks add up to another 100 ms): a crash and the game's end of
// the same moment, or crashes close together, share one opening. Staying
// open costs the process about 3 % of a core through a sound server, so an
// opening (a few ms of processor time, off the game's thread) costs about
// what 150 ms of staying open does; measured with a sound every second, the
// process took 2.9 to 3.0 % of a core with 400 ms here and 1.8 to 2.3 % with
// 150 ms.
constexpr auto quiet_before_close = std::chrono::milliseconds(150);
// How often the helper looks at an open device: ten wake-ups a second while
// it is open, against the thousand of the device's own thread.
constexpr auto helper_look = std::chrono::milliseconds(100);
// After an open fails, how long the game goes without trying again.
constexpr auto retry_after_failure = std::chrono::seconds(5);

// An open device and the mixer its callback reads; the mixer lives until the
// device has been closed (or for good, when the run's end leaves SDL's audio
// to the process's end).
struct OpenDevice {
    SDL_AudioDeviceID id = 0;
    std::unique_ptr<AudioMixer> mixer;
};

struct Audio {
    bool started = false;
    std::vector<std::vector<float>> sounds;
    // Guards everything below; held only briefly by either thread, never
    // while a device opens or closes.
    std::mutex lock;
    std::condition_variable wake_helper, wake_opener;
    OpenDevice device;
    // Devices the opener has made `device` so far: tells the helper a new
    // one from the last (SDL gives it the last one's number, and its mixer
    // may take the last one's memory).
    std::uint64_t openings = 0;
    // Sounds asked for while no device was open, in the order asked: the
    // opener starts them together once one is.
    std::vector<SoundStart> waiting;
    // Devices lost during play, for the helper to close, and those opened
    // after the run's end, for stop_audio to close.
    std::vector<OpenDevice> lost;
    Clock::time_point no_open_before{};
    // Times stop_sounds has ended every sound: an opening under way when it
    // did ends the sounds it took along too.
    std::uint64_t cuts = 0;
    bool ending = false;
    // Set by each thread as it leaves its loop, once the run has ended: from
    // then on it makes no call into SDL.
    bool helper_out = false, opener_out = false;
    std::condition_variable thread_out;
    // The helper closes devices and the opener opens them, each off the
    // game's thread and apart, so that a slow closing never holds up a sound.
    std::thread helper, opener;
};

// The one audio state of the process, like the device it stands for.
Audio& audio()
{
    static Audio* a = new Audio;  // never destroyed: the device's thread may outlive main
    return *a;
}

extern "C" void SDLCALL fill_buffer(void* userdata, Uint8* stream, int bytes)
{
    auto* mixer = static_cast<AudioMixer*>(userdata);
    mixer_render(*mixer, reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

SDL_AudioDeviceID open_device(AudioMixer* mixer);

// Starts `start` on `mixer`, whose device the caller has locked (or that no
// device renders yet).
void start_on(const Audio& a, AudioMixer& mixer, const SoundStart& start)
{
    const std::vector<float>& samples = a.sounds[static_cast<std::size_t>(start.sound)];
    mixer_start(mixer, samples.data(), samples.size(), start.left, start.right);
}

// Opens the device for each sound asked while none was open, off the
// game's thread: opening takes a few milliseconds through a sound server,
// which the frame that made the sound would otherwise lose before its
// picture. The sounds asked so far are on the device's mixer before the
// device exists, and it is started the moment SDL hands it over, so that
// they begin with its first buffer (or its second, when SDL's thread wrote
// one of silence in the meantime, as it does while a device is paused);
// sounds asked during the opening join them.
void opener_loop()
{
    Audio& a = audio();
    std::unique_lock<std::mutex> held(a.lock);
    while (!a.ending) {
        if (a.device.id != 0 || a.waiting.empty()) {
            a.wake_opener.wait(held);
            continue;
        }
        OpenDevice opened;
        opened.mixer = std::make_unique<AudioMixer>(make_mixer(audio_rate));
        for (const SoundStart& w : a.waiting) {
            start_on(a, *opened.mixer, w);
        }
        a.waiting.clear();
        const std::uint64_t cuts_before = a.cuts;
        held.unlock();
        opened.id = open_device(opened.mixer.get());
        if (opened.id != 0) {
            SDL_PauseAudioDevice(opened.id, 0);
        }
        held.lock();
        if (opened.id == 0) {
            SDL_ClearError();
            a.no_open_before = Clock::now() + retry_after_failure;
            a.waiting.clear();
            continue;
        }
        if (a.ending) {
            // The run ended meanwhile: the helper closes the device.
            SDL_PauseAudioDevice(opened.id, 1);
            a.lost.push_back(std::move(opened));
            a.waiting.clear();
            continue;
        }
        SDL_LockAudioDevice(opened.id);
        if (a.cuts != cuts_before) {
            mixer_stop_all(*opened.mixer);  // sound turned off meanwhile
        }
        for (const SoundStart& w : a.waiting) {
            start_on(a, *opened.mixer, w);
        }
        SDL_UnlockAudioDevice(opened.id);
        a.waiting.clear();
        a.device = std::move(opened);
        ++a.openings;
        a.wake_helper.notify_one();
    }
    a.opener_out = true;
    a.thread_out.notify_all();
}

// Closes `device`, already out of reach of play_sounds, with the lock let
// go meanwhile: through a sound server the close may take over a second
// (it waits for what the stream holds to be played), and a sound asked for
// meanwhile opens a new device rather than wait for it.
void close_device(std::unique_lock<std::mutex>& held, OpenDevice& device)
{
    held.unlock();
    SDL_CloseAudioDevice(device.id);
    device.mixer.reset();
    held.lock();
}

// Closes the last of the devices waiting in `lost`, as close_device does.
void close_last_lost(Audio& a, std::unique_lock<std::mutex>& held)
{
    OpenDevice lost = std::move(a.lost.back());
    a.lost.pop_back();
    close_device(held, lost);
}

// Closes devices off the game's thread. Every look, an open device that is
// silent and has started no sound since the last look adds to its quiet
// spell; once that is long enough, the device is taken out of reach of
// play_sounds and closed here, however long that takes.
void helper_loop()
{
    Audio& a = audio();
    std::unique_lock<std::mutex> held(a.lock);
    std::uint64_t seen_started = 0;
    Clock::time_point quiet_since = Clock::now();
    std::uint64_t watched = 0;
    while (!a.ending) {
        if (!a.lost.empty()) {
            close_last_lost(a, held);
            continue;
        }
        if (a.device.id == 0) {
            a.wake_helper.wait(held);
            continue;
        }
        if (a.openings != watched) {
            watched = a.openings;
            seen_started = 0;
            quiet_since = Clock::now();
        }
        SDL_LockAudioDevice(a.device.id);
        bool quiet = mixer_idle(*a.device.mixer) && a.device.mixer->started == seen_started;
        seen_started = a.device.mixer->started;
        SDL_UnlockAudioDevice(a.device.id);
        if (!quiet) {
            quiet_since = Clock::now();
        } else if (Clock::now() - quiet_since >= quiet_before_close) {
            OpenDevice quiet_device = std::move(a.device);
            a.device = OpenDevice{};
            close_device(held, quiet_device);
            continue;
        }
        a.wake_helper.wait_for(held, helper_look);
    }
    // The run has ended: every device still open is closed here, within the
    // time the run's end waits, the one the opener may still be opening
    // included.
    if (a.device.id != 0) {
        SDL_PauseAudioDevice(a.device.id, 1);
        a.lost.push_back(std::move(a.device));
        a.device = OpenDevice{};
    }
    for (;;) {
        if (!a.lost.empty()) {
            close_last_lost(a, held);
        } else if (a.opener_out) {
            break;
        } else {
            a.thread_out.wait(held);
        }
    }
    a.helper_out = true;
    a.thread_out.notify_all();
}

// ALSA writes its own error lines to stderr when a device cannot be opened.
// SDL loads the library at run time, so the silencing goes through the same
// library, loaded here first and never unloaded.
extern "C" void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa()
{
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (set != nullptr) {
        set(silent_alsa_error);
    }
}

// True when the kernel has a sound card (ALSA's device folder holds a
// playback device). Without one, ALSA could only fail.
bool sound_card_exists()
{
    DIR* folder = opendir("/dev/snd");
    if (folder == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "pcmC", 4) == 0 && std::strchr(entry->d_name, 'p') != nullptr) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

// SDL's own messages (the disk driver announces itself on stderr) are not
// the game's to print.
extern "C" void SDLCALL silent_log(void*, int, SDL_LogPriority, const char*) {}

// Opens a device whose callback renders `mixer`, or returns 0. SDL opens
// it paused; the opener starts it.
SDL_AudioDeviceID open_device(AudioMixer* mixer)
{
    SDL_AudioSpec want{};
    want.freq = audio_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = buffer_frames;
    want.callback = fill_buffer;
    want.userdata = mixer;
    SDL_AudioSpec got{};
    return SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
}

// Whether HOME names a folder that exists (or is unset, when the server's
// client looks elsewhere).
bool home_exists()
{
    const char* home = std::getenv("HOME");
    struct stat st {};
    return home == nullptr || *home == '\0' || (stat(home, &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace

bool start_audio()
{
    Audio& a = audio();
    if (a.started) {
        return true;
    }
    // The game's own handlers for SIGINT and SIGTERM stay in place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_LogSetOutputFunction(silent_log, nullptr);
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked == nullptr || *asked == '\0') {
        // A sound server's client keeps files in the home folder and makes
        // the folder when it is missing; the game never creates a home.
        std::string drivers = home_exists() ? "pulseaudio,pipewire" : "";
        if (sound_card_exists()) {
            drivers += drivers.empty() ? "alsa" : ",alsa";
            silence_alsa();
        }
        if (drivers.empty()) {
            return false;
        }
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    } else if (std::strstr(asked, "alsa") != nullptr) {
        silence_alsa();
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SDL_ClearError();
        return false;
    }
    a.started = true;
    a.helper = std::thread(helper_loop);
    a.opener = std::thread(opener_loop);
    return true;
}

int add_sound(const float* samples, std::size_t count)
{
    Audio& a = audio();
    a.sounds.emplace_back(samples, samples + count);
    return static_cast<int>(a.sounds.size()) - 1;
}

void play_sounds(const SoundStart* starts, std::size_t count)
{
    Audio& a = audio();
    if (!a.started) {
        return;
    }
    const std::size_t known = a.sounds.size();
    auto unknown = [known](const SoundStart& s) { return s.sound < 0 || static_cast<std::size_t>(s.sound) >= known; };
    std::lock_guard<std::mutex> held(a.lock);
    if (a.ending) {
        return;
    }
    // A device lost during play (unplugged, the server gone) has stopped:
    // the helper closes it and the sounds go to a new one, if any opens.
    if (a.device.id != 0 && SDL_GetAudioDeviceStatus(a.device.id) == SDL_AUDIO_STOPPED) {
        a.lost.push_back(std::move(a.device));
        a.device = OpenDevice{};
        a.wake_helper.notify_one();
    }
    if (a.device.id == 0) {
        if (Clock::now() < a.no_open_before) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!unknown(starts[i])) {
                a.waiting.push_back(starts[i]);
            }
        }
        a.wake_opener.notify_one();
        return;
    }
    // One lock of the device for all of them: its thread cannot render a
    // buffer between two of the starts.
    SDL_LockAudioDevice(a.device.id);
    for (std::size_t i = 0; i < count; ++i) {
        if (!unknown(starts[i])) {
            start_on(a, *a.device.mixer, starts[i]);
        }
    }
    SDL_UnlockAudioDevice(a.device.id);
}

void stop_sounds()
{
    Audio& a = audio();
    if (!a.started) {
        return;
    }
    std::lock_guard<std::mutex> held(a.lock);
    a.waiting.clear();
    ++a.cuts;
    if (a.device.id != 0) {
        SDL_LockAudioDevice(a.device.id);
        mixer_stop_all(*a.device.mixer);
        SDL_UnlockAudioDevice(a.device.id);
    }
}

void stop_audio()
{
    Audio& a = audio();
    if (!a.started) {
        return;
    }
    std::unique_lock<std::mutex> held(a.lock);
    if (a.ending) {
        return;  // stopped already
    }
    a.ending = true;
    a.wake_helper.notify_one();
    a.wake_opener.notify_one();
    // SDL's audio must not be shut down while either thread is inside it:
    // shutting down closes every device still listed, and a device the
    // helper is closing is listed until its close is done, so it would be
    // closed twice, its thread waited for twice (which never returns). The
    // helper closes what is still open; through a sound server an opening
    // takes a few ms and a close up to about 1.7 s, and a server that does
    // not answer is not waited for longer.
    const bool out = a.thread_out.wait_for(held, std::chrono::seconds(3),
                                           [&a] { return a.helper_out && a.opener_out; });
    if (!out) {
        // SDL's audio is left as it is to the process's end, which ends the
        // thread still waiting on the server.
        if (a.device.id != 0) {
            SDL_PauseAudioDevice(a.device.id, 1);
        }
        held.unlock();
        a.helper.detach();
        a.opener.detach();
        return;
    }
    held.unlock();
    a.helper.join();
    a.opener.join();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
