// The settings file: whatever is in it (or in its place), the game gets
// settings it can use, and at most one line saying what was wrong.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/settings_file.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for one case, removed afterwards.
class TempFolder {
public:
    // mkdtemp fills in the X's in place, which is why the template is a writable array and not a
    // pointer to a literal. The result is copied into path_, as the array ends with the
    // constructor.
    TempFolder()
    {
        char name[] = "/tmp/trails-settings-XXXXXX";
        path_ = mkdtemp(name);
    }
    // Owner rights are given back first, since remove_all cannot empty a folder it may not read or
    // write. Both calls report through an error_code, because an exception leaving a destructor
    // would end the whole test program.
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    // Only joins the strings and creates nothing. The name may hold folders of its own, as in
    // "config/trails/trails.conf", and those need not exist yet.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before a caller loads it or changes its mode. The folder must already exist, and
    // a failed write is not reported here.
    std::ofstream(path, std::ios::binary) << text;
}

// Builds an expected result from default settings plus the change, so a row of the table names
// only what its file should alter and everything else is still compared with the defaults.
SavedSettings with(std::function<void(SavedSettings&)> change)
{
    SavedSettings s;
    change(s);
    return s;
}

// One row of the table: how to put something at the path, what loading must then give, and what
// must be said about it.
struct FileCase {
    // More than a label: the test compares it with "unreadable" and "under a file, not a folder"
    // to give those rows special handling, so renaming either row here means changing the test
    // body too.
    const char* name;
    // Makes the file (or what stands in its place) at the path given.
    std::function<void(const std::string& path)> make;
    // An empty {} in a row stands for the default settings.
    SavedSettings expected;
    // What the one warning line says; empty when there must be none.
    const char* warning;
};

// GoogleTest finds this by argument type and uses it to describe the parameter, so a failure shows
// the row's name instead of the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The bytes are the same on each run, so a failure can be repeated. As 151 is odd, each stretch of
// 256 steps gives every byte value once: 7, 158, 53 and so on. Zero bytes and line ends are
// therefore among them, and the garbage counts as several lines.
std::string binary_garbage()
{
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes += static_cast<char>((i * 151 + 7) % 256);
    }
    return bytes;
}

