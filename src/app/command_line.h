#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/settings_dialogue.h"
#include "computer/computer_player.h"
#include "play/controls.h"

// What the command line asks of a run. Filled by parse_command_line from
// main's arguments before anything else happens; main acts on `action`.
struct CommandLine {
    enum class Action {
        play,          // the dialogue (less the questions answered below), then the game
        show_help,     // --help: usage, options, keys and exit statuses on stdout
        show_version,  // --version: "trails" and the version on stdout
        replay,        // --replay FILE or --replay-last: show a recorded run
        verify,        // --verify FILE: check a recorded run without a display
        usage_error,   // `error` says what is wrong; exit status 2
    };
    Action action = Action::play;
    // The dialogue's questions that options answer; the rest are asked.
    PresetAnswers answers;
    // --menu: the window opens on the start screen instead of the console
    // dialogue; the answers above are preselected there.
    bool menu = false;
    // --fullscreen: the window starts in fullscreen.
    bool fullscreen = false;
    // --mute: the run starts with sound off (M turns it on).
    bool mute = false;
    // --record FILE: where the run is recorded; empty for the default place.
    std::string record_path;
    // --replay FILE or --verify FILE; empty with --replay-last.
    std::string replay_path;
    bool replay_last = false;
    // --computers N: the last N players are computers (0 to the player
    // count); --level: how well they play.
    int computers = 0;
    // Whether --computers was given, even as 0: on the start screen it then
    // overrides the computers the settings file remembers.
    bool computers_given = false;
    ComputerLevel level = ComputerLevel::normal;
    // Whether --level was given: on the start screen it then overrides the
    // level the settings file remembers.
    bool level_given = false;
    // --host: this machine opens an online game; --join HOST[:PORT]: it
    // joins one. --players and --computers then count the players on this
    // machine; the host's --obstacles and --size make the map.
    enum class Online { none, host, join };
    Online online = Online::none;
    // --join's machine (a name or a numeric address).
    std::string join_address;
    // The UDP port: --port, or the one after --join's colon, or 4747.
    std::uint16_t port = 4747;
    // With usage_error: one line, without the program's name.
    std::string error;
};

// Reads argv with getopt_long; never exits and writes nothing. Called once by
// main before the dialogue.
CommandLine parse_command_line(int argc, char* const argv[]);

// The usage line; main writes it after a usage error.
void write_usage(std::ostream& out);

// The whole --help text: usage, options, each player's keys as `keys`
// binds them (named as on a US keyboard), files and exit statuses.
void write_help(std::ostream& out, const std::array<KeySet, player_slots>& keys = player_keys);

// "trails" and the version, for --version.
void write_version(std::ostream& out);
