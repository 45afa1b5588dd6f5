#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/input_door.h"
#include "play/map.h"

struct Sound;
struct ScreenStack;

// One screen of the game: play, a result or help page, the start screen,
// the keys screen, the key test, the replay viewer. A screen is a state: it
// takes the presses routed to it, steps once a turn while it is on top,
// and draws its whole picture; it never waits. Whatever it needs lives in
// the objects its functions hold. Each function may be absent.
struct Screen {
    // Takes one press. Only the top screen gets presses. A held key's
    // auto-repeat reaches a screen only for the keys that change a value
    // held (the arrows and Page Up and Down), and only when
    // `takes_repeats` is set; every other press is a fresh one.
    std::function<void(ScreenStack& stack, const ScreenPress& press)> press;
    // Once a turn while on top, after the turn's presses: play steps its
    // frame here, a timed page counts its frames.
    std::function<void(ScreenStack& stack)> step;
    // Draws the screen's whole picture (320x240) for this turn.
    std::function<void(Map& picture)> draw;
    // The screen put over this one on F1 or when the window loses the
    // focus; absent: F1 means nothing here.
    std::function<Screen()> help;
    // Called once as the screen leaves the stack: done, or the program
    // asked to end from outside (then `closing` is set).
    std::function<void(bool closing)> leave;
    bool takes_repeats = false;
    // Every key reaches the screen as it is, M and F1 too (the keys screen
    // while it asks for a player's key).
    bool typing = false;
    // This is a help page (F1 on it goes back rather than opening another).
    bool is_help = false;
    // Set by the screen when it is done: the loop takes it off the stack
    // at the end of the turn, and the screen under it is on top again.
    bool done = false;
};

// The screens shown, bottom first; the top one has the keys. Made by main
// with the first screen; the program ends when the stack is empty.
struct ScreenStack {
    std::vector<std::unique_ptr<Screen>> screens;
    // The game's sound, which M turns off and on on every screen; may be
    // null (no sound at all).
    Sound* sound = nullptr;
};

// Puts `screen` on top. Called by main for the first screen and by screens
// for the ones they open.
void push_screen(ScreenStack& stack, Screen screen);

// The top screen, or null when the stack is empty.
Screen* top_screen(ScreenStack& stack);
