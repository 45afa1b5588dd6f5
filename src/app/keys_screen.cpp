/*
 * Lets players choose their keys and try which ones register together. A KeysScreen is either
 * choosing a line (asking is -1) or collecting four keys for one player, and keys_screen_press is
 * what moves it between the two; the drawing functions only read it. make_keys_screen shares one
 * KeysScreen between its press and draw functions and reports a change by comparing the sets
 * before and after each press. The key test keeps just a copy of the sets and reads the held keys
 * at each draw.
 */
#include "app/keys_screen.h"

#include <bitset>
#include <cstdio>
#include <memory>

#include "app/key_names.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/game_settings.h"
#include "play/player.h"
#include "play/text_page.h"

namespace {

// Indexed like KeySet::places, so the order must stay the same in both: 0 is up, 3 is right.
const char* const direction_names[4] = {"up", "down", "left", "right"};

// Red in the default palette: a refusal.
constexpr int refusal_color = 4;
// Dark grey: a key of the key test not held.
constexpr int unlit_color = 8;

// These screens have no run to take players from, so a full set is created just for the colour of
// each slot.
Players coloured_players()
{
    GameSettings settings;
    settings.player_count = player_slots;
    Players players{};
    create_players(players, settings);
    return players;
}

// Why the key at `place` cannot be the next key of the player asked for;
// empty when it can.
std::string why_refused(const KeysScreen& screen, const std::string& place)
{
    const std::string label = key_label(place);
    if (const char* name = reserved_key_name(place); name != nullptr) {
        return std::string(name) + " is a screen key";
    }
    // Only the first `given` places of the fresh set are filled in; the others are still empty.
    for (int d = 0; d < screen.given; ++d) {
        if (screen.fresh.places[d] == place) {
            return label + " is already your " + direction_names[d];
        }
    }
    for (int slot = 0; slot < player_slots; ++slot) {
        // The asked player's old set does not count, as the fresh one replaces it whole: a player
        // on W S A D may give S for up.
        if (slot == screen.asking) {
            continue;
        }
        for (int d = 0; d < 4; ++d) {
            if (screen.keys[slot].places[d] == place) {
                return label + " is player " + std::to_string(slot + 1) + "'s " + direction_names[d];
            }
        }
    }
    return "";
}

}  // namespace

bool keys_screen_press(KeysScreen& screen, const ScreenPress& press, const std::string& place,
                       const MovePad& move_pad)
{
    // Comes before the switch, so that while a player is asked, the arrow keys are taken as keys
    // to steer with and do not move the selection.
    if (screen.asking >= 0) {
        // Tested before why_refused, which would turn Esc down as a screen key. The old set
        // survives because `keys` has not been written yet.
        if (press.key == ScreenKey::esc) {
            screen.asking = -1;
            screen.refusal.clear();
            return false;
        }
        if (place.empty()) {
            return false;
        }
        // An accepted key also clears the previous refusal here. A refused one leaves `given`
        // alone, so the same direction is asked for again.
        screen.refusal = why_refused(screen, place);
        if (!screen.refusal.empty()) {
            return false;
        }
        screen.fresh.places[screen.given++] = place;
        // The set is copied over only when complete, so `keys` never holds a mix of old and new
        // keys.
        if (screen.given == 4) {
            screen.keys[screen.asking] = screen.fresh;
            screen.asking = -1;
        }
        return false;
    }
    screen.refusal.clear();
    switch (press.key) {
    case ScreenKey::up:
        screen.selected = screen.selected > 0 ? screen.selected - 1 : 0;
        return false;
    case ScreenKey::down:
        screen.selected = screen.selected < keys_screen_lines - 1 ? screen.selected + 1 : keys_screen_lines - 1;
        return false;
    case ScreenKey::left:
    case ScreenKey::right:
        // To the nearest player that can take the pad, round the four.
        if (screen.selected < player_slots && move_pad) {
            // Adding player_slots - 1 steps one to the left without going negative: with four
            // slots, 0 goes to (0 + 3) % 4 = 3. The loop gives up once it is back at the selected
            // player.
            const int step = press.key == ScreenKey::right ? 1 : player_slots - 1;
            for (int to = (screen.selected + step) % player_slots; to != screen.selected;
                 to = (to + step) % player_slots) {
                if (move_pad(screen.selected, to)) {
                    screen.selected = to;
                    break;
                }
            }
        }
        return false;
    case ScreenKey::esc:
        return true;
    case ScreenKey::enter:
    case ScreenKey::space:
        if (screen.selected < player_slots) {
            screen.asking = screen.selected;
            screen.given = 0;
            screen.fresh = {};
            return false;
        }
        // The line after the players restores the defaults; the one after that is "done" and falls
        // through to the return below.
        if (screen.selected == player_slots) {
            screen.keys = player_keys;
            return false;
        }
        return true;
    default:
        return false;
    }
}

