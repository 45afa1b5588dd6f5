#pragma once

#include <ctime>
#include <string>

#include "app/command_line.h"
#include "app/game_run.h"
#include "app/screens.h"

// An online game as this machine plays it: the lobby screen, where machines
// come and go until the host starts the run, and the online play screen
// over it, which plays this machine's players at once and shows the others
// as the rollback predicts and corrects them. Each turn both screens take
// what the network brought first and send what is due last; neither
// pauses (F1 has no help here, since the others would wait), and Esc
// leaves the game.

// Where this machine goes online: hosting on `port`, or joining `address`
// on `port`; with `players` players here, the last `computers` of them
// played by computers at `level`; the host's `answers` (obstacles, size)
// make the map.
struct OnlineChoice {
    bool host = true;
    std::string address;
    std::uint16_t port = 4747;
    int players = 1;
    int computers = 0;
    ComputerLevel level = ComputerLevel::normal;
    GameSettings answers;
};

// The choice the command line's --host or --join makes, with its
// --players, --computers, --level, --obstacles and --size.
OnlineChoice online_choice(const CommandLine& command);

// Opens the network as `choice` says and puts the lobby screen on `stack`;
// the run is recorded as --record says (or to a run file of its own) and
// kept as the last run. `ended` is called as the lobby leaves the stack.
// False, pushing nothing, with one line on stderr when the port or the
// address cannot be had. The display must be open. Called by main for
// --host and --join, and by the start screen's "host a game" and "join a
// game".
bool start_online_screen(ScreenStack& stack, const CommandLine& command, const OnlineChoice& choice, Sound* sound,
                         RunEnded ended, std::string& error);

// The start screen's way online: "host a game" or "join a game", with the
// host's address typed on the join line (HOST or HOST:PORT); Enter opens
// the lobby with `base`'s players, computers, level and map (the start
// screen's choices), Esc goes back. A network that cannot be had is said
// on the page. Opened by the start screen.
Screen make_online_menu_screen(const CommandLine& command, const OnlineChoice& base, Sound* sound);

// --host and --join: the window, the lobby and the run, until this machine
// leaves. Returns the exit status: 0, 1 when the display or the network
// could not be had, or 128 + the signal that ended it. Called by main.
int play_online(const CommandLine& command);
