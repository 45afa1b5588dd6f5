/*
 * Keeps pads in seats or in a waiting line and turns their buttons and stick into calls on a
 * PadSink. An event's pad is found by id, its held state is updated wherever it is, and a seated
 * pad's direction is then worked out again and compared with the one last told to the sink.
 * Changes of seat release the old seat and leave the told direction at none, so the next
 * tell_seated_directions presses whatever is still held. pads_into builds the sink that feeds an
 * InputDoor.
 */
#include "platform/pad_seats.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Past half its range the stick steers; nearer the middle it rests.
constexpr int stick_threshold = 32767 / 2;

// Indexed by dpad_index, so the order must match the numbers it returns.
constexpr PadPress dpad_presses[4] = {PadPress::up, PadPress::down, PadPress::left, PadPress::right};

// Where a pad of this instance id is: its seat (0..3), pad_seats + i for
// place i of the waiting line, or -1.
int find_pad(const Pads& pads, int id)
{
    // Free seats carry id -1, so an id looked up here must be 0 or more, or a free seat would
    // match.
    for (int s = 0; s < pad_seats; ++s) {
        if (pads.seats[static_cast<std::size_t>(s)].id == id) {
            return s;
        }
    }
    // The second pad in line gets place 4 + 1 = 5, which pad_at turns back into waiting[1].
    for (std::size_t i = 0; i < pads.waiting.size(); ++i) {
        if (pads.waiting[i].id == id) {
            return pad_seats + static_cast<int>(i);
        }
    }
    return -1;
}

// `place` must come from find_pad and not be -1. The reference holds only until the waiting line
// changes.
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
    // Stick movement that leaves the direction the same ends here, so the sink hears changes, not
    // every axis event.
    if (now == pad.told) {
        return;
    }
    // The old direction goes up before the new one goes down, so a seat never holds two: turning
    // from up to right sends up false, then right true.
    if (pad.told != PadDirection::none && sink.control) {
        sink.control(seat, pad.told, false);
    }
    if (now != PadDirection::none && sink.control) {
        sink.control(seat, now, true);
    }
    pad.told = now;
}

// The D-pad's direction of a button, or -1.
int dpad_index(PadButton button)
{
    switch (button) {
    case PadButton::dpad_up:
        return 0;
    case PadButton::dpad_down:
        return 1;
    case PadButton::dpad_left:
        return 2;
    case PadButton::dpad_right:
        return 3;
    default:
        return -1;
    }
}

}  // namespace

bool has_pad(const Pads& pads, int id)
{
    return find_pad(pads, id) >= 0;
}

void seat_pad(Pads& pads, Pad pad, const PadSink& sink, bool focused)
{
    // An id already seated or waiting is ignored, so one pad cannot take two places.
    if (find_pad(pads, pad.id) >= 0) {
        return;
    }
    const int seat = first_free_seat(pads);
    if (seat >= 0) {
        Pad& seated = pads.seats[static_cast<std::size_t>(seat)];
        seated = std::move(pad);
        tell_direction(seated, seat, sink, focused);
    } else {
        pads.waiting.push_back(std::move(pad));
    }
}

bool unseat_pad(Pads& pads, int id, const PadSink& sink)
{
    const int place = find_pad(pads, id);
    if (place < 0) {
        return false;
    }
    if (place < pad_seats) {
        Pad& pad = pads.seats[static_cast<std::size_t>(place)];
        release(pad, place, sink);
        pad = Pad{};
    } else {
        // Erasing moves the pads behind it one place forward, so places found earlier no longer
        // apply.
        pads.waiting.erase(pads.waiting.begin() + (place - pad_seats));
    }
    return true;
}

void pad_button(Pads& pads, int id, PadButton button, bool down, const PadSink& sink, bool focused)
{
    const int place = find_pad(pads, id);
    if (place < 0) {
        return;
    }
    Pad& pad = pad_at(pads, place);
    const int d = dpad_index(button);
    if (d >= 0) {
        // Recorded even for waiting or unfocused pads, so that the direction is right once the pad
        // gets a seat or the focus returns.
        pad.dpad[static_cast<std::size_t>(d)] = down;
        if (down) {
            // The count is raised before it is stored, so a later press has the larger stamp. A
            // release leaves the stamp alone, as pad_direction looks at held directions only.
            pad.dpad_since[static_cast<std::size_t>(d)] = ++pad.dpad_presses;
        }
    }
    if (place >= pad_seats) {
        return;  // waiting pads press nothing
    }
    tell_direction(pad, place, sink, focused);
    // Screen presses come from the button going down while focused; the release has already done
    // its part through tell_direction.
    if (!down || !focused || !sink.press) {
        return;
    }
    if (d >= 0) {
        sink.press(dpad_presses[d]);
    } else if (button == PadButton::a || button == PadButton::start) {
        sink.press(PadPress::enter);
    } else if (button == PadButton::back) {
        sink.press(PadPress::help);
    }
}

void pad_axis(Pads& pads, int id, PadAxis axis, int value, const PadSink& sink, bool focused)
{
    const int place = find_pad(pads, id);
    if (place < 0) {
        return;
    }
    Pad& pad = pad_at(pads, place);
    if (axis == PadAxis::left_x) {
        pad.stick_x = value;
    } else {
        pad.stick_y = value;
    }
    if (place < pad_seats) {
        tell_direction(pad, place, sink, focused);
    }
}

