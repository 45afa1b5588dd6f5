// A sound server slow to close a device, for the end-to-end tests only:
// loaded into the unmodified game with LD_PRELOAD, it holds each
// SDL_CloseAudioDevice for TRAILS_CLOSE_HOLD_MS before the real close (a
// close through PulseAudio can take over a second; a hold longer than the
// run plays a server that never answers), and writes what it sees
// to the file TRAILS_AUDIO_LOG, one line each:
//   close begins        a close is asked for (written before the hold)
//   close ends          the real close has returned
//   shut down           SDL's audio is shut down (SDL_QuitSubSystem with
//                       the audio flag, or SDL_Quit while audio runs)
//   shut down during a close
//                       the same, while a close has begun and not ended

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> closing{0};

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void log_line(const char* line)
{
    const char* path = std::getenv("TRAILS_AUDIO_LOG");
    if (path == nullptr) {
        return;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return;
    }
    const std::size_t length = std::strlen(line);
    if (write(fd, line, length) != static_cast<ssize_t>(length) || write(fd, "\n", 1) != 1) {
        // The test finds the line missing.
    }
    close(fd);
}

void note_shut_down()
{
    log_line(closing.load() > 0 ? "shut down during a close" : "shut down");
}

}  // namespace

extern "C" void SDL_CloseAudioDevice(SDL_AudioDeviceID id)
{
    ++closing;
    log_line("close begins");
    const char* hold = std::getenv("TRAILS_CLOSE_HOLD_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(hold != nullptr ? std::atoi(hold) : 0));
    real<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice")(id);
    log_line("close ends");
    --closing;
}

extern "C" void SDL_QuitSubSystem(Uint32 flags)
{
    if ((flags & SDL_INIT_AUDIO) != 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        note_shut_down();
    }
    real<void (*)(Uint32)>("SDL_QuitSubSystem")(flags);
}

extern "C" void SDL_Quit()
{
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        note_shut_down();
    }
    real<void (*)()>("SDL_Quit")();
}
