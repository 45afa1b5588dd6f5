#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/input_door.h"

namespace {

// A door with two keys bound: keycode 25 to control 5, 111 to control 1;
// 67 is F1 and 95 F11.
InputDoor small_door()
{
    InputDoor door;
    door.control_of_key[25] = 5;
    door.control_of_key[111] = 1;
    door.screen_key_of_key[67] = ScreenKey::f1;
    door.screen_key_of_key[95] = ScreenKey::f11;
    return door;
}

// One step of a sequence: a key event ('d' down, 'u' up, on keycode), or a
// look at the controls ('L'), whose result is checked against `expect`.
struct Step {
    char what;
    int keycode;
    ControlSet expect;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoorSequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(DoorSequences, EachLookSeesWhatWasHeldOrPressedSinceTheLastOne)
{
    InputDoor door = small_door();
    int look = 0;
    for (const Step& s : GetParam().steps) {
        if (s.what == 'L') {
            EXPECT_EQ(door_take_controls(door), s.expect) << "look " << look;
            ++look;
        } else {
            door_key_event(door, s.keycode, s.what == 'd');
        }
    }
}

constexpr ControlSet c5 = 1u << 5;
constexpr ControlSet c1 = 1u << 1;

INSTANTIATE_TEST_SUITE_P(
    Keys, DoorSequences,
    testing::Values(
        // A tap between two looks steers once, then is gone.
        SequenceCase{"tap", {{'d', 25, 0}, {'u', 25, 0}, {'L', 0, c5}, {'L', 0, 0}}},
        // Pressed, released and pressed again: held in both looks.
        SequenceCase{"press_release_press", {{'d', 25, 0}, {'u', 25, 0}, {'d', 25, 0}, {'L', 0, c5}, {'L', 0, c5}}},
        // Held over several looks, released between two.
        SequenceCase{"held", {{'d', 25, 0}, {'L', 0, c5}, {'L', 0, c5}, {'u', 25, 0}, {'L', 0, 0}}},
        // Two players' keys tapped in one frame both count.
        SequenceCase{"two_taps", {{'d', 25, 0}, {'d', 111, 0}, {'u', 111, 0}, {'u', 25, 0}, {'L', 0, c5 | c1}}},
        // Auto-repeat of a held key is no new press.
        SequenceCase{"repeat", {{'d', 25, 0}, {'L', 0, c5}, {'d', 25, 0}, {'u', 25, 0}, {'L', 0, 0}}},
        // Keys bound to nothing, and keycodes out of range, change nothing.
        SequenceCase{"unbound", {{'d', 40, 0}, {'d', 300, 0}, {'d', -1, 0}, {'L', 0, 0}}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(InputDoor, ScreenPressesComeInOrderEachOnceAndQuickDoublesCountTwice)
{
    InputDoor door = small_door();
    // Two taps of F1 before anyone looks, a held key's auto-repeat, and a
    // key with no screen key of its own.
    door_key_event(door, 67, true);
    door_key_event(door, 67, false);
    door_key_event(door, 67, true);
    door_key_event(door, 67, true);
    door_key_event(door, 67, false);
    door_key_event(door, 25, true);

    std::vector<std::pair<ScreenKey, bool>> seen;
    ScreenPress p;
    while (door_take_press(door, p)) {
        seen.push_back({p.key, p.repeat});
    }
    std::vector<std::pair<ScreenKey, bool>> expected = {
        {ScreenKey::f1, false}, {ScreenKey::f1, false}, {ScreenKey::f1, true}, {ScreenKey::none, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(door_take_press(door, p));
}

TEST(InputDoor, FullscreenTakesOnlyItsOwnPresses)
{
    InputDoor door = small_door();
    for (int code : {95, 67, 95}) {
        door_key_event(door, code, true);
        door_key_event(door, code, false);
    }
    EXPECT_EQ(door_take_presses_of(door, ScreenKey::f11), 2);
    ScreenPress p;
    ASSERT_TRUE(door_take_press(door, p));
    EXPECT_EQ(p.key, ScreenKey::f1);
    EXPECT_FALSE(door_take_press(door, p));
}

TEST(InputDoor, ForgettingDropsPressesButKeepsHeldKeysHeld)
{
    InputDoor door = small_door();
    door_key_event(door, 25, true);
    door_key_event(door, 111, true);
    door_key_event(door, 111, false);
    door_key_event(door, 67, true);
    door_forget_presses(door);

    ScreenPress p;
    EXPECT_FALSE(door_take_press(door, p));
    EXPECT_EQ(door_take_controls(door), c5);
    EXPECT_TRUE(door_screen_key_held(door, ScreenKey::f1));
}

TEST(InputDoor, LosingTheKeyboardReleasesItsKeysButNotAPadsOrAPressMade)
{
    InputDoor door = small_door();
    door_control_event(door, 1, 1, true);  // a pad holds control 1
    door_key_event(door, 25, true);
    door_key_event(door, 111, true);
    door_release_source(door, keyboard_source);
    // Pressed since the last look: still counts once.
    EXPECT_EQ(door_take_controls(door), c5 | c1);
    EXPECT_EQ(door_take_controls(door), c1);
    // The keyboard's key comes back up without the door hearing of it; its
    // next press is a press again.
    door_key_event(door, 25, true);
    EXPECT_EQ(door_take_controls(door), c5 | c1);
    door_control_event(door, 1, 1, false);
    door_key_event(door, 25, false);
    EXPECT_EQ(door_take_controls(door), 0u);
}

TEST(InputDoor, KeysHeldAfterAMomentWithoutEventsAreTakenFromTheServer)
{
    InputDoor door = small_door();
    door_key_event(door, 25, true);
    door_take_controls(door);
    std::bitset<keycode_count> down;
    down[111] = true;  // 25 was let go and 111 pressed while nobody heard
    door_set_keys_down(door, down);
    EXPECT_EQ(door_take_controls(door), c1);
    door_key_event(door, 111, false);
    EXPECT_EQ(door_take_controls(door), 0u);
}

TEST(InputDoor, TablesFilledAgainBetweenAPressAndItsReleaseStillLetGo)
{
    InputDoor door = small_door();
    door_key_event(door, 25, true);
    door_take_controls(door);
    // A layout change fills the tables again; places keep their keycodes.
    InputDoor refilled = small_door();
    door.control_of_key = refilled.control_of_key;
    door.screen_key_of_key = refilled.screen_key_of_key;
    door_key_event(door, 25, false);
    EXPECT_EQ(door_take_controls(door), 0u);
}

TEST(InputDoor, AFullQueueDropsItsOldestPresses)
{
    InputDoor door = small_door();
    for (std::size_t i = 0; i < max_queued_presses + 3; ++i) {
        door_key_event(door, i == max_queued_presses + 2 ? 67 : 40, true);
        door_key_event(door, i == max_queued_presses + 2 ? 67 : 40, false);
    }
    std::size_t count = 0;
    ScreenPress p;
    ScreenPress last;
    while (door_take_press(door, p)) {
        last = p;
        ++count;
    }
    EXPECT_EQ(count, max_queued_presses);
    EXPECT_EQ(last.key, ScreenKey::f1);
}

}  // namespace
