// Replays: the file format and its reader's refusals, saving, the last-run
// path, and runs recorded by the real frame loop verified by playback.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "app/main_loop.h"
#include "app/play_screen.h"
#include "headless_display.h"
#include "play/controls.h"
#include "play/map_generation.h"
#include "replay/checksum.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"
#include "replay/run_files.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A folder of its own for each test that touches files, removed afterwards.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        char name[] = "/tmp/trails-replay-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        FILE* ls = popen(("ls -A '" + path + "'").c_str(), "r");
        char line[512];
        while (ls != nullptr && std::fgets(line, sizeof line, ls) != nullptr) {
            names.emplace_back(line, std::strlen(line) - 1);
        }
        if (ls != nullptr) {
            pclose(ls);
        }
        return names;
    }
};

Bytes file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A small replay with every kind of field: two games, a gap longer than one
// change word can hold, several changes in one frame, an unfinished game.
Replay sample_replay()
{
    Replay r;
    r.game_version = "9.8.7";
    r.seed = 0xC0FFEE01;
    r.player_count = 3;
    r.obstacle_density = 100;
    r.obstacle_size = 0;
    RecordedGame a;
    a.frames = 5000;
    a.changes = {{0, 1}, {0, 9}, {7, 1}, {4999, 16}};
    a.map_checksum = 0x11111111;
    a.players_checksum = 0x22222222;
    RecordedGame b;
    b.frames = 1;
    b.keys_at_start = (1u << 16) | (1u << 9);
    b.map_checksum = 0x33333333;
    r.games = {a, b};
    r.last.frames = 3;
    r.last.keys_at_start = b.keys_at_start;
    r.last.changes = {{2, 0}};
    r.last.players_checksum = 0x44444444;
    r.end = RunEnd::esc;
    return r;
}

void expect_same(const RecordedGame& a, const RecordedGame& b)
{
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.keys_at_start, b.keys_at_start);
    ASSERT_EQ(a.changes.size(), b.changes.size());
    for (std::size_t i = 0; i < a.changes.size(); ++i) {
        EXPECT_EQ(a.changes[i].frame, b.changes[i].frame);
        EXPECT_EQ(a.changes[i].key, b.changes[i].key);
    }
    EXPECT_EQ(a.map_checksum, b.map_checksum);
    EXPECT_EQ(a.players_checksum, b.players_checksum);
}

std::string decode_error(const Bytes& bytes)
{
    Replay r;
    std::string error;
    EXPECT_FALSE(decode_replay(bytes.data(), bytes.size(), r, error));
    return error;
}

// Puts a fresh CRC on bytes changed on purpose, so that only the structure
// is wrong.
Bytes with_crc(Bytes b)
{
    std::uint32_t c = crc32(b.data(), b.size() - 4);
    for (int i = 0; i < 4; ++i) {
        b[b.size() - 4 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    return b;
}

TEST(ReplayFile, RoundTripKeepsEveryField)
{
    Replay in = sample_replay();
    Bytes bytes = encode_replay(in);
    Replay out;
    std::string error;
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), out, error)) << error;
    EXPECT_EQ(out.game_version, "9.8.7");
    EXPECT_EQ(out.seed, in.seed);
    EXPECT_EQ(out.player_count, 3);
    EXPECT_EQ(out.obstacle_density, 100);
    EXPECT_EQ(out.obstacle_size, 0);
    EXPECT_EQ(out.end, RunEnd::esc);
    ASSERT_EQ(out.games.size(), 2u);
    expect_same(out.games[0], in.games[0]);
    expect_same(out.games[1], in.games[1]);
    expect_same(out.last, in.last);
}

