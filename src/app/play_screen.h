#pragma once

#include <functional>
#include <memory>

#include "app/screens.h"
#include "computer/computer_player.h"
#include "play/frame_step.h"
#include "play/game_state.h"

struct Recorder;
struct Sound;

// A run being played, as the play screen steps it: the game's state and
// what hangs on it. Made by the run's set-up (game_run.cpp) and by tests,
// with the first map drawn; shared by the play screen's functions.
struct PlayRun {
    GameState state;
    // Each may be null: nothing recorded, heard or steered by computers.
    Recorder* recorder = nullptr;
    Sound* sound = nullptr;
    ComputerTeam* computers = nullptr;

    // Where the run stands between its frames.
    enum class Phase : std::uint8_t {
        // Frames are played, one a turn.
        playing,
        // A game has ended: its last picture stays for half a second.
        last_look,
        // The result screen waits for Space, Enter or Esc.
        result,
        // The result screen has been left: the next turn closes the frame.
        leaving_result,
    };
    Phase phase = Phase::playing;
    // The run's first frame has been played (every later turn closes the
    // frame before with its controls first).
    bool started = false;
    // Turns the last look has been shown.
    int look_turns = 0;
    // Once every person in the game is out, the computers play on fast
    // (several frames a turn) until the game ends or a key is pressed.
    bool computers_fast = false;
    bool computers_fast_stopped = false;
    // Turns played fast so far. A key taken by the very frame that put the
    // last person out reaches the screen as a press only in the turn after
    // (the keyboard is read on another thread): a press stops the fast play
    // only once a turn has been played fast, so that it came after.
    int computers_fast_turns = 0;
    // The picture when it is more than the map: the result page or the fast
    // mark, drawn on this copy and never on the map.
    Map shown;
    // The run is over (quit): the screen is done.
    bool over = false;
};

// The play screen of `run`: each turn takes the frame's controls (the input
// door's, each computer seat's choice in place of its keys), closes the
// frame before with them, records them, and plays the next frame; a crash
// and a new game are heard; after a game's end its last picture stays half
// a second, then the result screen waits (Space or Enter: the next game,
// Esc: the run ends). F1 or a loss of focus pauses the game on the help
// screen (its Esc ends the run). `left` is called as the screen leaves the
// stack: when the run is over, or asked to end from outside (`closing`),
// after the frame then open is closed with the controls held.
Screen make_play_screen(std::shared_ptr<PlayRun> run, std::function<void(bool closing)> left);
