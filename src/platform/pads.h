#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// Game controllers ("pads"), through SDL2's game-controller API, which the
// game starts for nothing else: the library keeps the window, the keyboard
// and the clock. A pad steers the player of its seat beside that player's
// keys, and presses Enter, F1 and the arrows on the screens. Nothing here
// knows the game's records: a seat is a player slot number (0 to 3) and the
// pads' input leaves through a PadSink, which the input door fills.
//
// pads_start, pads_stop and pads_poll are SDL's (pads.cpp); the seats and
// what buttons and sticks do (everything else here) are pad_seats.cpp's,
// which the page's Gamepad API pads share.

// Seats, one per player slot.
constexpr int pad_seats = 4;

// A way to steer, in the order of a player's four controls.
enum class PadDirection { none = -1, up = 0, down = 1, left = 2, right = 3 };

// A press a pad makes on the screens: A or Start is Enter, Back is F1 (help
// and pause), the D-pad the arrow keys. No pad button is Esc, so that no pad
// ends the run by accident.
enum class PadPress { enter, help, up, down, left, right };

// Where the pads' input goes, in the order it happened. Any member may be
// empty. Called only from pads_poll, pads_move and pads_set_seats_in_play,
// on the game's thread.
struct PadSink {
    // The control `direction` of seat `seat`'s player goes down or up. A
    // pad holds at most one direction at a time; a change is an up then a down.
    std::function<void(int seat, PadDirection direction, bool down)> control;
    // One press on the screens. Pads do not repeat.
    std::function<void(PadPress press)> press;
    // Every control the seat's pad held is let go: the pad was removed or
    // moved to another seat, and its player goes straight on.
    std::function<void(int seat)> release_seat;
};

// One connected pad, as the game follows it between its events.
struct Pad {
    int id = -1;         // SDL's joystick instance id; -1: no pad here
    std::string name;    // as SDL names it ("Xbox 360 Controller")
    // D-pad up, down, left, right held, and when each went down (a count of
    // D-pad presses): of two held, the later one steers.
    std::array<bool, 4> dpad{};
    std::array<unsigned, 4> dpad_since{};
    unsigned dpad_presses = 0;
    int stick_x = 0, stick_y = 0;  // left stick, -32768 to 32767; y grows downward
    // The direction the sink was last told this pad holds for its seat.
    PadDirection told = PadDirection::none;
};

// All pads of a run. Owned by whoever pumps the input, on one thread.
struct Pads {
    bool started = false;                  // SDL's game controllers are running
    int seats_in_play = pad_seats;         // seats 0 .. seats_in_play-1 take pads
    // Seats the computer steers: they take no pad, which would do nothing
    // there, so that the people's seats get the pads.
    std::array<bool, pad_seats> computer_seats{};
    std::array<Pad, pad_seats> seats;      // by seat; id -1 where free
    std::vector<Pad> waiting;              // connected, no seat: in the order connected
};

// Starts SDL for game controllers only, with SDL's own signal handlers
// switched off so that the game's stay in force; the mappings of
// SDL_GAMECONTROLLERCONFIG and SDL_GAMECONTROLLERCONFIG_FILE apply as SDL
// reads them. Returns false, writing nothing, when SDL cannot start (no
// udev, a sandbox): the game then runs on the keyboard alone and every
// other call here does nothing. Called once after the window is open, so
// that a pad already connected is seated at the first poll.
bool pads_start(Pads& pads);

// Closes every pad and stops SDL. Called once at the run's end.
void pads_stop(Pads& pads);

// Takes in every pad event SDL has gathered since the last call: pads
// connected take the first free seat below seats_in_play in the order they
// come (else they wait, unused), pads removed release their seat, and the
// seated pads' directions and presses go to `sink`. While `focused` is
// false (the game's window does not have the keyboard focus) the pads'
// input is followed but nothing is pressed, and held directions are let go.
// Called once per input pump, on the game's thread; never blocks.
void pads_poll(Pads& pads, const PadSink& sink, bool focused = true);

// How many players take part, and which of them the computer steers:
// seats from `count` on and the computers' seats give their pads back
// (released, to the end of the waiting line), and waiting pads fill the
// people's free seats below `count` in the order they were connected.
// Called when the number of players or the computers are chosen.
void pads_set_seats_in_play(Pads& pads, int count, const PadSink& sink,
                            const std::array<bool, pad_seats>& computers = {});

// Moves the pad of seat `from` to seat `to` (below seats_in_play, neither
// a computer's); a pad already there goes to `from`. Both seats' controls
// are released first; a direction still held shows at the next poll. False,
// changing nothing, when `from` has no pad or either seat is out of range or
// a computer's. Called by the keys screen.
bool pads_move(Pads& pads, int from, int to, const PadSink& sink);

// The name of the pad on `seat`, empty when it has none. Called by the
// screens that list the players' pads.
std::string pad_name(const Pads& pads, int seat);

// The direction a pad's state asks for: the D-pad when any of it is held
// (the one pressed last), else the left stick when it is past half its
// range, the larger of its two axes deciding (up and down on a tie).
PadDirection pad_direction(const Pad& pad);