TEST(ReplayFile, ReaderRefusesWithOneReason)
{
    const Bytes good = encode_replay(sample_replay());
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes longer = good;
    longer.insert(longer.end(), {1, 2, 3});
    // The first game's change count, made far larger than the file.
    Bytes huge_count = good;
    for (int i = 0; i < 4; ++i) {
        huge_count[44 + 12 + i] = 0xFF;
    }
    // The first game's first change naming key 20.
    Bytes bad_key = changed(44 + 16, 20);

    const struct {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "not a replay (the file is empty)"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a replay"},
        {"magic cut", Bytes(good.begin(), good.begin() + 5), "truncated at byte 5"},
        {"header cut", Bytes(good.begin(), good.begin() + 10), "truncated at byte 10"},
        {"newer format", changed(8, 2), "a replay of a newer format (version 2); this trails reads version 1 only"},
        {"cut in a game", Bytes(good.begin(), good.begin() + 60),
         "truncated at byte 60 of " + std::to_string(good.size())},
        {"one byte lost", Bytes(good.begin(), good.end() - 1),
         "truncated at byte " + std::to_string(good.size() - 1) + " of " + std::to_string(good.size())},
        {"flipped bit", changed(50, good[50] ^ 0x10), "damaged: its checksum does not match"},
        {"checksum itself", changed(good.size() - 1, good.back() ^ 1), "damaged: its checksum does not match"},
        {"bytes after", longer, "damaged: 3 bytes after the end at byte " + std::to_string(good.size())},
        {"format 0", changed(8, 0), "damaged: format version 0 at byte 8"},
        {"five players", with_crc(changed(36, 5)), "damaged: player count 5 at byte 36"},
        {"change count", with_crc(huge_count), "damaged: a record runs past the end"},
        {"unknown key", with_crc(bad_key), "damaged: unknown key 20 at byte 60"},
        {"unknown record", with_crc(changed(44, 'X')), "damaged: unknown record at byte 44"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_error(c.bytes), c.error);
    }
}

TEST(ReplayFile, FilesThatAreNoReplays)
{
    TempFolder folder;
    const std::string fifo = folder.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = folder.path + "/big";
    ASSERT_EQ(truncate((write_bytes(big, {1}), big).c_str(), static_cast<off_t>(max_replay_bytes) + 1), 0);

    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {folder.path, "is a directory"},
        {fifo, "not a regular file"},  // and does not wait for a writer
        {big, "far too large for a replay (16777217 bytes; at most 16777216)"},
        {folder.path + "/missing", "cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Replay r;
        std::string error;
        EXPECT_FALSE(read_replay_file(c.path, r, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ReplayFile, SaveReplacesWholeAndLeavesNothingBeside)
{
    TempFolder folder;
    const std::string path = folder.path + "/run.trails";
    std::string error;
    ASSERT_TRUE(save_replay_file(path, {1, 2, 3}, error)) << error;
    const Bytes bytes = encode_replay(sample_replay());
    ASSERT_TRUE(save_replay_file(path, bytes, error)) << error;
    EXPECT_EQ(file_bytes(path), bytes);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"run.trails"});

    // A folder that does not exist: the file is not made, and we hear why.
    EXPECT_FALSE(save_replay_file(folder.path + "/none/run.trails", bytes, error));
    EXPECT_EQ(error, "cannot create a file beside it: No such file or directory");
    // A folder in the way of the file: the old folder stays, no temp is left.
    ASSERT_EQ(mkdir((folder.path + "/taken").c_str(), 0700), 0);
    EXPECT_FALSE(save_replay_file(folder.path + "/taken", bytes, error));
    EXPECT_EQ(error, "cannot replace it: Is a directory");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"run.trails", "taken"}));
}

TEST(ReplayFile, LastRunPathFollowsTheStateFolder)
{
    const struct {
        const char* xdg;
        const char* home;
        std::string path;  // empty: no place
    } cases[] = {
        {"/state", "/home/a", "/state/trails/last-run.trails"},
        {"/state/", "/home/a", "/state/trails/last-run.trails"},
        {nullptr, "/home/a", "/home/a/.local/state/trails/last-run.trails"},
        {"", "/home/a", "/home/a/.local/state/trails/last-run.trails"},
        {"relative/state", "/home/a", "/home/a/.local/state/trails/last-run.trails"},
        {nullptr, nullptr, ""},
        {"relative", "also-relative", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        std::string path, error;
        // None of these folders holds a run: the path is found all the same.
        EXPECT_FALSE(last_run_path(c.xdg, c.home, path, error));
        if (!c.path.empty()) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(error, "no run has ended yet");
        } else {
            EXPECT_EQ(error, "cannot find the last run: neither XDG_STATE_HOME nor HOME names a folder");
        }
    }
    TempFolder folder;
    std::string error;
    EXPECT_TRUE(make_folders(folder.path + "/a/b/c", error)) << error;
    struct stat st {};
    EXPECT_EQ(stat((folder.path + "/a/b/c").c_str(), &st), 0);
    write_bytes(folder.path + "/file", {1});
    EXPECT_FALSE(make_folders(folder.path + "/file/x", error));
    EXPECT_EQ(error, "cannot create " + folder.path + "/file/x: Not a directory");
}

