#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "allegro_fixture.h"
#include "app/frame_loop.h"
#include "headless_display.h"
#include "play/controls.h"
#include "play/map_generation.h"

namespace {

class FrameLoop : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        release_all_keys();
        settings.player_count = 2;
        settings.obstacle_density = 0;
        create_players(players, settings);
        create_map(map, settings);
    }
    void TearDown() override
    {
        release_all_keys();
        headless::reset();
    }

    static std::uint8_t at(const std::vector<std::uint8_t>& frame, int x, int y) { return frame[y * 320 + x]; }

    MapBitmap map;
    GameSettings settings;
    Players players{};
};

TEST_F(FrameLoop, EscHeldFromTheStartPresentsOneFrameThenEnds)
{
    key[KEY_ESC] = -1;
    run_frame_loop(map, players, settings);

    EXPECT_EQ(headless::frames_presented(), 1);
    EXPECT_EQ(settings.quit, 1);
    const auto& frame = headless::last_frame();
    EXPECT_EQ(at(frame, 0, 0), 3);
    EXPECT_EQ(at(frame, 319, 239), 3);
    EXPECT_EQ(at(frame, 106, 120), 14);
    EXPECT_EQ(at(frame, 213, 120), 2);
}

TEST_F(FrameLoop, KeysReadAtAFramesEndSteerTheNextFrame)
{
    std::vector<std::vector<std::uint8_t>> frames;
    headless::on_present([&](int n) {
        frames.push_back(headless::last_frame());
        if (n == 1) {
            key[KEY_RIGHT] = -1;
        }
        if (n == 4) {
            key[KEY_ESC] = -1;
        }
    });
    run_frame_loop(map, players, settings);

    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(at(frames[0], 107, 120), 0);  // nobody moves in the first frame
    EXPECT_EQ(at(frames[1], 107, 120), 14);
    EXPECT_EQ(at(frames[3], 109, 120), 14);
    EXPECT_EQ(at(frames[3], 110, 120), 0);
    EXPECT_EQ(players[1].x, 213);  // player 2 never pressed a key
}

TEST_F(FrameLoop, CloseButtonEndsTheRunLikeEsc)
{
    headless::on_present([](int n) {
        if (n == 3) {
            headless::press_close_button();
        }
    });
    run_frame_loop(map, players, settings);

    EXPECT_EQ(headless::frames_presented(), 3);
    EXPECT_EQ(settings.quit, 1);
}

}  // namespace
