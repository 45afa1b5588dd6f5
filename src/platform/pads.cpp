// Game controllers through SDL2, polled on the game's thread: SDL's events
// turned into the seats' steps (pad_seats.h).

#include "platform/pads.h"

#include <SDL.h>

#include <utility>

#include "platform/pad_seats.h"

namespace {

PadButton button_of(Uint8 button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return PadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return PadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return PadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return PadButton::dpad_right;
    case SDL_CONTROLLER_BUTTON_A:
        return PadButton::a;
    case SDL_CONTROLLER_BUTTON_START:
        return PadButton::start;
    case SDL_CONTROLLER_BUTTON_BACK:
        return PadButton::back;
    default:
        return PadButton::other;
    }
}

void connect(Pads& pads, int device_index, const PadSink& sink, bool focused)
{
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) {
        return;
    }
    // SDL numbers instances in the order they appear.
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (has_pad(pads, id)) {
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
        const auto d = static_cast<std::size_t>(button_of(b));
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) != 0) {
            pad.dpad[d] = true;
            pad.dpad_since[d] = ++pad.dpad_presses;
        }
    }
    pad.stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.stick_y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    seat_pad(pads, std::move(pad), sink, focused);
}

void close_pad(int id)
{
    if (SDL_GameController* controller = SDL_GameControllerFromInstanceID(id)) {
        SDL_GameControllerClose(controller);
    }
}

void disconnect(Pads& pads, int id, const PadSink& sink)
{
    if (has_pad(pads, id)) {
        close_pad(id);
        unseat_pad(pads, id, sink);
    }
}

void take_axis(Pads& pads, const SDL_ControllerAxisEvent& event, const PadSink& sink, bool focused)
{
    if (event.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        pad_axis(pads, event.which, PadAxis::left_x, event.value, sink, focused);
    } else if (event.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        pad_axis(pads, event.which, PadAxis::left_y, event.value, sink, focused);
    }
}

}  // namespace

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
    // SDL as a whole ends only once nothing else uses it: the sound's end
    // leaves SDL's audio running when a sound server still holds it.
    if (SDL_WasInit(0) == 0) {
        SDL_Quit();
    }
    pads = Pads{};
}

void pads_poll(Pads& pads, const PadSink& sink, bool focused)
{
    if (!pads.started) {
        return;
    }
    // A pad moved or focus come back: its held direction shows now.
    tell_seated_directions(pads, sink, focused);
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
            pad_button(pads, event.cbutton.which, button_of(event.cbutton.button),
                       event.cbutton.state == SDL_PRESSED, sink, focused);
            break;
        case SDL_CONTROLLERAXISMOTION:
            take_axis(pads, event.caxis, sink, focused);
            break;
        default:
            break;
        }
    }
}
