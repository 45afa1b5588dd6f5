// Virtual pads inside the unmodified game, for the end-to-end tests only:
// loaded with LD_PRELOAD, it wraps SDL_Init, SDL_PollEvent and
// SDL_GameControllerUpdate and plays a script of pad events on the game's
// own thread, through SDL's virtual joysticks.
//
// TRAILS_PAD_SCRIPT names the script, one event a line, followed as it grows
// (like `tail -f`), so a test appends the next events once it has seen on
// the screen what it waits for:
//   attach NAME...        plugs in pad number 1, 2, ... in the order attached
//                         (vendor 0x1209, product the pad's number)
//   detach N              unplugs pad N
//   button N BUTTON down  (or up) BUTTON as SDL names it: a, back, start, dpup, dpleft...
//   axis N AXIS VALUE     AXIS as SDL names it: leftx, lefty; VALUE -32768..32767
//   polls N               the next lines wait for the game's next N polls
// Like a real pad's, a virtual pad's presses are lost until the game has
// taken in that it was plugged in (a direction held then still counts):
// wait a poll after `attach` before a tap.
// A poll is a call of SDL_PollEvent that finds the queue empty, or of
// SDL_GameControllerUpdate: once per input pump of the game.
// TRAILS_PAD_INIT_FAILS, when set, makes SDL_Init fail as it does where
// SDL cannot start (no udev, a sandbox).
// TRAILS_PAD_LOG, when set, names a file to which "started" is written
// once SDL has started, and each script line once it has been applied.
// TRAILS_PAD_TIMES, when set, names a file that gets the same lines, each
// after the CLOCK_MONOTONIC time in nanoseconds at which it was applied (for
// the benchmark's pad-to-picture latency).

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Script {
    bool started = false;
    int fd = -1;
    std::string pending;      // read, not yet a whole line
    std::vector<std::string> lines;  // whole lines not yet applied
    std::size_t next = 0;
    long polls = 0;           // polls seen since SDL started
    long wait_until = 0;      // lines wait until polls reaches this
    std::vector<SDL_Joystick*> pads;  // by pad number - 1; null once detached
};

Script script;

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void log_line(const std::string& text)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* times = std::getenv("TRAILS_PAD_TIMES")) {
        if (FILE* f = std::fopen(times, "a")) {
            std::fprintf(f, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                         text.c_str());
            std::fclose(f);
        }
    }
    const char* path = std::getenv("TRAILS_PAD_LOG");
    if (path == nullptr) {
        return;
    }
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

void read_new_lines()
{
    if (script.fd < 0) {
        const char* path = std::getenv("TRAILS_PAD_SCRIPT");
        if (path == nullptr || (script.fd = open(path, O_RDONLY | O_CLOEXEC)) < 0) {
            return;
        }
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(script.fd, buffer, sizeof buffer)) > 0) {
        script.pending.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t end;
    while ((end = script.pending.find('\n')) != std::string::npos) {
        script.lines.push_back(script.pending.substr(0, end));
        script.pending.erase(0, end + 1);
    }
}

SDL_Joystick* pad(int number)
{
    if (number < 1 || static_cast<std::size_t>(number) > script.pads.size()) {
        return nullptr;
    }
    return script.pads[static_cast<std::size_t>(number - 1)];
}

void attach(const std::string& name)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1209;
    desc.product_id = static_cast<Uint16>(script.pads.size() + 1);
    desc.name = name.c_str();
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    script.pads.push_back(device >= 0 ? SDL_JoystickOpen(device) : nullptr);
}

void detach(int number)
{
    SDL_Joystick* stick = pad(number);
    if (stick == nullptr) {
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
    SDL_JoystickClose(stick);
    script.pads[static_cast<std::size_t>(number - 1)] = nullptr;
    for (int device = 0; device < SDL_NumJoysticks(); ++device) {
        if (SDL_JoystickGetDeviceInstanceID(device) == id) {
            SDL_JoystickDetachVirtual(device);
            return;
        }
    }
}

// Applies one line; false for a line it does not know, which is logged as such.
bool apply(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb.empty() || verb[0] == '#') {
        return true;
    }
    if (verb == "attach") {
        std::string name;
        std::getline(in >> std::ws, name);
        attach(name);
        return true;
    }
    int number = 0;
    in >> number;
    if (verb == "detach") {
        detach(number);
        return true;
    }
    if (verb == "polls") {
        script.wait_until = script.polls + number;
        return true;
    }
    std::string what, value;
    in >> what >> value;
    SDL_Joystick* stick = pad(number);
    if (stick == nullptr) {
        return false;
    }
    if (verb == "button") {
        const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(what.c_str());
        if (b == SDL_CONTROLLER_BUTTON_INVALID) {
            return false;
        }
        SDL_JoystickSetVirtualButton(stick, b, value == "down" ? 1 : 0);
    } else if (verb == "axis") {
        const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(what.c_str());
        if (a == SDL_CONTROLLER_AXIS_INVALID) {
            return false;
        }
        SDL_JoystickSetVirtualAxis(stick, a, static_cast<Sint16>(std::atoi(value.c_str())));
    } else {
        return false;
    }
    // Queued now, so that a press and its release in one poll both arrive.
    SDL_JoystickUpdate();
    return true;
}

void run_script()
{
    if (!script.started) {
        return;
    }
    read_new_lines();
    while (script.next < script.lines.size() && script.polls >= script.wait_until) {
        const std::string& line = script.lines[script.next++];
        log_line(apply(line) ? line : "not understood: " + line);
    }
}

}  // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    if (std::getenv("TRAILS_PAD_INIT_FAILS") != nullptr) {
        SDL_SetError("no game controllers here");
        return -1;
    }
    const int result = real<int (*)(Uint32)>("SDL_Init")(flags);
    if (result == 0 && (flags & (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) != 0 && !script.started) {
        script.started = true;
        log_line("started");
        run_script();
    }
    return result;
}

int SDL_PollEvent(SDL_Event* event)
{
    run_script();
    const int result = real<int (*)(SDL_Event*)>("SDL_PollEvent")(event);
    if (result == 0) {
        ++script.polls;
    }
    return result;
}

void SDL_GameControllerUpdate(void)
{
    run_script();
    real<void (*)()>("SDL_GameControllerUpdate")();
    ++script.polls;
}

}  // extern "C"