void tell_seated_directions(Pads& pads, const PadSink& sink, bool focused)
{
    for (int s = 0; s < pad_seats; ++s) {
        Pad& pad = pads.seats[static_cast<std::size_t>(s)];
        if (pad.id >= 0) {
            tell_direction(pad, s, sink, focused);
        }
    }
}

PadSink pads_into(InputDoor& door)
{
    PadSink sink;
    // A seat is a player slot.
    sink.control = [&door](int seat, PadDirection direction, bool down) {
        // Seat 2 going left is source 1 + 2 = 3 and control 1 + 4 * 2 + 2 = 11. The sum relies on
        // PadDirection running from 0 to 3; tell_direction never passes none.
        door_control_event(door, 1 + seat, 1 + 4 * seat + static_cast<int>(direction), down);
    };
    sink.press = [&door](PadPress press) {
        // Indexed by PadPress, so the keys must stay in that enum's order.
        constexpr ScreenKey keys[] = {ScreenKey::enter, ScreenKey::f1,   ScreenKey::up,
                                      ScreenKey::down,  ScreenKey::left, ScreenKey::right};
        const ScreenKey key = keys[static_cast<int>(press)];
        // Pads report presses, not how long a button stays down.
        door_screen_key_event(door, key, true);
        door_screen_key_event(door, key, false);
    };
    sink.release_seat = [&door](int seat) { door_release_source(door, 1 + seat); };
    return sink;
}

PadDirection pad_direction(const Pad& pad)
{
    int latest = -1;
    for (int d = 0; d < 4; ++d) {
        const auto i = static_cast<std::size_t>(d);
        // With up pressed at count 1 and right at count 2, right steers; letting go of right gives
        // up again, since up is still held.
        if (pad.dpad[i] && (latest < 0 || pad.dpad_since[i] > pad.dpad_since[static_cast<std::size_t>(latest)])) {
            latest = d;
        }
    }
    if (latest >= 0) {
        return static_cast<PadDirection>(latest);
    }
    const int ax = std::abs(pad.stick_x);
    const int ay = std::abs(pad.stick_y);
    // The threshold is 16383, so an axis at 16383 still rests and one at 16384 steers.
    if (std::max(ax, ay) <= stick_threshold) {
        return PadDirection::none;
    }
    // A stick at x 20000, y -20000 is a tie and gives up.
    if (ay >= ax) {
        return pad.stick_y < 0 ? PadDirection::up : PadDirection::down;
    }
    return pad.stick_x < 0 ? PadDirection::left : PadDirection::right;
}

void pads_set_seats_in_play(Pads& pads, int count, const PadSink& sink, const std::array<bool, pad_seats>& computers)
{
    // Clamped because first_free_seat uses seats_in_play as its bound when indexing the seats.
    count = std::clamp(count, 0, pad_seats);
    pads.seats_in_play = count;
    pads.computer_seats = computers;
    for (int s = 0; s < pad_seats; ++s) {
        Pad& pad = pads.seats[static_cast<std::size_t>(s)];
        if (pad.id >= 0 && (s >= count || computers[static_cast<std::size_t>(s)])) {
            release(pad, s, sink);
            // Moving a Pad leaves its id behind, so the seat must be reset afterwards or it would
            // still count as taken.
            pads.waiting.push_back(std::move(pad));
            pad = Pad{};
        }
    }
    // The pads that waited longest were connected first: stable by id, as
    // the reporters number pads in the order they appear.
    std::stable_sort(pads.waiting.begin(), pads.waiting.end(), [](const Pad& a, const Pad& b) { return a.id < b.id; });
    // The free seat is looked up again each round, as the last one was just filled. With pads in
    // seats 0 to 2 and seat 1 given to the computer, pad 1 goes to the line and then into seat 3.
    // No direction is told here.
    for (int seat = first_free_seat(pads); seat >= 0 && !pads.waiting.empty(); seat = first_free_seat(pads)) {
        pads.seats[static_cast<std::size_t>(seat)] = std::move(pads.waiting.front());
        pads.waiting.erase(pads.waiting.begin());
    }
}

bool pads_move(Pads& pads, int from, int to, const PadSink& sink)
{
    // The range checks come first, since the later conditions index the arrays with `from` and
    // `to`.
    if (from < 0 || from >= pads.seats_in_play || to < 0 || to >= pads.seats_in_play ||
        pads.seats[static_cast<std::size_t>(from)].id < 0 || pads.computer_seats[static_cast<std::size_t>(from)] ||
        pads.computer_seats[static_cast<std::size_t>(to)]) {
        return false;
    }
    // Succeeds without a release, so a held direction is not interrupted.
    if (from == to) {
        return true;
    }
    Pad& a = pads.seats[static_cast<std::size_t>(from)];
    Pad& b = pads.seats[static_cast<std::size_t>(to)];
    release(a, from, sink);
    if (b.id >= 0) {
        release(b, to, sink);
    }
    // When `to` was free, the swap leaves its empty Pad in `from`, which frees that seat.
    std::swap(a, b);
    return true;
}

std::string pad_name(const Pads& pads, int seat)
{
    if (seat < 0 || seat >= pad_seats) {
        return {};
    }
    // A seat without a pad holds a default Pad, whose name is empty, so no check of the id is
    // needed.
    return pads.seats[static_cast<std::size_t>(seat)].name;
}
