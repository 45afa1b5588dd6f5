// Pads driven through SDL's virtual game controllers: what a player's pad
// steers, which seat each pad takes, and what a pad removed leaves behind.

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/pads.h"

namespace {

const char* direction_name(PadDirection d)
{
    switch (d) {
    case PadDirection::up:
        return "up";
    case PadDirection::down:
        return "down";
    case PadDirection::left:
        return "left";
    case PadDirection::right:
        return "right";
    case PadDirection::none:
        break;
    }
    return "none";
}

const char* press_name(PadPress p)
{
    constexpr const char* names[] = {"enter", "help", "up", "down", "left", "right"};
    return names[static_cast<int>(p)];
}

// Attaches a virtual pad as a real one would appear: a game controller with
// every button and axis, and vendor and product ids so that mappings apply.
// SDL names a pad after the mapping of its kind, which the first pad of a
// vendor and product sets: pads of different names are of different products.
int attach_virtual_pad(const char* name, Uint16 product = 0x0001)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x1209;
    desc.product_id = product;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// SDL started by pads_start, virtual pads plugged in and out, and a sink
// that writes down what the pads said and keeps each seat's held direction.
class PadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pads_start(pads)) << SDL_GetError();
        sink.control = [this](int seat, PadDirection d, bool down) {
            said.push_back("seat " + std::to_string(seat) + " " + direction_name(d) + (down ? " down" : " up"));
            if (down) {
                held[static_cast<std::size_t>(seat)] = d;
            } else if (held[static_cast<std::size_t>(seat)] == d) {
                held[static_cast<std::size_t>(seat)] = PadDirection::none;
            }
        };
        sink.press = [this](PadPress p) { said.push_back(std::string("press ") + press_name(p)); };
        sink.release_seat = [this](int seat) {
            said.push_back("release " + std::to_string(seat));
            held[static_cast<std::size_t>(seat)] = PadDirection::none;
        };
    }

    void TearDown() override
    {
        for (std::size_t k = 0; k < sticks.size(); ++k) {
            if (sticks[k] != nullptr) {
                unplug(static_cast<int>(k));
            }
        }
        pads_stop(pads);
    }

    // Plugs in a new virtual pad; returns its number in `sticks`.
    int plug(const char* name)
    {
        const auto product = static_cast<Uint16>(0x0001 + std::hash<std::string>{}(name) % 0x100);
        const int device = attach_virtual_pad(name, product);
        EXPECT_GE(device, 0) << SDL_GetError();
        sticks.push_back(SDL_JoystickOpen(device));
        EXPECT_NE(sticks.back(), nullptr) << SDL_GetError();
        return static_cast<int>(sticks.size()) - 1;
    }

    void unplug(int k)
    {
        SDL_Joystick*& stick = sticks[static_cast<std::size_t>(k)];
        const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
        SDL_JoystickClose(stick);
        stick = nullptr;
        for (int device = 0; device < SDL_NumJoysticks(); ++device) {
            if (SDL_JoystickGetDeviceInstanceID(device) == id) {
                SDL_JoystickDetachVirtual(device);
                return;
            }
        }
        ADD_FAILURE() << "virtual pad " << k << " not found";
    }

    // The pad's state changes; SDL turns it into events at the next update,
    // so a press and its release can reach one poll in order, as a quick tap
    // on a real pad does.
    void button(int k, SDL_GameControllerButton b, bool down)
    {
        SDL_JoystickSetVirtualButton(sticks[static_cast<std::size_t>(k)], b, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    void axis(int k, SDL_GameControllerAxis a, int value)
    {
        SDL_JoystickSetVirtualAxis(sticks[static_cast<std::size_t>(k)], a, static_cast<Sint16>(value));
        SDL_JoystickUpdate();
    }
    void rest(int k)
    {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            button(k, static_cast<SDL_GameControllerButton>(b), false);
        }
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            axis(k, static_cast<SDL_GameControllerAxis>(a), 0);
        }
    }

    void poll(bool focused = true) { pads_poll(pads, sink, focused); }

    std::vector<std::string> take_said()
    {
        std::vector<std::string> out;
        out.swap(said);
        return out;
    }

    Pads pads;
    PadSink sink;
    std::vector<std::string> said;
    std::array<PadDirection, pad_seats> held{PadDirection::none, PadDirection::none, PadDirection::none,
                                             PadDirection::none};
    std::vector<SDL_Joystick*> sticks;
};

