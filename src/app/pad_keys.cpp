/*
 * Turns pad events into writes to Allegro's key array: a direction stays set until its up event or
 * its seat's release, a button press only until the next poll begins.
 */
#include "app/pad_keys.h"

#include <allegro.h>

#include <memory>
#include <vector>

#include "play/controls.h"

PadSink pads_as_keys()
{
    // Keys pressed for one pump by the buttons, let go when the next begins.
    auto pulsed = std::make_shared<std::vector<int>>();
    PadSink sink;
    // The list is shared with press and lives as long as the callbacks; emptying it keeps later
    // polls from zeroing the same keys again.
    sink.poll_begins = [pulsed] {
        for (int k : *pulsed) {
            key[k] = 0;
        }
        pulsed->clear();
    };
    sink.control = [](int seat, PadDirection direction, bool down) {
        if (seat < 0 || seat >= player_slots) {
            return;
        }
        const KeySet& keys = player_keys[static_cast<std::size_t>(seat)];
        // The order must match PadDirection's values, which index this array.
        const int codes[] = {keys.up, keys.down, keys.left, keys.right};
        key[codes[static_cast<int>(direction)]] = down ? 1 : 0;
    };
    sink.press = [pulsed](PadPress press) {
        int code = 0;
        if (press == PadPress::enter) {
            code = KEY_ENTER;
        } else if (press == PadPress::help) {
            code = KEY_F1;
        } else {
            return;
        }
        key[code] = 1;
        // Without this entry the key would stay down after the pump.
        pulsed->push_back(code);
    };
    sink.release_seat = [](int seat) {
        if (seat < 0 || seat >= player_slots) {
            return;
        }
        const KeySet& keys = player_keys[static_cast<std::size_t>(seat)];
        for (int code : {keys.up, keys.down, keys.left, keys.right}) {
            key[code] = 0;
        }
    };
    return sink;
}