// Each row runs as its own test in a fresh folder. A warning text need only occur somewhere in the
// real warning, so rows quote just the part they care about; an empty one demands that there is no
// warning at all.
const FileCase file_cases[] = {
    {"missing", [](const std::string&) {}, {}, ""},
    {"empty", [](const std::string& p) { write_file(p, ""); }, {}, ""},
    {"comments and blank lines", [](const std::string& p) { write_file(p, "# mine\n\n   \n#players = 3\n"); }, {}, ""},
    {"every name given",
     [](const std::string& p) {
         // Mixes the spacings that must be accepted: none around the equals sign, spaces before
         // the name and after the value, and a carriage return before the line end. player2 and
         // player4 are left out and must keep their default keys.
         write_file(p, "players = 3\nobstacles=0\n  size =  100  \r\nplayer1 = AD05 AC05 AC04 AC06\n"
                       "player3 = KP2 KP5 KP1 KP3\n");
     },
     with([](SavedSettings& s) {
         s.player_count = 3;
         s.obstacle_density = 0;
         s.obstacle_size = 100;
         // Players count from 1 in the file and from 0 in the array, so player1 lands in keys[0]
         // and player3 in keys[2].
         s.keys[0] = KeySet{{"AD05", "AC05", "AC04", "AC06"}};
         s.keys[2] = KeySet{{"KP2", "KP5", "KP1", "KP3"}};
     }),
     ""},
    {"computers, level and mute",
     [](const std::string& p) { write_file(p, "computers = 4 2\nlevel = hard\nmute = yes\n"); },
     with([](SavedSettings& s) {
         // The line "4 2" need not be in order: seat 4 sets index 3 and seat 2 sets index 1.
         s.computers = {false, true, false, true};
         s.level = ComputerLevel::hard;
         s.muted = true;
     }),
     ""},
    {"no computers", [](const std::string& p) { write_file(p, "computers = 1\ncomputers = none\nmute = no\n"); }, {},
     ""},
    {"a computer seat out of range", [](const std::string& p) { write_file(p, "computers = 1 5\n"); }, {},
     "line 1: computers takes players' numbers"},
    {"a computer seat twice", [](const std::string& p) { write_file(p, "level = easy\ncomputers = 3 3\n"); },
     with([](SavedSettings& s) { s.level = ComputerLevel::easy; }), "line 2: computers"},
    {"an empty computers line", [](const std::string& p) { write_file(p, "computers =\n"); }, {}, "line 1: computers"},
    {"the baseline is no level", [](const std::string& p) { write_file(p, "level = cautious\n"); }, {},
     "line 1: level takes easy, normal or hard"},
    {"mute neither yes nor no", [](const std::string& p) { write_file(p, "mute = 1\n"); }, {},
     "line 1: mute takes yes or no"},
    {"bright colours", [](const std::string& p) { write_file(p, "colours = bright\n"); },
     with([](SavedSettings& s) { s.colours = PictureColours::bright; }), ""},
    {"the design's colours again", [](const std::string& p) { write_file(p, "colours = bright\ncolours = design\n"); },
     {}, ""},
    {"colours neither design nor bright", [](const std::string& p) { write_file(p, "colours = high contrast\n"); },
     {}, "line 1: colours takes design or bright"},
    {"colours spelt the American way are no setting", [](const std::string& p) { write_file(p, "colors = bright\n"); },
     {}, "line 1: 'colors' is not a setting of this game"},
    {"binary garbage", [](const std::string& p) { write_file(p, binary_garbage()); }, {}, "line 1:"},
    {"10 MB", [](const std::string& p) { write_file(p, std::string(10 * 1024 * 1024, 'x')); }, {}, "larger than 64 KiB"},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }, {}, "folder"},
    {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, {}, "not a regular file"},
    {"under a file, not a folder",
     [](const std::string& p) {
         // The case's path is FOLDER/trails.conf; the file stands where its folder should.
         (void)p;
     },
     {}, "cannot open it"},
    {"unreadable",
     [](const std::string& p) {
         // The text is valid, so getting 3 players back would show that the file was read after
         // all. The mode is taken away only after writing, as the file could not be opened for
         // writing afterwards.
         write_file(p, "players = 3\n");
         chmod(p.c_str(), 0);
     },
     {}, "cannot open it"},
    {"players out of range", [](const std::string& p) { write_file(p, "obstacles = 5\nplayers = 9\n"); },
     with([](SavedSettings& s) { s.obstacle_density = 5; }), "line 2: players takes a whole number from 1 to 4"},
    {"obstacles not a number", [](const std::string& p) { write_file(p, "obstacles = 1O\n"); }, {},
     "line 1: obstacles takes a whole number from 0 to 100"},
    {"size negative", [](const std::string& p) { write_file(p, "size = -1\n"); }, {}, "line 1: size"},
    {"a later bad value does not keep an earlier one",
     [](const std::string& p) { write_file(p, "players = 3\nplayers = 0\n"); }, {}, "line 2:"},
    {"unknown name", [](const std::string& p) { write_file(p, "players = 2\ncolour = red\n"); },
     with([](SavedSettings& s) { s.player_count = 2; }), "line 2: 'colour' is not a setting of this game"},
    {"missing =", [](const std::string& p) { write_file(p, "players 3\nsize = 7\n"); },
     with([](SavedSettings& s) { s.obstacle_size = 7; }), "line 1: 'players 3' is not of the form name = value"},
    {"several bad lines are all named in one warning",
     [](const std::string& p) { write_file(p, "a\nb\nplayers = 4\nc = 1\n"); },
     with([](SavedSettings& s) { s.player_count = 4; }),
     "line 1: 'a' is not of the form name = value; line 2: 'b' is not of the form name = value; "
     "line 4: 'c' is not a setting of this game; the defaults are used"},
    {"five bad lines are named, the others counted",
     [](const std::string& p) {
         write_file(p, "players = 0\nsize = 7\nlevel = hardest\nx\nmute = maybe\nobstacles = -1\n"
                       "computers = 9\nplayer1 = AD05\n");
     },
     with([](SavedSettings& s) { s.obstacle_size = 7; }),
     "line 1: players takes a whole number from 1 to 4; line 3: level takes easy, normal or hard; "
     "line 4: 'x' is not of the form name = value; line 5: mute takes yes or no; "
     "line 6: obstacles takes a whole number from 0 to 100; the defaults are used (and 2 more lines not used)"},
    {"a clash of keys is named in the file's order",
     [](const std::string& p) { write_file(p, "player1 = AD02 AC02 AC01 AC03\nplayers = 5\n"); }, {},
     "line 1: player2 shares a key with player1; line 2: players takes"},
    {"names and values in any letter case",
     [](const std::string& p) {
         // Key names may be in lower case in the file, although parse_key_set refuses "ad05" when
         // called directly, as the KeyLine cases below show. The second computers line also
         // replaces the None before it, giving seats 2 and 3.
         write_file(p, "Players = 3\nLEVEL = Hard\nmute = YES\nComputers = None\ncomputers = 2 3\n"
                       "player2 = ad05 Ac05 ab01 Ab02\nCOLOURS = Bright\n");
     },
     with([](SavedSettings& s) {
         s.colours = PictureColours::bright;
         s.player_count = 3;
         s.level = ComputerLevel::hard;
         s.muted = true;
         s.computers = {false, true, true, false};
         s.keys[1] = KeySet{{"AD05", "AC05", "AB01", "AB02"}};
     }),
     ""},
    {"an unknown name is quoted as written",
     [](const std::string& p) { write_file(p, "Colour = red\n"); }, {},
     "line 1: 'Colour' is not a setting of this game; the default is used"},
};

