/*
 * Feeds word lists to the command line parser and checks the resulting action, values and error
 * text, then checks the help text against the options and settings. The parsing tests go through
 * parse(), which builds the argument array a main function would receive. Accepted lines are
 * spelled out test by test, while rejected ones form a table run by a single parameterised test.
 * The last test ties the help to the settings file by reading the names out of the file's own
 * text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/settings_file.h"

namespace {

// The words are taken by value because argv needs writable characters: the pointers lead into
// these strings, which last until the call returns. A list without words still yields the program
// name, so argc is then 1.
CommandLine parse(std::vector<std::string> words)
{
    std::vector<char*> argv;
    static std::string program = "trails";
    argv.push_back(program.data());
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    // The closing null pointer is part of the array but not of the count, hence the minus one.
    return parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

using Action = CommandLine::Action;

TEST(CommandLine, AnswersAndFlags)
{
    // Mixes both spellings, the value as the next word and after an equals sign, and uses both
    // ends of the 0 to 100 range.
    CommandLine c = parse({"--players", "2", "--obstacles=0", "--size", "100", "--fullscreen"});
    ASSERT_EQ(c.action, Action::play);
    EXPECT_EQ(c.answers.player_count, 2);
    EXPECT_EQ(c.answers.obstacle_density, 0);
    EXPECT_EQ(c.answers.obstacle_size, 100);
    EXPECT_TRUE(c.fullscreen);
    EXPECT_FALSE(c.mute);
    EXPECT_TRUE(parse({"--mute", "--players", "2"}).mute);

    CommandLine none = parse({});
    EXPECT_EQ(none.action, Action::play);
    EXPECT_FALSE(none.answers.player_count || none.answers.obstacle_density || none.answers.obstacle_size);
    EXPECT_FALSE(none.fullscreen);
    EXPECT_FALSE(none.mute);
}

TEST(CommandLine, ComputerPlayers)
{
    CommandLine c = parse({"--players", "4", "--computers", "4", "--level", "hard"});
    ASSERT_EQ(c.action, Action::play);
    EXPECT_EQ(c.computers, 4);
    EXPECT_EQ(c.level, ComputerLevel::hard);

    CommandLine plain = parse({"--players", "2"});
    EXPECT_EQ(plain.computers, 0);
    EXPECT_FALSE(plain.computers_given);
    EXPECT_EQ(plain.level, ComputerLevel::normal);
    // --computers 0 is given, not absent: it clears the file's computers.
    CommandLine none = parse({"--menu", "--computers", "0"});
    EXPECT_EQ(none.computers, 0);
    // The number is 0 with or without the option, so this flag alone tells the two cases apart.
    EXPECT_TRUE(none.computers_given);
    // Without --players the count is asked, so any count up to four passes here.
    EXPECT_EQ(parse({"--computers", "3", "--level=easy"}).level, ComputerLevel::easy);
}

TEST(CommandLine, ReplayOptions)
{
    CommandLine r = parse({"--replay", "run.trails"});
    EXPECT_EQ(r.action, Action::replay);
    EXPECT_EQ(r.replay_path, "run.trails");
    CommandLine last = parse({"--replay-last", "--mute"});
    EXPECT_EQ(last.action, Action::replay);
    EXPECT_TRUE(last.replay_last);
    EXPECT_TRUE(last.mute);
    CommandLine v = parse({"--verify", "x.trails"});
    EXPECT_EQ(v.action, Action::verify);
    EXPECT_EQ(v.replay_path, "x.trails");
    CommandLine rec = parse({"--record", "out.trails", "--players", "3"});
    EXPECT_EQ(rec.action, Action::play);
    EXPECT_EQ(rec.record_path, "out.trails");
    // Reading goes on after --help, so the bad count that follows turns the whole line into a
    // usage error. The next line has a valid count and shows the help.
    EXPECT_EQ(parse({"--help", "--players", "9"}).action, Action::usage_error);
    EXPECT_EQ(parse({"--players", "2", "--help"}).action, Action::show_help);
    EXPECT_EQ(parse({"-V"}).action, Action::show_version);
}

TEST(CommandLine, OnlinePlay)
{
    CommandLine host = parse({"--host", "--players", "2", "--computers", "1"});
    ASSERT_EQ(host.action, Action::play);
    EXPECT_EQ(host.online, CommandLine::Online::host);
    // No --port was given, so this is the default port.
    EXPECT_EQ(host.port, 4747);
    EXPECT_EQ(host.answers.player_count, 2);
    EXPECT_EQ(host.computers, 1);
    EXPECT_EQ(parse({"--host", "--port", "5000"}).port, 5000);

    struct Join {
        const char* arg;
        const char* address;
        int port;
    };
    for (const Join& j : {Join{"gamebox", "gamebox", 4747}, Join{"192.168.1.20:4800", "192.168.1.20", 4800},
                          Join{"fe80::1", "fe80::1", 4747}}) {
        CommandLine c = parse({"--join", j.arg});
        ASSERT_EQ(c.action, Action::play) << j.arg << ": " << c.error;
        EXPECT_EQ(c.online, CommandLine::Online::join);
        EXPECT_EQ(c.join_address, j.address);
        EXPECT_EQ(c.port, j.port);
    }
    EXPECT_EQ(parse({"--join", "box", "--port", "6000"}).port, 6000);
    // Naming the port twice is accepted as long as both agree; the error table has the pair 5000
    // and 6000, which is refused.
    EXPECT_EQ(parse({"--join", "box:6000", "--port", "6000"}).port, 6000);
    // The menu takes a port too, without --host or --join; a port with none of the three is an
    // error in the table.
    EXPECT_EQ(parse({"--menu", "--port", "6001"}).port, 6001);
}

// One rejected line: the words after the program name and the complete message they must produce.
struct ErrorCase {
    std::vector<std::string> words;
    const char* error;
};

class CommandLineErrors : public testing::TestWithParam<ErrorCase> {};

// Runs once per table row. The message is compared whole, so rewording an error in the parser
// means changing its row too.
TEST_P(CommandLineErrors, NameWhatIsWrong)
{
    CommandLine c = parse(GetParam().words);
    EXPECT_EQ(c.action, Action::usage_error);
    EXPECT_EQ(c.error, GetParam().error);
}

// Number rows sit just outside a range, such as 0 and 5 for 1 to 4, or break the format, as 2x
// does. The twenty-digit size exceeds 64 bits and must be quoted as typed, not wrapped into some
// valid value. An empty value after the equals sign is a bad number, while --players as the last
// word lacks its argument. -1 after --obstacles is read as its value, not as an option. --host and
// --join appear in both orders and must give the same message.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(
        ErrorCase{{"--players", "5"}, "--players takes a whole number from 1 to 4, not '5'"},
        ErrorCase{{"--players", "0"}, "--players takes a whole number from 1 to 4, not '0'"},
        ErrorCase{{"--players", "2x"}, "--players takes a whole number from 1 to 4, not '2x'"},
        ErrorCase{{"--players="}, "--players takes a whole number from 1 to 4, not ''"},
        ErrorCase{{"--obstacles", "-1"}, "--obstacles takes a whole number from 0 to 100, not '-1'"},
        ErrorCase{{"--size", "99999999999999999999"},
                  "--size takes a whole number from 0 to 100, not '99999999999999999999'"},
        ErrorCase{{"--players"}, "option '--players' needs an argument"},
        ErrorCase{{"--colour", "red"}, "unknown option '--colour'"},
        ErrorCase{{"-x"}, "unknown option '-x'"},
        ErrorCase{{"extra"}, "unexpected argument 'extra'"},
        ErrorCase{{"--replay", "a", "--verify", "b"}, "--replay and --verify cannot be used together"},
        ErrorCase{{"--host", "--join", "box"}, "--host and --join cannot be used together"},
        ErrorCase{{"--join", "box", "--host"}, "--host and --join cannot be used together"},
        ErrorCase{{"--join", ":4747"}, "--join needs the machine that hosts the game, as HOST or HOST:PORT"},
        ErrorCase{{"--join", "box:0"}, "--join's port takes a whole number from 1 to 65535, not '0'"},
        ErrorCase{{"--host", "--port", "70000"}, "--port takes a whole number from 1 to 65535, not '70000'"},
        ErrorCase{{"--join", "box:5000", "--port", "6000"}, "--port and the port after --join's colon differ"},
        ErrorCase{{"--port", "5000"}, "--port is for --host, --join or --menu"},
        ErrorCase{{"--host", "--menu"}, "--host and --join cannot be used with --menu, --replay or --verify"},
        ErrorCase{{"--replay", "a", "--replay-last"}, "--replay and --replay-last cannot be used together"},
        ErrorCase{{"--computers", "5"}, "--computers takes a whole number from 0 to 4, not '5'"},
        ErrorCase{{"--players", "2", "--computers", "3"}, "--computers 3 is more than the number of players (2)"},
        ErrorCase{{"--level", "cautious"}, "--level takes easy, normal or hard, not 'cautious'"},
        ErrorCase{{"--level", "Hard"}, "--level takes easy, normal or hard, not 'Hard'"},
        ErrorCase{{"--verify", "a", "--computers", "1"},
                  "a recorded run keeps its own settings: --players, --obstacles, --size, --computers, --level "
                  "and --record cannot be used with --replay or --verify"}));

TEST(CommandLine, HelpNamesEveryOption)
{
    std::ostringstream help;
    write_help(help);
    for (const char* option : {"--players", "--obstacles", "--size", "--fullscreen", "--record", "--replay",
                               "--replay-last", "--verify", "--help", "--version", "--computers", "--level",
                               "Exit status",
                               // where the runs are kept
                               "$XDG_STATE_HOME/trails/", "runs/run-", "last-run.trails"}) {
        // The option is appended to the failure text, since the loop would otherwise not tell
        // which one is absent.
        EXPECT_NE(help.str().find(option), std::string::npos) << option;
    }
}

// The Files section names every setting the settings file holds, and the
// key list shows the keys in force, not the defaults.
TEST(CommandLine, HelpNamesEverySettingAndTheKeysInForce)
{
    // A copy, so rebinding player 1 here leaves the defaults that other tests use untouched.
    auto keys = player_keys;
    keys[0] = KeySet{{"AD05", "AC05", "AC04", "AC06"}};
    std::ostringstream help;
    write_help(help, keys);
    // The text written for default settings serves as the list of names, so a setting added to the
    // file fails here until the help shows it as well.
    std::istringstream file(settings_text(SavedSettings{}));
    int names = 0;
    for (std::string line; std::getline(file, line);) {
        // Blank lines and lines starting with # carry no setting.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string name = line.substr(0, line.find(" = "));
        // The help covers the four players' key settings in one entry, so player1 is looked up as
        // "player1 to player4 = ". The setting players starts with the same letters but has an
        // entry of its own, hence the exception.
        const std::string shown = name.rfind("player", 0) == 0 && name != "players" ? "player1 to player4" : name;
        EXPECT_NE(help.str().find(shown + " = "), std::string::npos) << name;
        ++names;
    }
    // Without a lower bound the loop would pass on an empty text, having checked nothing.
    EXPECT_GE(names, 10);
    // The four places of the new key set must appear by their labels, in the order they were
    // given.
    EXPECT_NE(help.str().find("player 1 (yellow)  T G F H\n"), std::string::npos) << help.str();
    EXPECT_EQ(help.str().find("arrow keys"), std::string::npos) << "player 1's default keys shown";
}

}  // namespace