TEST(Checksums, EveryPixelAndEveryPlayerFieldCounts)
{
    Map map;
    GameSettings defaults;
    create_map(map, defaults);
    const std::uint32_t before = map_checksum(map);
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {318, 239}, {319, 239}, {160, 120}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        int old = get_pixel(map, x, y);
        put_pixel(map, x, y, old ^ 1);
        EXPECT_NE(map_checksum(map), before);
        put_pixel(map, x, y, old);
    }
    EXPECT_EQ(map_checksum(map), before);

    GameSettings settings;
    settings.player_count = 4;
    Players players{};
    create_players(players, settings);
    const std::uint32_t base = players_checksum(players, settings);
    for (int field = 0; field < 4; ++field) {
        Players p = players;
        int* fields[] = {&p[3].x, &p[3].y, &p[3].place, &p[3].score};
        *fields[field] += 1;
        EXPECT_NE(players_checksum(p, settings), base) << field;
    }
}

// The real frame loop records a run; playback verifies it.
class RecordedRun : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        headless::release_all();
        path = folder.path + "/run.trails";
    }
    void TearDown() override
    {
        headless::release_all();
        headless::reset();
    }

    // Plays a run on the play screen as the game does, seeded by `seed`.
    // `on_present(n)` is called at each picture; `on_result()` first, once
    // as each result screen shows.
    void play(int player_count, int obstacles, std::uint32_t seed, RunEnd end)
    {
        auto run = std::make_shared<PlayRun>();
        GameState& s = run->state;
        s.settings.player_count = player_count;
        s.settings.obstacle_density = obstacles;
        s.settings.obstacle_size = 30;
        start_run(s, seed);
        start_recording(recorder, path, seed, s.settings);
        run->recorder = &recorder;
        bool result_seen = false;
        headless::on_present([&](int n) {
            const bool result = run->phase == PlayRun::Phase::result;
            if (result && !result_seen && on_result) {
                on_result();
            }
            result_seen = result;
            if (on_present) {
                on_present(n);
            }
        });
        ScreenStack stack;
        push_screen(stack, make_play_screen(run, {}));
        run_screens(stack);
        finish_recording(recorder, end, s.map, s.players, s.settings);
        ASSERT_EQ(recorder.save_error, "");
    }

    std::string verify(const std::string& file, int expected_status)
    {
        Replay replay;
        std::string error;
        EXPECT_TRUE(read_replay_file(file, replay, error)) << error;
        std::ostringstream out;
        EXPECT_EQ(verify_replay(replay, out), expected_status) << out.str();
        return out.str();
    }

    TempFolder folder;
    std::string path;
    Recorder recorder;
    std::function<void(int)> on_present;
    std::function<void()> on_result;
};

