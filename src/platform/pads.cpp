// Game controllers through SDL2, polled on the game's thread.

#include "platform/pads.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Past half its range the stick steers; nearer the middle it rests.
constexpr int stick_threshold = 32767 / 2;

// The D-pad's buttons in the order of PadDirection, or -1.
int dpad_index(Uint8 button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return 0;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return 1;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return 2;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return 3;
    default:
        return -1;
    }
}

constexpr PadPress dpad_presses[4] = {PadPress::up, PadPress::down, PadPress::left, PadPress::right};

// Where a pad of this instance id is: its seat (0..3), pad_seats + i for
// place i of the waiting line, or -1.
int find_pad(const Pads& pads, int id)
{
    for (int s = 0; s < pad_seats; ++s) {
        if (pads.seats[static_cast<std::size_t>(s)].id == id) {
            return s;
        }
    }
    for (std::size_t i = 0; i < pads.waiting.size(); ++i) {
        if (pads.waiting[i].id == id) {
            return pad_seats + static_cast<int>(i);
        }
    }
    return -1;
}

Pad& pad_at(Pads& pads, int place)
{
    return place < pad_seats ? pads.seats[static_cast<std::size_t>(place)]
                             : pads.waiting[static_cast<std::size_t>(place - pad_seats)];
}

int first_free_seat(const Pads& pads)
{
    for (int s = 0; s < pads.seats_in_play; ++s) {
        if (pads.seats[static_cast<std::size_t>(s)].id < 0 && !pads.computer_seats[static_cast<std::size_t>(s)]) {
            return s;
        }
    }
    return -1;
}

// Tells the sink that seat `seat` lets go of all it held.
void release(Pad& pad, int seat, const PadSink& sink)
{
    pad.told = PadDirection::none;
    if (sink.release_seat) {
        sink.release_seat(seat);
    }
}

// Brings what the sink was told of a seated pad's direction up to date:
// while unfocused, nothing is held.
void tell_direction(Pad& pad, int seat, const PadSink& sink, bool focused)
{
    const PadDirection now = focused ? pad_direction(pad) : PadDirection::none;
    if (now == pad.told) {
        return;
    }
    if (pad.told != PadDirection::none && sink.control) {
        sink.control(seat, pad.told, false);
    }
    if (now != PadDirection::none && sink.control) {
        sink.control(seat, now, true);
    }
    pad.told = now;
}

void connect(Pads& pads, int device_index, const PadSink& sink, bool focused)
{
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) {
        return;
    }
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (find_pad(pads, id) >= 0) {
        // Seen already (present at start and announced twice): keep one reference.
        SDL_GameControllerClose(controller);
        return;
    }
    Pad pad;
    pad.id = id;
    const char* name = SDL_GameControllerName(controller);
    pad.name = name != nullptr ? name : "game controller";
    // A pad plugged in with a direction held steers at once.
    for (Uint8 b = SDL_CONTROLLER_BUTTON_DPAD_UP; b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; ++b) {
        const int d = dpad_index(b);
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) != 0) {
            pad.dpad[static_cast<std::size_t>(d)] = true;
            pad.dpad_since[static_cast<std::size_t>(d)] = ++pad.dpad_presses;
        }
    }
    pad.stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.stick_y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    const int seat = first_free_seat(pads);
    if (seat >= 0) {
        Pad& seated = pads.seats[static_cast<std::size_t>(seat)];
        seated = std::move(pad);
        tell_direction(seated, seat, sink, focused);
    } else {
        pads.waiting.push_back(std::move(pad));
    }
}

void close_pad(int id)
{
    if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(id)) {
        SDL_GameControllerClose(controller);
    }
}

void disconnect(Pads& pads, int id, const PadSink& sink)
{
    const int place = find_pad(pads, id);
    if (place < 0) {
        return;
    }
    close_pad(id);
    if (place < pad_seats) {
        Pad& pad = pads.seats[static_cast<std::size_t>(place)];
        release(pad, place, sink);
        pad = Pad{};
    } else {
        pads.waiting.erase(pads.waiting.begin() + (place - pad_seats));
    }
}

void take_button(Pads& pads, const SDL_ControllerButtonEvent& event, const PadSink& sink, bool focused)
{
    const int place = find_pad(pads, event.which);
    if (place < 0) {
        return;
    }
    Pad& pad = pad_at(pads, place);
    const bool down = event.state == SDL_PRESSED;
    const int d = dpad_index(event.button);
    if (d >= 0) {
        pad.dpad[static_cast<std::size_t>(d)] = down;
        if (down) {
            pad.dpad_since[static_cast<std::size_t>(d)] = ++pad.dpad_presses;
        }
    }
    if (place >= pad_seats) {
        return;  // waiting pads press nothing
    }
    tell_direction(pad, place, sink, focused);
    if (!down || !focused || !sink.press) {
        return;
    }
    if (d >= 0) {
        sink.press(dpad_presses[d]);
    } else if (event.button == SDL_CONTROLLER_BUTTON_A || event.button == SDL_CONTROLLER_BUTTON_START) {
        sink.press(PadPress::enter);
    } else if (event.button == SDL_CONTROLLER_BUTTON_BACK) {
        sink.press(PadPress::help);
    }
}

