#pragma once

// The start most end-to-end tests share: a virtual display of the test's
// own, the game on it, and its window found. Members live as long as the
// test; a test's own objects declared in its body end before them, so the
// game is still running while they do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_pictures.h"
#include "x_session.h"

class GameTest : public testing::Test {
protected:
    // Starts the game on the display with `answers` on its console and
    // `args` on its command line (`program` in its place when named), and
    // waits for its window to show. Called first thing by a test.
    void start(const std::string& answers, const std::vector<std::string>& args = {},
               const std::string& program = "")
    {
        game.start(display.name(), answers, false, program, {}, args);
        window.find(display.name());
    }

    // start, then waits for the first map to show and returns it (the last
    // picture seen if none did: a test checks it with border_drawn).
    Picture start_playing(const std::string& answers, const std::vector<std::string>& args = {},
                          const std::string& program = "")
    {
        start(answers, args, program);
        return window.wait_for(border_drawn);
    }

    VirtualDisplay display;
    GameRun game;
    GameWindow window;
};