TEST_F(RecordedRun, OnePlayerGamesVerifyLineByLineAndACutFilePlaysToItsLastGame)
{
    // Game 1: up into the border. Game 2: left into it. Esc on its result screen.
    int result_screens = 0;
    Bytes saved_after_first;
    Bytes saved_on_second_screen;
    on_present = ([&](int n) {
        if (n == 3) {
            headless::hold_key("UP");
        }
        if (result_screens == 1) {
            headless::release_all();
            headless::hold_key("LEFT");
            if (saved_after_first.empty()) {
                saved_after_first = file_bytes(path);
            }
        }
    });
    on_result = ([&]() {
        headless::release_all();
        if (++result_screens == 1) {
            headless::tap_key("SPCE");
        } else {
            saved_on_second_screen = file_bytes(path);
            headless::tap_key("ESC");
        }
    });
    play(1, 0, 42, RunEnd::esc);
    EXPECT_EQ(recorder.replay.games.size(), 2u);

    // 3 standing frames, 119 moves up, the crash frame: score 123; then one
    // standing frame, 159 moves left, the crash: 161.
    EXPECT_EQ(verify(path, 0),
              "game 1 (123 frames): score 123, total 123\n"
              "game 2 (161 frames): score 161, total 284\n"
              "run (2 games, 284 frames, ended with Esc): score 284\n");

    // The file as it was while the second game was played.
    const std::string cut = folder.path + "/cut.trails";
    write_bytes(cut, saved_after_first);
    EXPECT_EQ(verify(cut, 0),
              "game 1 (123 frames): score 123, total 123\n"
              "run (1 game, 123 frames, cut short after its last saved game): score 123\n");

    // A game is kept as soon as its result screen shows: cut off there, the
    // file holds both games.
    write_bytes(cut, saved_on_second_screen);
    EXPECT_EQ(verify(cut, 0),
              "game 1 (123 frames): score 123, total 123\n"
              "game 2 (161 frames): score 161, total 284\n"
              "run (2 games, 284 frames, cut short after its last saved game): score 284\n");
}

// A library in the same process that seeds and draws from the C library's
// generator between two games (as a sound server's client library does when
// it first sets up) must not move the maps: the run still verifies.
TEST_F(RecordedRun, OthersDrawingFromTheCLibrarysGeneratorLeaveTheMapsAlone)
{
    int result_screens = 0;
    on_present = ([&](int n) {
        if (n == 3) {
            headless::hold_key("UP");
        }
        if (result_screens == 1) {
            headless::release_all();
            headless::hold_key("LEFT");
        }
    });
    on_result = ([&]() {
        headless::release_all();
        std::srand(12345);
        for (int i = 0; i < 12; ++i) {
            static_cast<void>(std::rand());
        }
        headless::tap_key(++result_screens == 1 ? "SPCE" : "ESC");
    });
    play(1, 30, 7, RunEnd::esc);
    ASSERT_EQ(recorder.replay.games.size(), 2u);
    const std::string report = verify(path, 0);
    EXPECT_NE(report.find("run (2 games,"), std::string::npos) << report;
}

// Each checksum a recording keeps at a game's end and at the run's end is
// compared: one damaged, the run fails at that game, naming what differs.
TEST_F(RecordedRun, ADamagedChecksumFailsAtItsGame)
{
    int result_screens = 0;
    on_present = ([&](int n) {
        if (n == 3) {
            headless::hold_key("UP");
        }
        if (result_screens == 1) {
            headless::release_all();
            headless::hold_key("LEFT");
        }
        if (result_screens == 2 && n % 40 == 0) {
            headless::hold_key("ESC");
        }
    });
    on_result = ([&]() {
        headless::release_all();
        ++result_screens;
        headless::tap_key("SPCE");
    });
    play(1, 20, 3, RunEnd::esc);
    Replay recorded;
    std::string error;
    ASSERT_TRUE(read_replay_file(path, recorded, error)) << error;
    ASSERT_EQ(recorded.games.size(), 2u);
    const std::string first = "game 1 differs at frame " + std::to_string(recorded.games[0].frames) + ": ";
    const std::string second = "game 2 differs at frame " + std::to_string(recorded.games[1].frames) + ": ";
    const std::string last = "game 3 differs at frame " + std::to_string(recorded.last.frames) + ": ";
    struct Damage {
        std::function<void(Replay&)> damage;
        std::string line;
    };
    const Damage cases[] = {
        {[](Replay& r) { r.games[0].map_checksum ^= 1; }, first + "the map at the game's end is not as recorded"},
        {[](Replay& r) { r.games[1].map_checksum += 1; }, second + "the map at the game's end is not as recorded"},
        {[](Replay& r) { r.games[0].players_checksum ^= 4; },
         first + "the players at the game's end are not as recorded"},
        {[](Replay& r) {
             r.games[1].map_checksum ^= 8;
             r.games[1].players_checksum ^= 8;
         },
         second + "the map and the players at the game's end are not as recorded"},
        {[](Replay& r) { r.last.map_checksum ^= 2; }, last + "the state at the run's end is not as recorded"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.line);
        Replay damaged = recorded;
        c.damage(damaged);
        std::ostringstream out;
        EXPECT_EQ(verify_replay(damaged, out), 1);
        // The games before it still match and are listed first.
        const std::string text = out.str();
        const std::size_t line_start = text.rfind('\n', text.size() - 2);
        EXPECT_EQ(text.substr(line_start == std::string::npos ? 0 : line_start + 1), c.line + "\n");
    }
}