void take_axis(Pads& pads, const SDL_ControllerAxisEvent& event, const PadSink& sink, bool focused)
{
    const int place = find_pad(pads, event.which);
    if (place < 0) {
        return;
    }
    Pad& pad = pad_at(pads, place);
    if (event.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        pad.stick_x = event.value;
    } else if (event.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        pad.stick_y = event.value;
    } else {
        return;
    }
    if (place < pad_seats) {
        tell_direction(pad, place, sink, focused);
    }
}

}  // namespace

PadDirection pad_direction(const Pad& pad)
{
    int latest = -1;
    for (int d = 0; d < 4; ++d) {
        const auto i = static_cast<std::size_t>(d);
        if (pad.dpad[i] && (latest < 0 || pad.dpad_since[i] > pad.dpad_since[static_cast<std::size_t>(latest)])) {
            latest = d;
        }
    }
    if (latest >= 0) {
        return static_cast<PadDirection>(latest);
    }
    const int ax = std::abs(pad.stick_x);
    const int ay = std::abs(pad.stick_y);
    if (std::max(ax, ay) <= stick_threshold) {
        return PadDirection::none;
    }
    if (ay >= ax) {
        return pad.stick_y < 0 ? PadDirection::up : PadDirection::down;
    }
    return pad.stick_x < 0 ? PadDirection::left : PadDirection::right;
}

bool pads_start(Pads& pads)
{
    pads = Pads{};
    // SDL would otherwise put handlers of its own on SIGINT and SIGTERM; the
    // game's handlers must stay the ones that end the run.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        return false;
    }
    pads.started = true;
    return true;
}

void pads_stop(Pads& pads)
{
    if (!pads.started) {
        return;
    }
    for (Pad& pad : pads.seats) {
        if (pad.id >= 0) {
            close_pad(pad.id);
        }
    }
    for (Pad& pad : pads.waiting) {
        close_pad(pad.id);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
    pads = Pads{};
}

void pads_poll(Pads& pads, const PadSink& sink, bool focused)
{
    if (!pads.started) {
        return;
    }
    // A pad moved or focus come back: its held direction shows now.
    for (int s = 0; s < pad_seats; ++s) {
        Pad& pad = pads.seats[static_cast<std::size_t>(s)];
        if (pad.id >= 0) {
            tell_direction(pad, s, sink, focused);
        }
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            connect(pads, event.cdevice.which, sink, focused);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            disconnect(pads, event.cdevice.which, sink);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            take_button(pads, event.cbutton, sink, focused);
            break;
        case SDL_CONTROLLERAXISMOTION:
            take_axis(pads, event.caxis, sink, focused);
            break;
        default:
            break;
        }
    }
}

void pads_set_seats_in_play(Pads& pads, int count, const PadSink& sink, const std::array<bool, pad_seats>& computers)
{
    count = std::clamp(count, 0, pad_seats);
    pads.seats_in_play = count;
    pads.computer_seats = computers;
    for (int s = 0; s < pad_seats; ++s) {
        Pad& pad = pads.seats[static_cast<std::size_t>(s)];
        if (pad.id >= 0 && (s >= count || computers[static_cast<std::size_t>(s)])) {
            release(pad, s, sink);
            pads.waiting.push_back(std::move(pad));
            pad = Pad{};
        }
    }
    // The pads that waited longest were connected first: stable by id, as
    // SDL numbers instances in the order they appear.
    std::stable_sort(pads.waiting.begin(), pads.waiting.end(), [](const Pad& a, const Pad& b) { return a.id < b.id; });
    for (int seat = first_free_seat(pads); seat >= 0 && !pads.waiting.empty(); seat = first_free_seat(pads)) {
        pads.seats[static_cast<std::size_t>(seat)] = std::move(pads.waiting.front());
        pads.waiting.erase(pads.waiting.begin());
    }
}

bool pads_move(Pads& pads, int from, int to, const PadSink& sink)
{
    if (from < 0 || from >= pads.seats_in_play || to < 0 || to >= pads.seats_in_play ||
        pads.seats[static_cast<std::size_t>(from)].id < 0 || pads.computer_seats[static_cast<std::size_t>(from)] ||
        pads.computer_seats[static_cast<std::size_t>(to)]) {
        return false;
    }
    if (from == to) {
        return true;
    }
    Pad& a = pads.seats[static_cast<std::size_t>(from)];
    Pad& b = pads.seats[static_cast<std::size_t>(to)];
    release(a, from, sink);
    if (b.id >= 0) {
        release(b, to, sink);
    }
    std::swap(a, b);
    return true;
}

std::string pad_name(const Pads& pads, int seat)
{
    if (seat < 0 || seat >= pad_seats) {
        return {};
    }
    return pads.seats[static_cast<std::size_t>(seat)].name;
}