class SettingsFile : public testing::TestWithParam<FileCase> {};

TEST_P(SettingsFile, GivesDefaultsForWhatItCannotReadAndOneWarningAtMost)
{
    const FileCase& c = GetParam();
    // Mode 0 does not stop root from opening a file, so the load would succeed with 3 players and
    // the row would fail for no fault of the loader.
    if (std::string(c.name) == "unreadable" && geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    TempFolder folder;
    std::string path = folder.file("trails.conf");
    // An ordinary file named config takes the place of the folder, so opening config/trails.conf
    // fails because a path component is not a folder. Unlike a file that is merely missing, this
    // must give a warning. The row's own make step does nothing, as it is handed only the final
    // path.
    if (std::string(c.name) == "under a file, not a folder") {
        write_file(folder.file("config"), "");
        path = folder.file("config") + "/trails.conf";
    }
    c.make(path);

    std::string warning;
    const SavedSettings got = load_settings(path, warning);

    EXPECT_EQ(got.player_count, c.expected.player_count);
    EXPECT_EQ(got.obstacle_density, c.expected.obstacle_density);
    EXPECT_EQ(got.obstacle_size, c.expected.obstacle_size);
    // Compared with == inside EXPECT_TRUE, so a failure tells only that the keys differ, not which
    // ones.
    EXPECT_TRUE(got.keys == c.expected.keys);
    EXPECT_EQ(got.computers, c.expected.computers);
    EXPECT_EQ(got.level, c.expected.level);
    EXPECT_EQ(got.muted, c.expected.muted);
    EXPECT_EQ(got.colours, c.expected.colours);
    if (c.warning[0] == '\0') {
        EXPECT_EQ(warning, "");
    } else {
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        // rfind with start position 0 can match only at the very beginning, so this is a test for
        // a prefix.
        EXPECT_EQ(warning.rfind("trails: " + path, 0), 0u) << "the warning names the file: " << warning;
        // Matters most for rows such as the binary garbage, whose content has line ends that must
        // not reach the warning through a quoted line.
        EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line: " << warning;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFile, testing::ValuesIn(file_cases));

// A player's line as the keys screen and the file give it.
struct KeyLineCase {
    const char* value;
    bool good;
    // Part of the expected message; looked at only when good is false.
    const char* error;
};

// The quotes make leading spaces and the empty value visible in the test output.
void PrintTo(const KeyLineCase& c, std::ostream* os)
{
    *os << '"' << c.value << '"';
}

class KeyLine : public testing::TestWithParam<KeyLineCase> {};

TEST_P(KeyLine, TakesFourDistinctPlacesThatMaySteer)
{
    const KeyLineCase& c = GetParam();
    // Starts from a real set instead of an empty one, so that a refused line can be seen to have
    // changed nothing, even when its first keys were good.
    KeySet keys = player_keys[1];
    std::string error;
    EXPECT_EQ(parse_key_set(c.value, keys, error), c.good) << error;
    if (c.good) {
        std::string words = keys.places[0] + " " + keys.places[1] + " " + keys.places[2] + " " + keys.places[3];
        // Leading spaces are cut from the given value before comparing, so "  LFSH LCTL AB01 AB02"
        // is compared from LFSH on. The words are joined by single spaces, so a good row must be
        // written that way too, with nothing after the last key.
        EXPECT_EQ(words, std::string(c.value).substr(std::string(c.value).find_first_not_of(' ')));
    } else {
        EXPECT_TRUE(keys == player_keys[1]) << "a bad line leaves the set as it was";
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyLine,
    testing::Values(KeyLineCase{"AD05 AC05 AC04 AC06", true, ""}, KeyLineCase{"UP DOWN LEFT RGHT", true, ""},
                    KeyLineCase{"KP8 KP5 KP4 KP6", true, ""}, KeyLineCase{"  LFSH LCTL AB01 AB02", true, ""},
                    KeyLineCase{"AD05 AC05 AC04", false, "takes four keys"},
                    KeyLineCase{"", false, "takes four keys"},
                    KeyLineCase{"AD05 AC05 AC04 AC06 AC07", false, "not more"},
                    KeyLineCase{"AD05 AD05 AC04 AC06", false, "AD05 is given twice"},
                    KeyLineCase{"ad05 AC05 AC04 AC06", false, "'ad05' is not a key's name"},
                    KeyLineCase{"AD05 AC05 <AC04> AC06", false, "is not a key's name"},
                    KeyLineCase{"KEYPAD8 AC05 AC04 AC06", false, "is not a key's name"},
                    KeyLineCase{"SPCE AC05 AC04 AC06", false, "SPCE is Space"},
                    KeyLineCase{"AD05 ESC AC04 AC06", false, "ESC is Esc"},
                    KeyLineCase{"AD05 AC05 FK01 AC06", false, "FK01 is F1"},
                    KeyLineCase{"AD05 AC05 AC04 RTRN", false, "RTRN is Enter"}));

// No key ever steers two players: a set that takes another's key gives
// way to its default, and if that clashes too, every player has the
// defaults.
TEST(SettingsFileKeys, ASharedKeyGivesThatPlayerItsDefaults)
{
    struct Case {
        const char* text;
        // The sets of all players, not just the one named in the text, since one player's line can
        // cost another player's keys or its own.
        std::array<KeySet, player_slots> keys;
        const char* warning;
    };
    // Slots count from 0, so keys_with(3, ...) changes player4. The defaults are copied first and
    // player_keys itself stays as it is.
    auto keys_with = [](int slot, KeySet set) {
        auto k = player_keys;
        k[slot] = set;
        return k;
    };
    const Case cases[] = {
        {"player1 = AD05 AC05 AC04 AC06\nplayer2 = AD05 AC02 AC01 AC03\n",
         keys_with(0, {{"AD05", "AC05", "AC04", "AC06"}}), "line 2: player2 shares a key with player1"},
        {"player1 = AD02 AC02 AC01 AC03\n", player_keys, "line 1: player2 shares a key with player1"},
        {"player3 = KP8 KP5 KP4 SPCE\nplayer4 = AD05 AC05 AC04 AC06\n",
         keys_with(3, {{"AD05", "AC05", "AC04", "AC06"}}), "line 1: player3 SPCE is Space"},
        {"player4 = UP AC08 AC07 AC09\n", player_keys, "line 1: player4 shares a key with player1"},
    };
    for (const Case& c : cases) {
        std::string warning;
        const SavedSettings s = parse_settings(c.text, "trails.conf", warning);
        EXPECT_TRUE(s.keys == c.keys) << c.text;
        EXPECT_NE(warning.find(c.warning), std::string::npos) << c.text << " warned: " << warning;
    }
}

// What the game writes, it reads back the same, without a warning; and a
// save replaces the file whole, creating its folder.
TEST(SettingsFileSave, WritesWhatItReadsBack)
{
    TempFolder folder;
    // Neither config nor trails exists yet, so the first save has to make both folders.
    const std::string path = folder.file("config/trails/trails.conf");
    SavedSettings s;
    s.player_count = 4;
    // Density and size sit at opposite ends of the accepted range of 0 to 100, so a save or load
    // that shut out either end would show up here.
    s.obstacle_density = 100;
    s.obstacle_size = 0;
    s.keys[0] = KeySet{{"AD05", "AC05", "AC04", "AC06"}};
    s.computers = {true, false, false, true};
    s.level = ComputerLevel::easy;
    s.muted = true;
    s.colours = PictureColours::bright;
    std::string error;
    ASSERT_TRUE(save_settings(path, s, error)) << error;
    // Has to come after the first save, which makes the folder. The name begins with the settings
    // file's own path, so a cleanup that went by that prefix would remove it.
    write_file(path + ".note", "");  // a neighbour the save must leave alone

    // Only the player count changes, so reading back 2 and not 4 proves that the second save took
    // the place of the first.
    s.player_count = 2;
    ASSERT_TRUE(save_settings(path, s, error)) << error;
    std::string warning;
    const SavedSettings back = load_settings(path, warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(back.player_count, 2);
    EXPECT_EQ(back.obstacle_density, 100);
    EXPECT_EQ(back.obstacle_size, 0);
    EXPECT_TRUE(back.keys == s.keys);
    EXPECT_EQ(back.computers, s.computers);
    EXPECT_EQ(back.level, ComputerLevel::easy);
    EXPECT_TRUE(back.muted);
    EXPECT_EQ(back.colours, PictureColours::bright);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.file("config/trails"))) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    // These are trails.conf and trails.conf.note. A temporary file left by either save would make
    // it three, and a lost neighbour would make it one.
    EXPECT_EQ(files, 2);
}

TEST(SettingsFilePath, FollowsXdgConfigHomeOnlyWhenAbsolute)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    // A relative or empty XDG_CONFIG_HOME counts as if it were unset, and the path then comes from
    // .config under the home folder. The home folder here need not exist, as only the path is
    // worked out.
    const Case cases[] = {
        {"/cfg", "/home/a", "/cfg/trails/trails.conf"},
        {nullptr, "/home/a", "/home/a/.config/trails/trails.conf"},
        {"relative/cfg", "/home/a", "/home/a/.config/trails/trails.conf"},
        {"", "/home/a", "/home/a/.config/trails/trails.conf"},
    };
    for (const Case& c : cases) {
        std::string path, error;
        ASSERT_TRUE(config_file_path(c.xdg, c.home, "trails.conf", path, error));
        EXPECT_EQ(path, c.path);
    }
    // Fresh strings, so a non-empty error can only come from the failing call below, where there
    // is neither a config folder nor a home to build on.
    std::string path, error;
    EXPECT_FALSE(config_file_path(nullptr, nullptr, "trails.conf", path, error));
    EXPECT_NE(error, "");
}

}  // namespace
