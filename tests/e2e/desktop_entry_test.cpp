// The game as a desktop starts it: the desktop entry names the window's
// class, so that the desktop ties the running window to the entry and its
// icon; and the answers given on the command line start a game with no
// question asked, as the entry's actions do.

// Test framework first: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <fstream>
#include <string>

#include "game_pictures.h"
#include "game_test.h"

namespace {

using namespace colors;

// The value of `key` in the desktop entry's main group, or "" without one.
std::string desktop_entry_value(const std::string& key)
{
    std::ifstream entry(TRAILS_DESKTOP_ENTRY);
    std::string line;
    while (std::getline(entry, line) && line.rfind("[Desktop Action", 0) != 0) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

}  // namespace

class DesktopEntry : public GameTest {};

TEST_F(DesktopEntry, StartupWMClassIsTheWindowsClass)
{
    const std::string wm_class = desktop_entry_value("StartupWMClass");
    ASSERT_NE(wm_class, "") << "no StartupWMClass in " << TRAILS_DESKTOP_ENTRY;

    start("1\n0\n0\n");
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(window.display(), window.window(), &hint), 0);
    const std::string name = hint.res_name ? hint.res_name : "";
    const std::string cls = hint.res_class ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    // Desktops match StartupWMClass against either part of WM_CLASS.
    EXPECT_TRUE(wm_class == name || wm_class == cls)
        << "StartupWMClass=" << wm_class << ", window class \"" << name << "\", \"" << cls << "\"";

    expect_clean_exit(window, game);
}

class CommandLineAnswers : public GameTest {};

TEST_F(CommandLineAnswers, TwoPlayersWithoutObstaclesStartWithNoQuestion)
{
    Picture first = start_playing("", {"--players", "2", "--obstacles", "0", "--size", "40"});
    ASSERT_TRUE(border_drawn(first));
    // The border, the yellow and the green head on the middle row, nothing else.
    int yellow_heads = 0, green_heads = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int c = first.at(x, y);
            if (on_border(x, y)) {
                continue;
            }
            yellow_heads += y == 120 && c == yellow;
            green_heads += y == 120 && c == green;
            ASSERT_TRUE(c == black || (y == 120 && (c == yellow || c == green))) << c << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(yellow_heads, 1);
    EXPECT_EQ(green_heads, 1);

    expect_clean_exit(window, game);
    // No notice and no prompt: every question was answered.
    EXPECT_EQ(game.output(), "\ncreating players\ninitializing display\ncreating map\nbegin game\n");
    EXPECT_EQ(game.errors(), "");
}
