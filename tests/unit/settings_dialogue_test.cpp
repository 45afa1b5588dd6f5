#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/settings_dialogue.h"

namespace {

const std::string notice = "For help, press F1 during game.\n\n";
const std::string all_prompts = notice +
                                "How many players? (1-4) "
                                "How many obstacles per 100x100 area? (0-100) "
                                "What obstacle size? (0-100) ";

struct DialogueCase {
    const char* input;
    int players, density, size;
    // What the dialogue leaves unread in the input.
    const char* left_over;
};

void PrintTo(const DialogueCase& c, std::ostream* os)
{
    *os << "input " << testing::PrintToString(std::string(c.input));
}

class Dialogue : public testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, StoresAnswersOrDefaultsAndWritesEveryPrompt)
{
    const DialogueCase& c = GetParam();
    std::istringstream in(c.input);
    std::ostringstream out;
    GameSettings settings;

    ask_settings(settings, in, out);

    EXPECT_EQ(settings.player_count, c.players);
    EXPECT_EQ(settings.obstacle_density, c.density);
    EXPECT_EQ(settings.obstacle_size, c.size);
    EXPECT_EQ(out.str(), all_prompts);
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, c.left_over);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Dialogue,
    testing::Values(
        // In range, one per line, the line end after the last left unread.
        DialogueCase{"4\n10\n40\n", 4, 10, 40, "\n"},
        DialogueCase{"2 20 50", 2, 20, 50, ""},
        DialogueCase{"3\n0\n0\n", 3, 0, 0, "\n"},
        DialogueCase{"1\n100\n100\n", 1, 100, 100, "\n"},
        // Out of range takes the default and the next answer is still read.
        DialogueCase{"0\n101\n101\n", 1, 10, 40, "\n"},
        DialogueCase{"5\n-1\n-1\n", 1, 10, 40, "\n"},
        DialogueCase{"-3\n7\n8\n", 1, 7, 8, "\n"},
        // Signs, leading zeros, leading white space and empty lines.
        DialogueCase{"+2\n010\n+0\n", 2, 10, 0, "\n"},
        DialogueCase{"\n\n   \t2\n 30\n 60\n", 2, 30, 60, "\n"},
        // Reading stops at the first non-digit, which starts the next answer.
        DialogueCase{"3abc\n", 3, 10, 40, "abc\n"},
        DialogueCase{"2,5,5\n", 2, 10, 40, ",5,5\n"},
        // Unreadable: nothing is read after it, later questions default.
        DialogueCase{"", 1, 10, 40, ""},
        DialogueCase{"x\n3\n3\n", 1, 10, 40, "x\n3\n3\n"},
        DialogueCase{"- 2\n3\n3\n", 1, 10, 40, " 2\n3\n3\n"},
        DialogueCase{"+-2\n", 1, 10, 40, "-2\n"},
        DialogueCase{"2\n50\nbig\n", 2, 50, 40, "big\n"},
        // A numeral beyond 32 bits is out of range, not unreadable.
        DialogueCase{"99999999999999999999\n5\n6\n", 1, 5, 6, "\n"},
        DialogueCase{"2\n-2147483648\n2147483648\n", 2, 10, 40, "\n"},
        DialogueCase{"2\n4294967306\n3\n", 2, 10, 3, "\n"}));

TEST(GameSettingsReset, RestoresCreationValuesAndKeepsTheAnswers)
{
    GameSettings settings;
    settings.player_count = 3;
    settings.obstacle_density = 17;
    settings.obstacle_size = 0;
    settings.quit = 1;
    settings.new_game = 1;
    settings.players_left = 1;
    settings.width = 1;
    settings.height = 2;
    settings.wall_color = 9;
    settings.crash_radius = 7;

    reset_game_settings(settings);

    EXPECT_EQ(settings.quit, 0);
    EXPECT_EQ(settings.new_game, 0);
    EXPECT_EQ(settings.width, 320);
    EXPECT_EQ(settings.height, 240);
    EXPECT_EQ(settings.wall_color, 3);
    EXPECT_EQ(settings.crash_radius, 3);
    EXPECT_EQ(settings.players_left, -1);
    EXPECT_EQ(settings.player_count, 3);
    EXPECT_EQ(settings.obstacle_density, 17);
    EXPECT_EQ(settings.obstacle_size, 0);
}

}  // namespace

namespace {

// Questions answered on the command line are not asked, and the notice goes
// only with a question that is.
struct PresetCase {
    PresetAnswers preset;
    const char* input;
    int players, density, size;
    std::string output;
};

class PresetDialogue : public testing::TestWithParam<PresetCase> {};

TEST_P(PresetDialogue, AsksOnlyWhatNoOptionAnswered)
{
    const PresetCase& c = GetParam();
    std::istringstream in(c.input);
    std::ostringstream out;
    GameSettings settings;

    ask_settings(settings, in, out, c.preset);

    EXPECT_EQ(settings.player_count, c.players);
    EXPECT_EQ(settings.obstacle_density, c.density);
    EXPECT_EQ(settings.obstacle_size, c.size);
    EXPECT_EQ(out.str(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Options, PresetDialogue,
    testing::Values(
        PresetCase{{2, 0, 40}, "3\n", 2, 0, 40, ""},
        PresetCase{{4, std::nullopt, std::nullopt}, "7 8\n", 4, 7, 8,
                   notice + "How many obstacles per 100x100 area? (0-100) What obstacle size? (0-100) "},
        PresetCase{{std::nullopt, 100, std::nullopt}, "x", 1, 100, 40,
                   notice + "How many players? (1-4) What obstacle size? (0-100) "}));

}  // namespace