TEST_F(RecordedRun, SeveralPlayersWithObstaclesAndTheCloseButton)
{
    // Players 1 and 2 run at each other; the table is left with Enter; in the
    // second game the window is closed while everybody stands.
    int presents_in_game = 0;
    int game = 1;
    on_present = ([&](int) {
        ++presents_in_game;
        headless::release_all();
        if (game == 1 && presents_in_game == 2) {
            headless::hold_key("UP");
            headless::hold_key("AD02");
            headless::hold_key("KP5");
        }
        if (game == 2 && presents_in_game == 20) {
            headless::press_close_button();
        }
    });
    on_result = ([&]() {
        {
            headless::tap_key("RTRN");
            game = 2;
            presents_in_game = -1;  // the result screen is presented once more
        }
    });
    play(3, 20, 7, RunEnd::window_closed);
    ASSERT_EQ(recorder.replay.games.size(), 1u);
    EXPECT_EQ(recorder.replay.last.frames, 20u);
    std::string report = verify(path, 0);
    EXPECT_NE(report.find("\nrun (1 game, "), std::string::npos) << report;
    EXPECT_NE(report.find(" frames, ended by closing the window): player 1 has "), std::string::npos) << report;

    // Another seed draws other obstacles: the first game's map is not the one
    // recorded, and verification says so at that game.
    Replay other;
    std::string error;
    ASSERT_TRUE(read_replay_file(path, other, error));
    other.seed += 1;
    std::ostringstream out;
    EXPECT_EQ(verify_replay(other, out), 1);
    EXPECT_EQ(out.str().rfind("game 1 differs at frame ", 0), 0u) << out.str();
}

TEST_F(RecordedRun, EveryFrameIsSavedWhenTheRunEndsMidGame)
{
    on_present = ([](int n) {
        if (n == 2) {
            headless::hold_key("RGHT");
        }
        if (n == 3) {
            headless::release_key("RGHT");
        }
        if (n == 30) {
            headless::hold_key("ESC");
        }
    });
    play(2, 0, 1, RunEnd::esc);
    Replay replay;
    std::string error;
    ASSERT_TRUE(read_replay_file(path, replay, error)) << error;
    EXPECT_TRUE(replay.games.empty());
    EXPECT_EQ(replay.last.frames, 30u);
    // Right down from frame 2, up from frame 3, Esc down from frame 30.
    ASSERT_EQ(replay.last.changes.size(), 3u);
    EXPECT_EQ(replay.last.changes[0].frame, 1u);
    EXPECT_EQ(replay.last.changes[1].frame, 2u);
    EXPECT_EQ(replay.last.changes[2].frame, 29u);
    EXPECT_EQ(replay.last.changes[2].key, 0);
    EXPECT_EQ(verify(path, 0), "run (0 games, 30 frames, ended with Esc): player 1 has 0 points, player 2 has 0 points\n");

    // The end's checksums are checked too.
    replay.last.players_checksum ^= 1;
    std::ostringstream out;
    EXPECT_EQ(verify_replay(replay, out), 1);
    EXPECT_EQ(out.str(), "game 1 differs at frame 30: the state at the run's end is not as recorded\n");
}

}  // namespace
