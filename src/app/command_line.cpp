/*
 * Turns the program's arguments into one CommandLine value and prints the usage, help and version
 * texts. Parsing goes in two stages: a getopt_long loop stores each option's value and notes which
 * options came, then a run of checks after the loop refuses combinations that do not fit together.
 * A wrong argument ends the parse at once with an action of usage_error and a message in the error
 * field; nothing is printed here, so the caller decides where it goes. The parser works through
 * getopt's global variables, so two parses must not run at the same time. The writers only put
 * text on the stream they are handed.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/key_names.h"

#ifndef TRAILS_VERSION
// Must be a string literal or something else a stream can print. A definition given to the
// compiler wins over this one; without it, the version line reads "trails unknown".
#define TRAILS_VERSION "unknown"
#endif

namespace {

// Long options without a short form get codes above any character.
enum : int {
    // The names below count up from here, so a new one may go in anywhere: the numbers are only
    // matched against what getopt_long returns. That function also returns ':' and '?' for errors,
    // which these codes must not meet either.
    opt_players = 256,
    opt_obstacles,
    opt_size,
    opt_fullscreen,
    opt_record,
    opt_replay,
    opt_replay_last,
    opt_verify,
    opt_mute,
    opt_menu,
    opt_computers,
    opt_level,
    opt_host,
    opt_join,
    opt_port,
};

// The null third field makes getopt_long return the fourth, which the switch in parse_command_line
// acts on. "help" and "version" return the letters of their short forms and so share their cases.
// A new option needs a row here and a case there; with the row alone it would end up in the
// default branch as unknown. The row of zeros marks the end of the table and has to stay last.
const option long_options[] = {
    {"players", required_argument, nullptr, opt_players},
    {"obstacles", required_argument, nullptr, opt_obstacles},
    {"size", required_argument, nullptr, opt_size},
    {"fullscreen", no_argument, nullptr, opt_fullscreen},
    {"record", required_argument, nullptr, opt_record},
    {"replay", required_argument, nullptr, opt_replay},
    {"replay-last", no_argument, nullptr, opt_replay_last},
    {"verify", required_argument, nullptr, opt_verify},
    {"mute", no_argument, nullptr, opt_mute},
    {"menu", no_argument, nullptr, opt_menu},
    {"computers", required_argument, nullptr, opt_computers},
    {"level", required_argument, nullptr, opt_level},
    {"host", no_argument, nullptr, opt_host},
    {"join", required_argument, nullptr, opt_join},
    {"port", required_argument, nullptr, opt_port},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A whole decimal number within `range`, or an error line naming the option.
bool read_number(const char* name, const char* text, AnswerRange range, std::optional<std::int32_t>& out,
                 std::string& error)
{
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // An empty text leaves end at text, and "12x" leaves it at the x; both are refused. Base 10
    // means "0x10" stops at the x and "010" is ten. Leading blanks and a plus sign pass, since
    // strtol skips them.
    bool whole = end != text && *end == '\0' && errno == 0;
    if (!whole || value < range.low || value > range.high) {
        // The name goes right after the two dashes, so "port" with the text 0 gives "--port takes
        // a whole number from 1 to 65535, not '0'".
        error = std::string("--") + name + " takes a whole number from " + std::to_string(range.low) + " to " +
                std::to_string(range.high) + ", not '" + text + "'";
        return false;
    }
    // Reached only once the value lies within the range, which is compared as long before the
    // value is narrowed. On failure out keeps what it held.
    out = static_cast<std::int32_t>(value);
    return true;
}

// Starts from a new CommandLine, so nothing read before the mistake reaches the caller along with
// the error.
CommandLine usage_error(std::string error)
{
    CommandLine c;
    c.action = CommandLine::Action::usage_error;
    c.error = std::move(error);
    return c;
}

}  // namespace

// Reads all the options before judging most combinations, because they may come in any order. A
// malformed option or a stray word is an error even beside --help, since the loop and the leftover
// check come first.
CommandLine parse_command_line(int argc, char* const argv[])
{
    CommandLine c;
    // These record that an option was given, which its value cannot always tell: --computers 0 is
    // still a setting that a replay has to refuse.
    bool help = false, version = false, replay = false, verify = false, computers = false, level = false;
    // port_given is set by a port from either --port or the colon in --join; port_option by --port
    // alone.
    bool port_given = false, port_option = false;
    std::string error;
    // 0 starts getopt_long afresh, so that the parser can run more than once
    // in one process (the unit tests do).
    optind = 0;
    // Keeps getopt_long from writing its own messages to standard error; the cases below build
    // them instead.
    opterr = 0;
    for (;;) {
        int index = -1;
        // The leading colon in the short options makes a missing argument come back as ':' instead
        // of '?', so the two mistakes get different messages.
        int opt = getopt_long(argc, argv, ":hV", long_options, &index);
        if (opt == -1) {
            break;
        }
        switch (opt) {
        case opt_players:
            if (!read_number("players", optarg, player_count_range, c.answers.player_count, error)) {
                return usage_error(error);
            }
            break;
        case opt_obstacles:
            if (!read_number("obstacles", optarg, obstacle_density_range, c.answers.obstacle_density, error)) {
                return usage_error(error);
            }
            break;
        case opt_size:
            if (!read_number("size", optarg, obstacle_size_range, c.answers.obstacle_size, error)) {
                return usage_error(error);
            }
            break;
        case opt_computers: {
            std::optional<std::int32_t> n;
            // Reads into a local optional because c.computers is a plain number. read_number looks
            // only at the low and high ends of the range, so the third figure has no effect here.
            if (!read_number("computers", optarg, {0, player_count_range.high, 0}, n, error)) {
                return usage_error(error);
            }
            c.computers = *n;
            c.computers_given = true;
            computers = true;
            break;
        }
        case opt_level:
            // The tournament's baseline is no level to play against.
            if (!parse_level(optarg, c.level) || c.level == ComputerLevel::cautious) {
                return usage_error(std::string("--level takes easy, normal or hard, not '") + optarg + "'");
            }
            level = true;
            c.level_given = true;
            break;
        case opt_fullscreen:
            c.fullscreen = true;
            break;
        case opt_mute:
            c.mute = true;
            break;
        case opt_record:
            c.record_path = optarg;
            break;
        case opt_replay:
            replay = true;
            c.replay_path = optarg;
            break;
        case opt_replay_last:
            // Sets the same flag as --replay, so the combination checks below treat both alike;
            // replay_last tells them apart afterwards.
            replay = true;
            c.replay_last = true;
            break;
        case opt_verify:
            verify = true;
            c.replay_path = optarg;
            break;
        case opt_menu:
            c.menu = true;
            break;
        case opt_host:
            // The case for --join has the mirror of this test, so the pair is refused whichever
            // comes first.
            if (c.online == CommandLine::Online::join) {
                return usage_error("--host and --join cannot be used together");
            }
            c.online = CommandLine::Online::host;
            break;
        case opt_join: {
            if (c.online == CommandLine::Online::host) {
                return usage_error("--host and --join cannot be used together");
            }
            c.online = CommandLine::Online::join;
            std::string where = optarg;
            // HOST:PORT, a bracketed [IPv6]:PORT, or a name alone.
            const std::size_t colon = where.rfind(':');
            // Splits only at a single colon: "lan:5000" becomes the address "lan" and port 5000. A
            // text with several colons, as an IPv6 address has, is kept whole.
            if (colon != std::string::npos && where.find(':') == colon) {
                std::optional<std::int32_t> n;
                // The name makes the message start with "--join's port". Nothing after the colon,
                // as in "lan:", is refused here as no number.
                if (!read_number("join's port", where.c_str() + colon + 1, {1, 65535, 4747}, n, error)) {
                    return usage_error(error);
                }
                c.port = static_cast<std::uint16_t>(*n);
                port_given = true;
                where.resize(colon);
            }
            // Catches an empty argument as well as ":5000", which has nothing left once the port
            // is cut off.
            if (where.empty()) {
                return usage_error("--join needs the machine that hosts the game, as HOST or HOST:PORT");
            }
            c.join_address = where;
            break;
        }
        case opt_port: {
            std::optional<std::int32_t> n;
            if (!read_number("port", optarg, {1, 65535, 4747}, n, error)) {
                return usage_error(error);
            }
            // Compares with a port read earlier on the line. After --join lan:5000, --port 5000
            // passes and --port 5001 is refused.
            if (port_given && c.port != *n) {
                return usage_error("--port and the port after --join's colon differ");
            }
            c.port = static_cast<std::uint16_t>(*n);
            port_given = true;
            port_option = true;
            break;
        }
        case 'h':
            help = true;
            break;
        case 'V':
            version = true;
            break;
        case ':':
            // getopt_long has already stepped past the option when it finds the argument missing,
            // so the option's own text stands one place before optind.
            return usage_error(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default:
            // For an unknown short option optopt holds its letter, which is needed because letters
            // can be joined in one argument and optind may not have moved on yet. For an unknown
            // long option it is 0, and the text comes from argv.
            if (optopt != 0) {
                return usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            }
            return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // GNU getopt moves words that are not options to the end of argv, so optind now points at the
    // first of them, if there is one.
    if (optind < argc) {
        return usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    }
    // Comes before the combination checks, so --help still works beside options that clash. With
    // both given, help wins over the version.
    if (help) {
        c.action = CommandLine::Action::show_help;
        return c;
    }
    if (version) {
        c.action = CommandLine::Action::show_version;
        return c;
    }
    // Both options store their file in replay_path, so letting them through together would lose
    // one of the names.
    if (replay && verify) {
        return usage_error("--replay and --verify cannot be used together");
    }
    if ((replay || verify) && c.menu) {
        return usage_error("--menu cannot be used with --replay or --verify");
    }
    // The answers are optionals tested for being set, not for their value, so --obstacles 0 is
    // refused too. --mute and --fullscreen are left out of the test and may go with a replay.
    if ((replay || verify) && (c.answers.player_count || c.answers.obstacle_density || c.answers.obstacle_size ||
                               !c.record_path.empty() || computers || level)) {
        return usage_error("a recorded run keeps its own settings: --players, --obstacles, --size, --computers, "
                           "--level and --record cannot be used with --replay or --verify");
    }
    // Can only be judged when --players was given; otherwise the total is not known yet. With
    // --players 2, --computers 2 passes and --computers 3 does not.
    if (c.answers.player_count && c.computers > *c.answers.player_count) {
        return usage_error("--computers " + std::to_string(c.computers) + " is more than the number of players (" +
                           std::to_string(*c.answers.player_count) + ")");
    }
    if (c.online != CommandLine::Online::none && (replay || verify || c.menu)) {
        return usage_error("--host and --join cannot be used with --menu, --replay or --verify");
    }
    if (port_option && c.online == CommandLine::Online::none && !c.menu) {
        return usage_error("--port is for --host, --join or --menu");
    }
    // A --verify beside either option was refused above, so a path found here came from --replay.
    if (replay && c.replay_last && !c.replay_path.empty()) {
        return usage_error("--replay and --replay-last cannot be used together");
    }
    // With neither flag set, action keeps the value a new CommandLine starts with.
    if (replay) {
        c.action = CommandLine::Action::replay;
    } else if (verify) {
        c.action = CommandLine::Action::verify;
    }
    return c;
}

// Also forms the top of the help text, so a change here shows in both places.
void write_usage(std::ostream& out)
{
    out << "usage: trails [--menu] [--players N] [--obstacles N] [--size N] [--computers N]\n"
           "              [--level L] [--fullscreen] [--mute] [--record FILE]\n"
           "       trails --host [--port N] | --join HOST[:PORT]  [--players N] [--computers N] ...\n"
           "       trails --replay FILE | --replay-last [--mute] | --verify FILE | --help | --version\n";
}

// Takes the key sets from the caller, so the list shows the bindings handed in; the rest of the
// text is fixed. The ranges and the port number in it are typed out by hand and have to be changed
// along with the limits the parser uses.
void write_help(std::ostream& out, const std::array<KeySet, player_slots>& keys)
{
    write_usage(out);
    out << "\n"
           "A real-time arcade game for one to four players around one computer, with\n"
           "keys or game controllers. Each player steers a point that leaves a\n"
           "permanent trail; touching anything that is not black puts the player out.\n"
           "\n"
           "Options:\n"
           "  --menu          open the window on the start screen instead of asking on the\n"
           "                  console; the options below preselect its choices\n"
           "  --players N     number of players, 1 to 4 (else asked on the console)\n"
           "  --obstacles N   obstacles per 100x100 area, 0 to 100 (else asked)\n"
           "  --size N        obstacle size, 0 to 100 (else asked)\n"
           "  --computers N   the last N players are played by the computer, 0 to the\n"
           "                  number of players (all of them: a game that plays itself)\n"
           "  --level L       how well computer players play: easy, normal (the default)\n"
           "                  or hard\n"
           "  --fullscreen    start in fullscreen (F11 switches)\n"
           "  --mute          start with sound off (M switches)\n"
           "  --record FILE   record the run to FILE instead of the state folder\n"
           "  --host          open an online game on UDP port 4747 (others join it); the\n"
           "                  lobby lists who has joined, Enter starts the run\n"
           "  --join HOST[:PORT]  join the online game HOST opened; with --host or\n"
           "                  --join, --players and --computers count this machine's\n"
           "                  players, and the host's --obstacles and --size make the map\n"
           "  --port N        the UDP port to host on, or to join when HOST has none (with\n"
           "                  --menu: for the start screen's online play)\n"
           "  --replay FILE   show a recorded run\n"
           "  --replay-last   show the last run that ended\n"
           "  --verify FILE   replay a recorded run without a display and check it\n"
           "  -h, --help      show this help\n"
           "  -V, --version   show the version\n"
           "\n"
           "Keys (by place: a letter names the key where a US keyboard has it):\n";
    // The names are padded to 17 characters so that the keys line up in a column. The array must
    // have a name for each slot: with player_slots above four the extra entries would be null
    // pointers, which the loop would then try to print.
    const char* const names[player_slots] = {"player 1 (yellow)", "player 2 (green) ", "player 3 (blue)  ",
                                             "player 4 (brown) "};
    for (int slot = 0; slot < player_slots; ++slot) {
        out << "  " << names[slot] << "  " << keys_text(keys[slot], us_key_label) << '\n';
    }
    out << "  F1 help and pause, F11 fullscreen, M sound off or on, Space or Enter next game,\n"
           "  Esc end the run\n"
           "  Change the players' keys on the start screen (trails --menu) or in the\n"
           "  settings file.\n"
           "\n"
           "The start screen (--menu):\n"
           "  Up and Down choose a line, Left and Right change it (Page Up and Page Down\n"
           "  by 10), Enter or Space starts the run or opens the keys or key test screen,\n"
           "  Esc quits. Esc during a run comes back to it.\n"
           "\n"
           "Watching a replay:\n"
           "  Esc end, Space pause and go on, Tab (held) four times as fast, F1 these keys,\n"
           "  F11 fullscreen, M sound off or on. --verify plays no sound and prints one line\n"
           "  per game and one for the run.\n"
           "\n"
           "Files:\n"
           "  $XDG_STATE_HOME/trails/ (~/.local/state/trails/ when unset): the state folder\n"
           "  runs/run-YYYY-MM-DD-HHMMSS-PID.trails in it\n"
           "       every run in a file of its own, named after its start (UTC) and its\n"
           "       process; saved at the end of each game and when the run ends; the\n"
           "       newest 100 are kept\n"
           "  last-run.trails in it\n"
           "       a link to the newest run that has ended, shown by --replay-last\n"
           "  $XDG_CONFIG_HOME/trails/trails.conf (~/.config/trails/ when unset)\n"
           "       the start screen's choices and the players' keys, one 'name = value'\n"
           "       a line, in any letter case:\n"
           "       players = 1 to 4, obstacles = 0 to 100, size = 0 to 100,\n"
           "       computers = the players the computer steers (2 4) or none,\n"
           "       level = easy, normal or hard, mute = yes or no,\n"
           "       colours = design (the game's own) or bright (players, walls and crash\n"
           "       marks in colours apart for colour-blind eyes; the game is the same),\n"
           "       player1 to player4 = the XKB names of its up, down, left and right\n"
           "       keys, e.g. player2 = AD02 AC02 AC01 AC03\n"
           "\n"
           "Exit status:\n"
           "  0    the run ended with Esc or the window's close button\n"
           "  1    the display could not be opened or was lost; --verify found a difference\n"
           "  2    a wrong option, a replay file that cannot be read, or a --record FILE\n"
           "       that cannot be written\n"
           "  128+N  ended by signal N (130 for Ctrl+C)\n";
}

void write_version(std::ostream& out)
{
    out << "trails " << TRAILS_VERSION << '\n';
}