using Said = std::vector<std::string>;

TEST_F(PadsTest, DpadOrLeftStickSteersTheSeatsPlayer)
{
    struct Case {
        const char* what;
        std::vector<SDL_GameControllerButton> dpad;  // pressed in this order, all held
        int x, y;                                    // left stick
        PadDirection expected;
    };
    const Case cases[] = {
        {"D-pad up", {SDL_CONTROLLER_BUTTON_DPAD_UP}, 0, 0, PadDirection::up},
        {"D-pad down", {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, 0, 0, PadDirection::down},
        {"D-pad left", {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, 0, 0, PadDirection::left},
        {"D-pad right", {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 0, 0, PadDirection::right},
        {"of two D-pad buttons the later", {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, 0, 0,
         PadDirection::right},
        {"D-pad before the stick", {SDL_CONTROLLER_BUTTON_DPAD_DOWN}, -32768, 0, PadDirection::down},
        {"stick full left", {}, -32768, 0, PadDirection::left},
        {"stick full right", {}, 32767, 0, PadDirection::right},
        {"stick full up", {}, 0, -32768, PadDirection::up},
        {"stick full down", {}, 0, 32767, PadDirection::down},
        {"stick just past half", {}, 16500, 0, PadDirection::right},
        {"stick just short of half", {}, 16000, -16000, PadDirection::none},
        {"stick's larger axis: up", {}, 20000, -25000, PadDirection::up},
        {"stick's larger axis: left", {}, -30000, 20000, PadDirection::left},
        {"nothing held", {}, 0, 0, PadDirection::none},
    };
    const int pad = plug("Pad One");
    poll();
    ASSERT_EQ(pad_name(pads, 0), "Pad One");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rest(pad);
        poll();
        ASSERT_EQ(held[0], PadDirection::none);
        for (auto b : c.dpad) {
            button(pad, b, true);
        }
        axis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.x);
        axis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.y);
        poll();
        EXPECT_EQ(direction_name(held[0]), std::string(direction_name(c.expected)));
        for (int s = 1; s < pad_seats; ++s) {
            EXPECT_EQ(held[static_cast<std::size_t>(s)], PadDirection::none);
        }
    }
}

TEST_F(PadsTest, ATapBetweenTwoPollsIsPressedAndReleasedInOrder)
{
    const int pad = plug("Pad One");
    poll();
    take_said();
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    poll();
    EXPECT_EQ(take_said(), (Said{"seat 0 left down", "press left", "seat 0 left up"}));
    // The stick moving on within one direction says nothing more.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 30000);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    poll();
    EXPECT_EQ(take_said(), (Said{"seat 0 down down"}));
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);  // a tie: still down
    axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    poll();
    EXPECT_EQ(take_said(), (Said{"seat 0 down up", "seat 0 right down"}));
}

TEST_F(PadsTest, ButtonsPressEnterHelpAndArrowsOnTheScreensButNeverEsc)
{
    struct Case {
        SDL_GameControllerButton button;
        Said expected;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, {"press enter"}},
        {SDL_CONTROLLER_BUTTON_START, {"press enter"}},
        {SDL_CONTROLLER_BUTTON_BACK, {"press help"}},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, {"seat 0 up down", "press up", "seat 0 up up"}},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {"seat 0 right down", "press right", "seat 0 right up"}},
        {SDL_CONTROLLER_BUTTON_B, {}},
        {SDL_CONTROLLER_BUTTON_X, {}},
        {SDL_CONTROLLER_BUTTON_Y, {}},
        {SDL_CONTROLLER_BUTTON_GUIDE, {}},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {}},
    };
    const int pad = plug("Pad One");
    poll();
    take_said();
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        button(pad, c.button, true);
        button(pad, c.button, false);
        poll();
        EXPECT_EQ(take_said(), c.expected);
    }
}

