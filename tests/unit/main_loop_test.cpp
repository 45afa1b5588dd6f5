// The one loop over the stack of screens: which presses reach the top
// screen, what the loop keeps for itself, and how screens leave.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "app/main_loop.h"
#include "headless_display.h"
#include "sound/sound.h"

namespace {

// The tests queue key events on the headless display and then call run_turn themselves, so each
// call is exactly one turn and its effects can be checked before the next. Display state outlives
// a test, hence the cleaning on both sides.
class MainLoop : public testing::Test {
protected:
    void SetUp() override
    {
        start_allegro_headless();
        headless::reset();
        headless::release_all();
    }
    void TearDown() override
    {
        headless::release_all();
        headless::reset();
    }
};

// A screen that notes every press it gets, by key and repeat.
Screen noting_screen(std::vector<ScreenPress>& got)
{
    Screen screen;
    // Holds a reference to the caller's vector, which must outlive the screen; the tests declare
    // it before the stack so that it is destroyed later.
    screen.press = [&got](ScreenStack&, const ScreenPress& p) { got.push_back(p); };
    screen.draw = [](Map& picture) { clear_map(picture); };
    return screen;
}

TEST_F(MainLoop, AHeldKeysRepeatReachesOnlyAScreenThatTakesRepeatsAndOnlyForTheValueKeys)
{
    struct Case {
        const char* place;
        bool takes_repeats;
        bool repeat_arrives;
    };
    const Case cases[] = {
        {"RGHT", true, true},  {"UP", true, true},     {"PGUP", true, true},  {"RGHT", false, false},
        {"RTRN", true, false}, {"SPCE", true, false}, {"ESC", true, false}, {"AC01", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.place) + (c.takes_repeats ? " on a screen taking repeats" : ""));
        // RGHT appears twice in the table. Were it still down from the earlier case, its first
        // hold_key here would count as a repeat.
        headless::reset();
        headless::release_all();
        std::vector<ScreenPress> got;
        ScreenStack stack;
        push_screen(stack, noting_screen(got));
        // The stack holds the screen once it is pushed, so changes go through screens.back().
        stack.screens.back()->takes_repeats = c.takes_repeats;
        // Down, then its auto-repeat twice.
        headless::hold_key(c.place);
        headless::hold_key(c.place);
        headless::hold_key(c.place);
        auto picture = std::make_unique<Map>();
        ASSERT_TRUE(run_turn(stack, *picture));
        ASSERT_FALSE(got.empty());
        EXPECT_FALSE(got[0].repeat);
        // The first press arrives in every case; the two repeats add to it only where they are let
        // through, 1 + 2 = 3.
        EXPECT_EQ(got.size(), c.repeat_arrives ? 3u : 1u);
    }
}

TEST_F(MainLoop, MAndF1AreTheLoopsOwnUnlessTheScreenTakesEveryKey)
{
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "typing" : "not typing");
        headless::reset();
        headless::release_all();
        std::vector<ScreenPress> got;
        Sound sound;
        ScreenStack stack;
        stack.sound = &sound;
        push_screen(stack, noting_screen(got));
        int helps = 0;
        stack.screens.back()->typing = typing;
        stack.screens.back()->help = [&helps] {
            ++helps;
            Screen help;
            help.is_help = true;
            // Colour 1 instead of the noting screen's 0 lets the first pixel of the presented
            // frame tell which screen was drawn.
            help.draw = [](Map& picture) { clear_map(picture, 1); };
            return help;
        };
        headless::tap_key("AB07");  // M
        headless::tap_key("FK01");
        auto picture = std::make_unique<Map>();
        ASSERT_TRUE(run_turn(stack, *picture));
        // While typing, both keys go to the screen: the sound stays on, no help opens and two
        // presses are noted. Otherwise the loop uses up both and the screen gets none.
        EXPECT_EQ(sound_muted(sound), !typing);
        EXPECT_EQ(helps, typing ? 0 : 1);
        EXPECT_EQ(stack.screens.size(), typing ? 1u : 2u);
        EXPECT_EQ(got.size(), typing ? 2u : 0u);
        // The help page is drawn and presented in the turn it opened.
        EXPECT_EQ(headless::last_frame()[0], typing ? 0 : 1);
        // F1 on the help page closes it: no second help.
        if (!typing) {
            // The tap only queues the press, so the handler set next is in place before run_turn
            // delivers it. The help page must receive F1 itself and mark itself done; helps
            // staying at 1 shows that the loop did not open another page.
            headless::tap_key("FK01");
            stack.screens.back()->press = [](ScreenStack& s, const ScreenPress& p) {
                s.screens.back()->done = p.key == ScreenKey::f1;
            };
            ASSERT_TRUE(run_turn(stack, *picture));
            EXPECT_EQ(helps, 1);
            EXPECT_EQ(stack.screens.size(), 1u);
        }
    }
}

TEST_F(MainLoop, ADoneScreenLeavesAndTheOneUnderItStepsInTheSameTurnAndTheCloseButtonEndsThemAll)
{
    std::vector<std::string> events;
    auto screen = [&events](const std::string& name) {
        Screen s;
        // name is captured by value because the callbacks run long after this lambda's argument is
        // gone.
        s.step = [&events, name](ScreenStack&) { events.push_back(name + " steps"); };
        s.draw = [](Map& picture) { clear_map(picture); };
        s.leave = [&events, name](bool closing) { events.push_back(name + (closing ? " closed" : " left")); };
        return s;
    };
    ScreenStack stack;
    push_screen(stack, screen("bottom"));
    push_screen(stack, screen("middle"));
    push_screen(stack, screen("top"));
    stack.screens.back()->press = [](ScreenStack& s, const ScreenPress&) { s.screens.back()->done = true; };
    auto picture = std::make_unique<Map>();
    headless::tap_key("SPCE");
    ASSERT_TRUE(run_turn(stack, *picture));
    // The press marks the top screen done, and it leaves before the step, so it never steps
    // itself. Only the new top screen steps; the bottom one waits its turn, and the whole turn
    // presents one frame.
    EXPECT_EQ(events, (std::vector<std::string>{"top left", "middle steps"}));
    EXPECT_EQ(headless::frames_presented(), 1);

    events.clear();
    headless::press_close_button();
    // Closing makes run_turn return false and calls leave with closing set, from the top screen
    // down. Nothing steps and no frame is presented, so the count below is still 1.
    EXPECT_FALSE(run_turn(stack, *picture));
    EXPECT_EQ(events, (std::vector<std::string>{"middle closed", "bottom closed"}));
    EXPECT_TRUE(stack.screens.empty());
    EXPECT_EQ(headless::frames_presented(), 1);
}

}  // namespace
