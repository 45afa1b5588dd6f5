#include "app/main_loop.h"

#include <memory>

#include "platform/display.h"
#include "platform/input.h"
#include "play/screen.h"
#include "sound/sound.h"

namespace {

// Keys whose auto-repeat changes a value held down on the screens that
// want it; every other key counts only when pressed afresh.
bool repeats(ScreenKey key)
{
    return key == ScreenKey::up || key == ScreenKey::down || key == ScreenKey::left || key == ScreenKey::right ||
           key == ScreenKey::page_up || key == ScreenKey::page_down;
}

// Takes the screens that are done off the top of the stack (a screen
// under the top that is done leaves when it is on top again).
void drop_done_screens(ScreenStack& stack)
{
    while (!stack.screens.empty() && stack.screens.back()->done) {
        std::unique_ptr<Screen> screen = std::move(stack.screens.back());
        stack.screens.pop_back();
        if (screen->leave) {
            screen->leave(false);
        }
    }
}

void open_help(ScreenStack& stack)
{
    Screen* top = top_screen(stack);
    if (top != nullptr && top->help && !top->is_help) {
        // A screen with no help at this moment gives an empty one.
        Screen help = top->help();
        if (help.draw) {
            push_screen(stack, std::move(help));
        }
    }
}

void route_press(ScreenStack& stack, const ScreenPress& press)
{
    drop_done_screens(stack);
    Screen* top = top_screen(stack);
    if (top == nullptr) {
        return;
    }
    if (press.repeat && !(top->takes_repeats && repeats(press.key))) {
        return;
    }
    if (press.key == ScreenKey::mute && !top->typing) {
        if (stack.sound != nullptr) {
            toggle_sound(*stack.sound);
        }
        return;
    }
    if (press.key == ScreenKey::f1 && !top->is_help && !top->typing) {
        open_help(stack);
        return;
    }
    if (top->press) {
        top->press(stack, press);
    }
}

void close_every_screen(ScreenStack& stack)
{
    while (!stack.screens.empty()) {
        std::unique_ptr<Screen> screen = std::move(stack.screens.back());
        stack.screens.pop_back();
        if (screen->leave) {
            screen->leave(true);
        }
    }
}

}  // namespace

bool run_turn(ScreenStack& stack, Map& picture)
{
    handle_input();
    if (close_requested()) {
        close_every_screen(stack);
        return false;
    }
    ScreenPress press;
    while (take_press(press)) {
        route_press(stack, press);
    }
    if (take_focus_lost()) {
        open_help(stack);
    }
    // A screen left by a press gives the turn to the one under it.
    drop_done_screens(stack);
    if (Screen* top = top_screen(stack); top != nullptr && !top->done && top->step) {
        top->step(stack);
    }
    drop_done_screens(stack);
    Screen* top = top_screen(stack);
    if (top == nullptr) {
        return false;
    }
    if (top->draw) {
        top->draw(picture);
    }
    present_frame(picture);
    return true;
}

void run_screens(ScreenStack& stack)
{
    auto picture = std::make_unique<Map>();
    while (run_turn(stack, *picture)) {
    }
}