void draw_keys_screen(Map& page, const KeysScreen& screen, const std::array<std::string, player_slots>& pad_names)
{
    const Players players = coloured_players();
    TextPage text = start_text_page(page);
    write_line(text, "TRAILS - keys", page_title_color);
    skip_line(text);
    char line[64];
    for (int slot = 0; slot < player_slots; ++slot) {
        const char mark = screen.selected == slot ? '>' : ' ';
        std::string keys = keys_text(screen.keys[slot], key_label);
        // While a player is asked, its line shows the keys given so far instead of its old set.
        if (screen.asking == slot) {
            keys.clear();
            for (int d = 0; d < screen.given; ++d) {
                keys += key_label(screen.fresh.places[d]) + " ";
            }
        }
        std::snprintf(line, sizeof line, "%c player %d  %s", mark, slot + 1, keys.c_str());
        write_line(text, line, players[slot].color);
    }
    const char* ends[2] = {"restore the defaults", "done"};
    for (int i = 0; i < 2; ++i) {
        const bool selected = screen.selected == player_slots + i;
        std::snprintf(line, sizeof line, "%c %s", selected ? '>' : ' ', ends[i]);
        write_line(text, line, selected ? page_title_color : page_text_color);
    }
    skip_line(text);
    if (screen.asking >= 0) {
        // `given` is at most 3 here, since the fourth key sets asking back to -1, so the index
        // stays in range.
        std::snprintf(line, sizeof line, "player %d: press the key for %s", screen.asking + 1,
                      direction_names[screen.given]);
        write_line(text, line, page_title_color);
    } else {
        write_line(text, "Up/Down choose, Enter change", page_text_color);
    }
    // Written even when empty, so that the lines below keep their places.
    write_line(text, screen.refusal.c_str(), refusal_color);
    skip_line(text);
    write_line(text, screen.asking >= 0 ? "Esc: keep this player's old keys" : "Esc: back", page_title_color);
    bool any_pad = false;
    for (const std::string& name : pad_names) {
        any_pad = any_pad || !name.empty();
    }
    if (!any_pad) {
        return;
    }
    skip_line(text);
    write_line(text, "Left/Right: move a player's pad", page_text_color);
    for (int slot = 0; slot < player_slots; ++slot) {
        if (!pad_names[slot].empty()) {
            // The cut at 24 keeps the line to 38 characters: 14 for "player 1 pad: " and 24 of the
            // name.
            std::snprintf(line, sizeof line, "player %d pad: %.24s", slot + 1, pad_names[slot].c_str());
            write_line(text, line, players[slot].color);
        }
    }
}

Screen make_keys_screen(const std::array<KeySet, player_slots>& keys, KeysChanged changed)
{
    // Shared, so that the press and draw functions work on the same state and it lives as long as
    // either of them.
    auto screen = std::make_shared<KeysScreen>();
    screen->keys = keys;
    Screen shown;
    shown.press = [screen, changed = std::move(changed)](ScreenStack& stack, const ScreenPress& p) {
        // A copy from before the press: moving the selection or giving a first key leaves the sets
        // equal and calls nothing, and so does restoring defaults already in force.
        const auto before = screen->keys;
        const bool done =
            keys_screen_press(*screen, p, p.keycode >= 0 ? key_place(p.keycode) : "", move_slot_pad);
        if (changed && screen->keys != before) {
            changed(screen->keys);
        }
        // Each player's set whose four keys are in is kept, however the
        // screen is left: the keys have been saved as they changed.
        stack.screens.back()->done = done;
        // Updated after every press, so it goes off with the fourth key or with Esc.
        stack.screens.back()->typing = screen->asking >= 0;
    };
    shown.draw = [screen](Map& picture) { draw_keys_screen(picture, *screen, slot_pad_names()); };
    return shown;
}

void draw_key_test(Map& page, const std::array<KeySet, player_slots>& keys)
{
    const Players players = coloured_players();
    TextPage text = start_text_page(page);
    write_line(text, "TRAILS - key test", page_title_color);
    skip_line(text);
    write_line(text, "Hold your keys together: a key that", page_text_color);
    write_line(text, "stays grey is one the keyboard drops.", page_text_color);
    skip_line(text);
    int held = 0;
    // Goes through every key code, so a key that steers nobody is counted as well.
    for (int code = 0; code < keycode_count; ++code) {
        held += key_held(code) ? 1 : 0;
    }
    for (int slot = 0; slot < player_slots; ++slot) {
        char name[4];
        std::snprintf(name, sizeof name, "P%d", slot + 1);
        draw_text(page, name, 8, text.y, text_color(players[slot].color));
        for (int d = 0; d < 4; ++d) {
            // Labels start nine cells apart (x = 32, 104, 176, 248), so cutting them at eight
            // characters leaves a blank cell between neighbours.
            std::string label = key_label(keys[slot].places[d]).substr(0, 8);
            const int code = key_code(keys[slot].places[d]);
            // The code is negative when the place has no key; it must be tested before key_held is
            // asked.
            const bool lit = code >= 0 && key_held(code);
            draw_text(page, label, 8 + 8 * (3 + 9 * d), text.y, text_color(lit ? players[slot].color : unlit_color));
        }
        skip_line(text);
    }
    skip_line(text);
    char line[40];
    std::snprintf(line, sizeof line, "keys held now: %d", held);
    write_line(text, line, page_title_color);
    skip_line(text);
    write_line(text, "Esc: back", page_title_color);
}

Screen make_key_test_screen(const std::array<KeySet, player_slots>& keys)
{
    Screen screen;
    screen.press = [](ScreenStack& stack, const ScreenPress& p) {
        if (p.key == ScreenKey::esc) {
            stack.screens.back()->done = true;
        }
    };
    // A release comes as no press: the keys held are drawn afresh each turn.
    screen.draw = [keys](Map& picture) { draw_key_test(picture, keys); };
    return screen;
}
