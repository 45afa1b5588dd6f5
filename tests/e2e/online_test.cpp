// Online play between instances of the real game, each on an X display of
// its own, the joining ones through the delaying relay (50 ± 10 ms each
// way, 2 % lost): the lobby, a run of two games with the same pictures on
// every machine, and recordings that verify and agree.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game_pictures.h"
#include "app/verify_file.h"
#include "relay.h"
#include "x_session.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A line of a text page (8 pixels in, lines 12 apart from the top's 8) that
// starts with `prefix`.
bool page_has_line(const Picture& p, const std::string& prefix)
{
    for (int y = 8; y + 8 <= p.h; y += 12) {
        if (starts_with(p.text_at(8, y), prefix)) {
            return true;
        }
    }
    return false;
}

bool result_screen(const Picture& p)
{
    return starts_with(p.text_at(8, 228), "Space or Enter: next game");
}

// One machine: its display, the game on it and its window.
struct Machine {
    VirtualDisplay display;
    GameRun game;
    GameWindow window;
    std::string record;
};

class OnlineGame : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("trails-online-" + std::to_string(getpid()) + "-" + std::to_string(GetParam()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Starts machine `index`: the host on `host_port`, the others joining
    // the relay at `relay_port`; one player each.
    Machine& start_machine(int index, std::uint16_t host_port, std::uint16_t relay_port)
    {
        auto m = std::make_unique<Machine>();
        m->record = (folder / ("machine" + std::to_string(index + 1) + ".trails")).string();
        std::vector<std::string> args;
        if (index == 0) {
            args = {"--host", "--port", std::to_string(host_port)};
        } else {
            args = {"--join", "127.0.0.1:" + std::to_string(relay_port)};
        }
        args.insert(args.end(), {"--players", "1", "--mute", "--record", m->record});
        m->game.start(m->display.name(), "", false, "", {}, args);
        m->window.find(m->display.name());
        machines.push_back(std::move(m));
        return *machines.back();
    }

    std::filesystem::path folder;
    std::vector<std::unique_ptr<Machine>> machines;
};

// Every joining machine's player goes up into the border, so that only the
// host's is left and the game ends; then every machine shows the same
// result screen.
void play_a_game_to_its_result(std::vector<std::unique_ptr<Machine>>& machines, int game)
{
    for (auto& m : machines) {
        ASSERT_TRUE(border_drawn(m->window.wait_for(border_drawn, 10000))) << "game " << game;
    }
    for (std::size_t i = 1; i < machines.size(); ++i) {
        machines[i]->window.press(XK_Up);
    }
    std::vector<Picture> results;
    for (auto& m : machines) {
        results.push_back(m->window.wait_for(result_screen, 20000));
        ASSERT_TRUE(result_screen(results.back())) << "game " << game << ": no result screen";
    }
    for (std::size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i].index, results[0].index)
            << "game " << game << ": machine " << i + 1 << "'s result screen is not the host's";
    }
}

TEST_P(OnlineGame, PlaysTwoGamesWithTheSamePicturesAndRecordings)
{
    const int count = GetParam();
    const std::uint16_t host_port = free_udp_port();
    const std::uint16_t relay_port = free_udp_port();
    GameRun relay;
    relay.start("", "", false, TRAILS_RELAY_BINARY, {},
                {std::to_string(relay_port), std::to_string(host_port), "50", "10", "20", "3"});

    Machine& host = start_machine(0, host_port, relay_port);
    auto lobby_shows = [](const Picture& p) { return page_has_line(p, "machine 1 (host)"); };
    ASSERT_TRUE(lobby_shows(host.window.wait_for(lobby_shows, 10000)));
    for (int i = 1; i < count; ++i) {
        start_machine(i, host_port, relay_port);
    }
    // Every machine in every lobby.
    const std::string last = "machine " + std::to_string(count);
    for (auto& m : machines) {
        auto all_in = [&](const Picture& p) { return page_has_line(p, last); };
        ASSERT_TRUE(all_in(m->window.wait_for(all_in, 15000))) << "a lobby without " << last;
    }
    host.window.press(XK_Return);

    play_a_game_to_its_result(machines, 1);
    // The host's Space starts the next game on every machine.
    host.window.press(XK_space);
    for (auto& m : machines) {
        ASSERT_FALSE(result_screen(m->window.wait_for([](const Picture& p) { return !result_screen(p); }, 10000)));
    }
    play_a_game_to_its_result(machines, 2);

    // Each leaves: Esc, then the end page's Enter.
    for (auto it = machines.rbegin(); it != machines.rend(); ++it) {
        Machine& m = **it;
        m.window.press(XK_Escape);
        auto end_page = [](const Picture& p) { return page_has_line(p, "Esc or Enter: leave"); };
        ASSERT_TRUE(end_page(m.window.wait_for(end_page, 10000)));
        m.window.press(XK_Return);
        ASSERT_TRUE(m.game.wait_exit(10000));
        EXPECT_EQ(m.game.exit_code(), 0) << m.game.errors();
    }

    // Every recording verifies, and they hold the same run: the seed, the
    // answers and every game's controls and checksums.
    std::vector<Replay> replays;
    for (auto& m : machines) {
        GameRun verify("", "", false, TRAILS_BINARY, {}, {"--verify", m->record});
        ASSERT_TRUE(verify.wait_exit(60000));
        EXPECT_EQ(verify.exit_code(), 0) << m->record << ": " << verify.output() << verify.errors();
        Replay r;
        std::ostringstream errors;
        ASSERT_TRUE(load_replay_file(m->record, r, errors)) << errors.str();
        replays.push_back(std::move(r));
    }
    for (std::size_t i = 1; i < replays.size(); ++i) {
        const Replay& a = replays[0];
        const Replay& b = replays[i];
        EXPECT_EQ(a.seed, b.seed);
        EXPECT_EQ(a.player_count, count);
        EXPECT_EQ(b.player_count, count);
        EXPECT_EQ(a.obstacle_density, b.obstacle_density);
        EXPECT_EQ(a.obstacle_size, b.obstacle_size);
        // Both games were left on every machine by the host's Space and the
        // last result screen: two games, the same in every file.
        ASSERT_EQ(a.games.size(), 2u);
        ASSERT_EQ(b.games.size(), 2u);
        for (std::size_t g = 0; g < a.games.size(); ++g) {
            SCOPED_TRACE("game " + std::to_string(g + 1) + ", machine " + std::to_string(i + 1));
            EXPECT_EQ(a.games[g].frames, b.games[g].frames);
            EXPECT_EQ(a.games[g].keys_at_start, b.games[g].keys_at_start);
            EXPECT_EQ(a.games[g].map_checksum, b.games[g].map_checksum);
            EXPECT_EQ(a.games[g].players_checksum, b.games[g].players_checksum);
            ASSERT_EQ(a.games[g].changes.size(), b.games[g].changes.size());
            for (std::size_t c = 0; c < a.games[g].changes.size(); ++c) {
                EXPECT_EQ(a.games[g].changes[c].frame, b.games[g].changes[c].frame);
                EXPECT_EQ(a.games[g].changes[c].key, b.games[g].changes[c].key);
            }
        }
    }
}

