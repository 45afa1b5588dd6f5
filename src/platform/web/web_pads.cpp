// Game controllers on the page, through the browser's Gamepad API with its
// standard mapping: read once a turn, their changes turned into the seats'
// steps (pad_seats.h) and so into the same input door as the keys. Pads
// the browser cannot map to the standard layout are left alone.

#include <emscripten.h>

#include <array>
#include <string>
#include <utility>

#include "platform/display.h"
#include "platform/pad_seats.h"
#include "platform/web/web_input.h"

namespace {

// The standard mapping's buttons that the game reads.
constexpr int button_a = 0, button_back = 8, button_start = 9, button_dpad_up = 12;
constexpr int buttons_read = 17;

// What was last read at one of the browser's pad places.
struct PadPlace {
    int id = -1;
    std::string name;
    unsigned buttons = 0;
    int x = 0, y = 0;
};

constexpr int pad_places = 4;
std::array<PadPlace, pad_places> places;
Pads pads;
PadSink sink;
bool sink_made = false;
// Our own ids, larger for a pad connected later, as the seats expect.
int next_id = 0;

PadButton button_of(int b)
{
    switch (b) {
    case button_a:
        return PadButton::a;
    case button_start:
        return PadButton::start;
    case button_back:
        return PadButton::back;
    case button_dpad_up:
        return PadButton::dpad_up;
    case button_dpad_up + 1:
        return PadButton::dpad_down;
    case button_dpad_up + 2:
        return PadButton::dpad_left;
    case button_dpad_up + 3:
        return PadButton::dpad_right;
    default:
        return PadButton::other;
    }
}

}  // namespace

// The pad at the browser's place `index`: its pressed buttons as bits, its
// left stick (-32767 to 32767, y down) and its name, without what the
// browser adds in brackets. 0 when there is none, or not one of standard
// mapping.
EM_JS(int, page_read_pad, (int index, int* state, char* name, int size), {
    var all = navigator.getGamepads ? navigator.getGamepads() : [];
    var pad = all && all[index];
    if (!pad || !pad.connected || pad.mapping !== "standard") {
        return 0;
    }
    var bits = 0;
    for (var b = 0; b < pad.buttons.length && b < 17; b++) {
        if (pad.buttons[b].pressed) {
            bits |= 1 << b;
        }
    }
    var axis = function(v) { return Math.round(Math.max(-1, Math.min(1, v || 0)) * 32767); };
    HEAP32[state >> 2] = bits;
    HEAP32[(state >> 2) + 1] = axis(pad.axes[0]);
    HEAP32[(state >> 2) + 2] = axis(pad.axes[1]);
    var label = String(pad.id);
    var cut = label.indexOf(" (");
    stringToUTF8(cut > 0 ? label.substring(0, cut) : label, name, size);
    return 1;
});

void poll_page_pads(InputDoor& door, bool focused)
{
    if (!sink_made) {
        sink = pads_into(door);
        sink_made = true;
        pads.started = true;
    }
    tell_seated_directions(pads, sink, focused);
    for (int index = 0; index < pad_places; ++index) {
        PadPlace& place = places[static_cast<std::size_t>(index)];
        int state[3] = {};
        char name[64] = {};
        const bool there = page_read_pad(index, state, name, sizeof name) != 0;
        if (place.id >= 0 && (!there || place.name != name)) {
            unseat_pad(pads, place.id, sink);
            place = PadPlace{};
        }
        if (!there) {
            continue;
        }
        const auto buttons = static_cast<unsigned>(state[0]);
        if (place.id < 0) {
            place = PadPlace{next_id++, name, buttons, state[1], state[2]};
            Pad pad;
            pad.id = place.id;
            pad.name = name[0] != '\0' ? name : "game controller";
            // A pad plugged in with a direction held steers at once.
            for (int d = 0; d < 4; ++d) {
                if ((buttons >> (button_dpad_up + d) & 1) != 0) {
                    pad.dpad[static_cast<std::size_t>(d)] = true;
                    pad.dpad_since[static_cast<std::size_t>(d)] = ++pad.dpad_presses;
                }
            }
            pad.stick_x = state[1];
            pad.stick_y = state[2];
            seat_pad(pads, std::move(pad), sink, focused);
            continue;
        }
        for (int b = 0; b < buttons_read; ++b) {
            const bool down = (buttons >> b & 1) != 0;
            if (down != ((place.buttons >> b & 1) != 0)) {
                pad_button(pads, place.id, button_of(b), down, sink, focused);
            }
        }
        if (state[1] != place.x) {
            pad_axis(pads, place.id, PadAxis::left_x, state[1], sink, focused);
        }
        if (state[2] != place.y) {
            pad_axis(pads, place.id, PadAxis::left_y, state[2], sink, focused);
        }
        place.buttons = buttons;
        place.x = state[1];
        place.y = state[2];
    }
}

void take_pads_for_players(int players, const std::array<bool, 4>& computers)
{
    pads_set_seats_in_play(pads, players, sink, computers);
}

std::string slot_pad_name(int slot)
{
    return pad_name(pads, slot);
}

bool move_slot_pad(int from, int to)
{
    return pads_move(pads, from, to, sink);
}