TEST_F(PadsTest, WithoutTheFocusAPadPressesNothingAndLetsGo)
{
    const int pad = plug("Pad One");
    poll();
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    poll();
    ASSERT_EQ(held[0], PadDirection::up);
    take_said();

    poll(false);
    EXPECT_EQ(take_said(), (Said{"seat 0 up up"}));
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    button(pad, SDL_CONTROLLER_BUTTON_BACK, true);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    poll(false);
    EXPECT_EQ(take_said(), Said{});
    EXPECT_EQ(held[0], PadDirection::none);

    // Focus back: what is held now steers; nothing pressed meanwhile is replayed.
    poll(true);
    EXPECT_EQ(take_said(), (Said{"seat 0 left down"}));
}

TEST_F(PadsTest, PadsTakeSeatsInTheOrderConnectedAndExtraPadsWait)
{
    pads_set_seats_in_play(pads, 2, sink);
    const int first = plug("First Pad");
    poll();
    const int second = plug("Second Pad");
    const int third = plug("Third Pad");
    poll();
    EXPECT_EQ(pad_name(pads, 0), "First Pad");
    EXPECT_EQ(pad_name(pads, 1), "Second Pad");
    EXPECT_EQ(pad_name(pads, 2), "");
    ASSERT_EQ(pads.waiting.size(), 1u);
    EXPECT_EQ(pads.waiting[0].name, "Third Pad");

    button(third, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    button(third, SDL_CONTROLLER_BUTTON_A, true);
    button(second, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    button(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    poll();
    EXPECT_EQ(take_said(), (Said{"seat 1 down down", "press down", "seat 0 right down", "press right"}));

    // More players: the waiting pad takes the new seat, still held left.
    pads_set_seats_in_play(pads, 3, sink);
    poll();
    EXPECT_EQ(pad_name(pads, 2), "Third Pad");
    EXPECT_EQ(held[2], PadDirection::left);
    // Fewer: the last seat's pad is let go and waits again.
    take_said();
    pads_set_seats_in_play(pads, 2, sink);
    poll();
    EXPECT_EQ(take_said(), (Said{"release 2"}));
    EXPECT_EQ(pad_name(pads, 2), "");
    EXPECT_EQ(pads.waiting.size(), 1u);
}

// A seat the computer steers takes no pad: pads go to the people first,
// wherever they sit, and a player made a computer gives its pad to the
// next person free; no pad moves onto a computer's seat.
TEST_F(PadsTest, ComputersSeatsTakeNoPad)
{
    pads_set_seats_in_play(pads, 3, sink, {true, false, false, false});
    plug("First Pad");
    poll();
    EXPECT_EQ(pad_name(pads, 0), "");
    EXPECT_EQ(pad_name(pads, 1), "First Pad");
    plug("Second Pad");
    plug("Third Pad");
    poll();
    EXPECT_EQ(pad_name(pads, 2), "Second Pad");
    ASSERT_EQ(pads.waiting.size(), 1u) << "the computer's seat stays free";
    EXPECT_FALSE(pads_move(pads, 1, 0, sink));
    EXPECT_EQ(pad_name(pads, 1), "First Pad");

    // Player 2 made a computer too, player 1 a person: player 2's pad is let
    // go and the pads that waited longest take the free people's seats.
    take_said();
    pads_set_seats_in_play(pads, 3, sink, {false, true, false, false});
    EXPECT_EQ(take_said(), (Said{"release 1"}));
    EXPECT_EQ(pad_name(pads, 0), "First Pad");
    EXPECT_EQ(pad_name(pads, 1), "");
    EXPECT_EQ(pad_name(pads, 2), "Second Pad");
    ASSERT_EQ(pads.waiting.size(), 1u);
    EXPECT_EQ(pads.waiting[0].name, "Third Pad");
}

TEST_F(PadsTest, AnUnpluggedPadFreesItsSeatForTheNextPadPluggedIn)
{
    pads_set_seats_in_play(pads, 2, sink);
    const int first = plug("First Pad");
    plug("Second Pad");
    poll();
    button(first, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    poll();
    ASSERT_EQ(held[0], PadDirection::up);
    const int third = plug("Third Pad");
    poll();
    ASSERT_EQ(pads.waiting.size(), 1u);
    take_said();

    // Removed while held up: its player goes straight on (SDL lets go of
    // the removed pad's buttons first), and the waiting pad does not take
    // the seat of a pad that may come back.
    unplug(first);
    poll();
    EXPECT_EQ(take_said(), (Said{"seat 0 up up", "release 0"}));
    EXPECT_EQ(held[0], PadDirection::none);
    EXPECT_EQ(pad_name(pads, 0), "");
    EXPECT_EQ(pad_name(pads, 1), "Second Pad");
    EXPECT_EQ(pads.waiting.size(), 1u);
    button(third, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    poll();
    EXPECT_EQ(take_said(), Said{});

    // Plugged in again, it takes the first free seat, and a direction held
    // as it comes steers at once.
    const int again = plug("First Pad");
    button(again, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    poll();
    EXPECT_EQ(pad_name(pads, 0), "First Pad");
    EXPECT_EQ(held[0], PadDirection::right);
}

TEST_F(PadsTest, MovingAPadGivesItsDirectionToTheOtherSeat)
{
    pads_set_seats_in_play(pads, 3, sink);
    const int first = plug("First Pad");
    plug("Second Pad");
    poll();
    button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    poll();
    take_said();

    ASSERT_TRUE(pads_move(pads, 0, 2, sink));
    EXPECT_EQ(take_said(), (Said{"release 0"}));
    poll();
    EXPECT_EQ(take_said(), (Said{"seat 2 left down"}));
    EXPECT_EQ(pad_name(pads, 0), "");
    EXPECT_EQ(pad_name(pads, 2), "First Pad");

    // Onto a seat with a pad: the two change places.
    ASSERT_TRUE(pads_move(pads, 2, 1, sink));
    EXPECT_EQ(take_said(), (Said{"release 2", "release 1"}));
    EXPECT_EQ(pad_name(pads, 1), "First Pad");
    EXPECT_EQ(pad_name(pads, 2), "Second Pad");
    poll();
    EXPECT_EQ(held[1], PadDirection::left);

    // No pad to move, or a seat not in play: nothing changes.
    EXPECT_FALSE(pads_move(pads, 0, 1, sink));
    EXPECT_FALSE(pads_move(pads, 1, 3, sink));
    EXPECT_EQ(pad_name(pads, 1), "First Pad");
}

// A desktop's controller tools remap pads through SDL_GAMECONTROLLERCONFIG;
// the game keeps that mapping rather than its own.
TEST(PadsConfig, TheEnvironmentsMappingApplies)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int device = attach_virtual_pad("Plain Pad");
    ASSERT_GE(device, 0);
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    SDL_JoystickDetachVirtual(device);
    SDL_Quit();

    // A on the pad's button 1 (where B would be), under a name of its own.
    const std::string mapping = std::string(guid) + ",Remapped Pad,a:b1,b:b0,back:b4,start:b6,platform:Linux,";
    ASSERT_EQ(setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1), 0);
    Pads pads;
    const bool started = pads_start(pads);
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    ASSERT_TRUE(started);
    std::vector<PadPress> presses;
    PadSink sink;
    sink.press = [&](PadPress p) { presses.push_back(p); };
    SDL_Joystick* stick = SDL_JoystickOpen(attach_virtual_pad("Plain Pad"));
    ASSERT_NE(stick, nullptr);
    pads_poll(pads, sink);
    EXPECT_EQ(pad_name(pads, 0), "Remapped Pad");
    SDL_JoystickSetVirtualButton(stick, 1, 1);
    pads_poll(pads, sink);
    EXPECT_EQ(presses, std::vector<PadPress>{PadPress::enter});
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(0);
    pads_stop(pads);
}

}  // namespace