// The start screen's way online: O, then Enter on "host a game" on one
// machine; on the other, "join a game" with the address typed (the key
// that carries ';' types ':'), then Enter: both lobbies list both machines.
TEST(OnlineFromTheStartScreen, HostAndJoinWithTheAddressTyped)
{
    const std::uint16_t port = free_udp_port();
    VirtualDisplay host_display, join_display;
    GameRun host(host_display.name(), "", false, "", {}, {"--menu", "--port", std::to_string(port), "--mute"});
    GameWindow host_window(host_display.name());
    GameRun join(join_display.name(), "", false, "", {}, {"--menu", "--mute"});
    GameWindow join_window(join_display.name());
    auto start_screen = [](const Picture& p) { return page_has_line(p, "TRAILS"); };
    ASSERT_TRUE(start_screen(host_window.wait_for(start_screen)));
    ASSERT_TRUE(start_screen(join_window.wait_for(start_screen)));

    auto online_page = [](const Picture& p) { return page_has_line(p, "TRAILS: play online"); };
    host_window.press(XK_o);
    ASSERT_TRUE(online_page(host_window.wait_for(online_page)));
    host_window.press(XK_Return);
    auto hosting = [](const Picture& p) { return page_has_line(p, "machine 1 (host)"); };
    ASSERT_TRUE(hosting(host_window.wait_for(hosting)));

    join_window.press(XK_o);
    ASSERT_TRUE(online_page(join_window.wait_for(online_page)));
    join_window.press(XK_Down);
    const std::string address = "127.0.0.1;" + std::to_string(port);
    // Typed as a person types: each key 40 ms down and 30 ms after the
    // last one went up, by the X server's clock (a key let go and pressed
    // again in the same millisecond reads as the keyboard's auto-repeat).
    for (char c : address) {
        join_window.press_after(c == '.' ? XK_period : c == ';' ? XK_semicolon : static_cast<unsigned long>(c), 30,
                                40);
    }
    const std::string shown = "> join a game         127.0.0.1:" + std::to_string(port);
    auto typed = [&](const Picture& p) { return page_has_line(p, shown); };
    const Picture typed_page = join_window.wait_for(typed);
    ASSERT_TRUE(typed(typed_page)) << "the join line reads \"" << typed_page.text_at(8, 8 + 12 * 3)
                                   << "\", not " << shown;
    join_window.press(XK_Return);
    auto both_in = [](const Picture& p) { return page_has_line(p, "machine 2 (here)") || page_has_line(p, "machine 2"); };
    ASSERT_TRUE(both_in(host_window.wait_for(both_in, 15000)));
    auto here = [](const Picture& p) { return page_has_line(p, "machine 2 (here)"); };
    ASSERT_TRUE(here(join_window.wait_for(here, 15000)));

    // Esc leaves the lobby for the start screen, on both.
    join_window.press(XK_Escape);
    ASSERT_TRUE(start_screen(join_window.wait_for(start_screen)));
    host_window.press(XK_Escape);
    ASSERT_TRUE(start_screen(host_window.wait_for(start_screen)));
}

INSTANTIATE_TEST_SUITE_P(Machines, OnlineGame, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Machines";
                         });

}  // namespace
