// The rollback record without a network: machines joined by simulated
// links that hold each message some turns and lose some, fed each other's
// controls, must confirm the same game as a plain run of the true controls;
// a late correction must change the shown game exactly as stepping again
// with the true controls does; and a machine stalls once a remote machine's
// controls are missing for more than max_prediction frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "net/rollback.h"
#include "play/frame_step.h"
#include "play/movement.h"
#include "replay/checksum.h"
#include "replay/playback.h"
#include "replay/replay_file.h"

namespace {

GameSettings answers(int players, int density = 20, int size = 30)
{
    GameSettings s;
    s.player_count = players;
    s.obstacle_density = density;
    s.obstacle_size = size;
    return s;
}

// Seat i to machine i % machines.
std::array<ControlKeys, max_machines> seats_round_robin(int players, int machines)
{
    std::array<ControlKeys, max_machines> seats{};
    for (int i = 0; i < players; ++i) {
        seats[i % machines] |= slot_controls(i);
    }
    return seats;
}

// What machine m's players press in frame f of game g: now and then one
// direction per seat, a pure function so that a plain run can know the
// truth. The game's number is part of it, so that controls of a game that
// a correction ended are never the same as the next game's.
ControlKeys scripted_controls(int machine, std::uint32_t game, std::uint32_t frame, ControlKeys seats)
{
    std::uint64_t h = (std::uint64_t{frame} * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{game} << 40) ^
                      (std::uint64_t(machine + 1) * 0xD1B54A32D192ED03ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    ControlKeys keys = 0;
    for (int slot = 0; slot < player_slots; ++slot) {
        const int d = static_cast<int>((h >> (8 * slot)) & 0xFF);
        if (d < 12) {
            keys |= direction_control(slot, d % 4);
        }
    }
    return keys & seats;
}

// The run as one machine with every control known would play it, frame by
// frame: a game's end is closed with no controls.
struct PlainRun {
    std::unique_ptr<GameState> state = std::make_unique<GameState>();
    std::uint32_t game = 0;
    std::vector<FrameChecksum> checksums;
};

void start_plain(PlainRun& run, const GameSettings& settings, std::uint32_t seed)
{
    *run.state = GameState{};
    run.state->settings.player_count = settings.player_count;
    run.state->settings.obstacle_density = settings.obstacle_density;
    run.state->settings.obstacle_size = settings.obstacle_size;
    start_run(*run.state, seed);
    advance_frame(*run.state);
}

void step_plain_to(PlainRun& run, std::uint32_t frame, int machines, const std::array<ControlKeys, max_machines>& seats)
{
    GameState& s = *run.state;
    while (s.run_frames < frame) {
        const auto f = static_cast<std::uint32_t>(s.run_frames);
        ControlKeys keys = 0;
        const bool ending = s.settings.new_game == 1;
        if (!ending) {
            for (int m = 0; m < machines; ++m) {
                keys |= scripted_controls(m, run.game, f, seats[m]);
            }
        }
        play_frame(s, keys);
        if (ending) {
            ++run.game;
        }
        if (s.run_frames % checksum_period == 0) {
            run.checksums.push_back({static_cast<std::uint32_t>(s.run_frames), map_checksum(s.map),
                                     players_checksum(s.players, s.settings)});
        }
    }
}

// One message between two simulated machines: the sender's controls since
// the receiver's latest acknowledgement, the sender's own acknowledgement,
// and a request for the next game. Delivered `due` turns after sending.
struct Message {
    int due = 0;
    int from = 0;
    std::uint32_t game = 0;
    std::uint32_t first_frame = 0;
    std::vector<ControlKeys> controls;
    std::uint32_t ack_game = 0;
    std::uint32_t ack_frame = 0;
    bool next_game = false;
    std::uint32_t next_game_number = 0;
};

struct Machine {
    std::unique_ptr<Rollback> rb = std::make_unique<Rollback>();
    // What each peer has acknowledged of this machine's controls.
    std::array<std::uint32_t, max_machines> acked_game{};
    std::array<std::uint32_t, max_machines> acked_frame{};
    std::vector<FrameChecksum> checksums;
    // Turns its result screen has been up, when this machine starts the
    // next game; the request to send, and the game it ends.
    int turns_at_result = 0;
    bool next_game_to_send = false;
    std::uint32_t next_game_of = 0;
};

struct LinkCase {
    const char* name;
    int machines;
    int players;
    // Turns a message takes from machine a to b is delay[a][b] plus up to
    // `jitter` more; `loss` in a thousand are lost (a next-game request
    // never is: it goes reliably).
    std::array<std::array<int, max_machines>, max_machines> delay;
    int jitter;
    int loss_per_thousand;
    // Machine m plays only in turns where turn % pace[m] != pace[m] - 1
    // (pace 0: every turn): a slower clock.
    std::array<int, max_machines> pace;
    int turns;
};

// Runs the machines for the case's turns, then delivers everything left
// without losses and lets each machine play up to the same frame. Checks
// along the way that every confirmed checksum is the plain run's.
struct Simulation {
    LinkCase c;
    std::vector<Machine> machines;
    std::deque<std::pair<int, Message>> in_flight;  // (to, message)
    std::mt19937 rng{7};
    GameSettings settings;
    std::array<ControlKeys, max_machines> seats{};
    std::uint32_t seed = 1234;
    std::uint64_t rollbacks = 0;
    int stalls = 0;
};

void send_all(Simulation& sim, int turn, bool lossless)
{
    for (int a = 0; a < sim.c.machines; ++a) {
        Machine& ma = sim.machines[a];
        for (int b = 0; b < sim.c.machines; ++b) {
            if (a == b) {
                continue;
            }
            Message msg;
            msg.from = a;
            std::array<ControlKeys, control_window> out{};
            const ControlsToSend send = controls_to_send(*ma.rb, ma.rb->local, ma.acked_game[b], ma.acked_frame[b], out);
            msg.game = send.game;
            msg.first_frame = send.first_frame;
            msg.controls.assign(send.controls.begin(), send.controls.end());
            msg.ack_game = ma.rb->game;
            msg.ack_frame = ma.rb->received[b];
            msg.next_game = ma.next_game_to_send;
            msg.next_game_number = ma.next_game_of;
            std::uniform_int_distribution<int> jitter(0, sim.c.jitter);
            msg.due = turn + sim.c.delay[a][b] + jitter(sim.rng);
            const bool lost = !lossless && std::uniform_int_distribution<int>(0, 999)(sim.rng) < sim.c.loss_per_thousand;
            if (msg.next_game) {
                // Reliable: only its controls may be lost.
                if (lost) {
                    msg.controls.clear();
                }
                sim.in_flight.push_back({b, msg});
            } else if (!lost) {
                sim.in_flight.push_back({b, msg});
            }
        }
        ma.next_game_to_send = false;
    }
}

void deliver_due(Simulation& sim, int turn)
{
    // Each link keeps its order: messages are delivered by due turn, ties
    // in sending order.
    std::stable_sort(sim.in_flight.begin(), sim.in_flight.end(),
                     [](const auto& x, const auto& y) { return x.second.due < y.second.due; });
    while (!sim.in_flight.empty() && sim.in_flight.front().second.due <= turn) {
        auto [to, msg] = sim.in_flight.front();
        sim.in_flight.pop_front();
        Machine& m = sim.machines[to];
        RollbackReport r = add_remote_controls(*m.rb, msg.from, msg.game, msg.first_frame, msg.controls);
        sim.rollbacks += r.frames_restepped > 0;
        if (msg.ack_game > m.acked_game[msg.from] ||
            (msg.ack_game == m.acked_game[msg.from] && msg.ack_frame > m.acked_frame[msg.from])) {
            m.acked_game[msg.from] = msg.ack_game;
            m.acked_frame[msg.from] = msg.ack_frame;
        }
        if (msg.next_game) {
            request_next_game(*m.rb, msg.next_game_number);
        }
    }
}

void take_checksums(Machine& m)
{
    FrameChecksum sum;
    if (take_checksum(*m.rb, sum)) {
        m.checksums.push_back(sum);
    }
}

// Starts every machine's rollback record, with a recorder each when given.
void start_simulation(Simulation& sim, std::vector<Recorder>* recorders = nullptr)
{
    const LinkCase& c = sim.c;
    sim.settings = answers(c.players);
    sim.seats = seats_round_robin(c.players, c.machines);
    sim.machines.resize(c.machines);
    for (int m = 0; m < c.machines; ++m) {
        Recorder* recorder = nullptr;
        if (recorders != nullptr) {
            recorder = &(*recorders)[m];
            start_recording(*recorder, "", sim.seed, sim.settings);
        }
        start_rollback(*sim.machines[m].rb, sim.settings, sim.seed, c.machines, m, sim.seats, recorder);
    }
}

// One machine's turn: its controls when its clock lets it play and the
// game may go on, and the next game a few turns after a result screen
// shows, by turns among the machines.
void play_turn(Simulation& sim, int m, int turn)
{
    Machine& mm = sim.machines[m];
    Rollback& rb = *mm.rb;
    const int pace = sim.c.pace[m];
    if (pace == 0 || turn % pace != pace - 1) {
        if (can_play(rb)) {
            add_local_controls(rb, scripted_controls(m, rb.game, shown_frame(rb), sim.seats[m]));
        } else if (stalled(rb)) {
            ++sim.stalls;
        }
    }
    if (rb.game_over_reported && !rb.next_game_wanted && static_cast<int>(rb.game % sim.c.machines) == m &&
        ++mm.turns_at_result >= 5) {
        mm.turns_at_result = 0;
        mm.next_game_to_send = true;
        mm.next_game_of = rb.game;
        request_next_game(rb, rb.game);
    }
    take_checksums(mm);
}

// Runs the case's turns, then delivers everything left without losses
// while nobody plays on.
void run_simulation(Simulation& sim)
{
    for (int turn = 0; turn < sim.c.turns; ++turn) {
        deliver_due(sim, turn);
        for (int m = 0; m < sim.c.machines; ++m) {
            play_turn(sim, m, turn);
        }
        send_all(sim, turn, false);
    }
    for (int turn = sim.c.turns; turn < sim.c.turns + 200; ++turn) {
        deliver_due(sim, turn);
        send_all(sim, turn, true);
        for (Machine& m : sim.machines) {
            take_checksums(m);
        }
    }
}

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

const LinkCase link_cases[] = {
    // name, machines, players, delay, jitter, loss, pace, turns
    {"next_turn", 2, 2, {{{0, 1}, {1, 0}}}, 0, 0, {}, 1500},
    {"three_turns_each_way_with_losses", 2, 2, {{{0, 3}, {3, 0}}}, 1, 20, {}, 1500},
    {"uneven_delays", 2, 3, {{{0, 1}, {6, 0}}}, 2, 20, {}, 1500},
    {"heavy_losses", 2, 4, {{{0, 2}, {2, 0}}}, 2, 200, {}, 1500},
    {"longer_than_the_prediction", 2, 2, {{{0, 6}, {7, 0}}}, 3, 50, {}, 1500},
    {"one_clock_slower", 2, 2, {{{0, 2}, {2, 0}}}, 1, 20, {0, 4}, 1500},
    {"three_machines", 3, 3, {{{0, 1, 4}, {2, 0, 3}, {5, 1, 0}}}, 2, 30, {}, 1500},
    {"four_machines", 4, 4, {{{0, 2, 3, 4}, {2, 0, 1, 3}, {3, 1, 0, 2}, {4, 3, 2, 0}}}, 1, 20, {0, 0, 5, 0}, 1500},
};

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, MachinesConfirmTheGameAPlainRunOfTheTrueControlsPlays)
{
    Simulation sim;
    sim.c = GetParam();
    start_simulation(sim);
    run_simulation(sim);

    // After the losses, every machine has confirmed the same frame.
    const std::uint32_t frame = confirmed_frame(*sim.machines[0].rb);
    ASSERT_GT(frame, 300u) << "the run barely moved";
    PlainRun plain;
    start_plain(plain, sim.settings, sim.seed);
    step_plain_to(plain, frame, sim.c.machines, sim.seats);
    for (int m = 0; m < sim.c.machines; ++m) {
        const Rollback& rb = *sim.machines[m].rb;
        SCOPED_TRACE("machine " + std::to_string(m));
        EXPECT_EQ(confirmed_frame(rb), frame);
        EXPECT_TRUE(rb.confirmed == *plain.state);
        EXPECT_EQ(rb.game, plain.game);
        // The machine that gave controls last shows the confirmed game.
        if (rb.received[rb.local] == frame) {
            EXPECT_TRUE(rb.shown == rb.confirmed);
        }
        // Every checksum taken on the way is the plain run's.
        EXPECT_FALSE(sim.machines[m].checksums.empty());
        for (const FrameChecksum& sum : sim.machines[m].checksums) {
            auto it = std::find_if(plain.checksums.begin(), plain.checksums.end(),
                                   [&](const FrameChecksum& p) { return p.frame == sum.frame; });
            ASSERT_NE(it, plain.checksums.end());
            EXPECT_EQ(*it, sum) << "frame " << sum.frame;
        }
    }
    // The runs went through game ends and, with a delay, corrections.
    EXPECT_GE(plain.game, 2u);
    if (sim.c.delay[0][1] > 0) {
        EXPECT_GT(sim.rollbacks, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rollback, Links, ::testing::ValuesIn(link_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Machine 0's record of a game of two machines, one player each.
std::unique_ptr<Rollback> machine_zero_of_two()
{
    auto rb = std::make_unique<Rollback>();
    start_rollback(*rb, answers(2, 0, 0), 99, 2, 0, {slot_controls(0), slot_controls(1)}, nullptr);
    return rb;
}

TEST(Rollback, ALateCorrectionChangesTheShownGameExactlyAsSteppingAgainAndUndoesItsCrash)
{
    // Three players, so that one crash does not end the game: players 1
    // and 3 on machine 0 stand still; player 2, on machine 1, goes up from
    // the middle row until the border stops it, unless it turns left two
    // frames before. The frame where it would crash going straight on is
    // found first.
    const ControlKeys up = direction_control(1, 0);
    const ControlKeys left = direction_control(1, 2);
    const GameSettings s = answers(3, 0, 0);
    const std::array<ControlKeys, max_machines> seats{slot_controls(0) | slot_controls(2), slot_controls(1)};
    auto first_frame = [&] {
        auto state = std::make_unique<GameState>();
        state->settings = s;
        start_run(*state, 99);
        advance_frame(*state);
        return state;
    };
    auto straight = first_frame();
    std::uint32_t crash_frame = 0;
    while (crash_frame == 0) {
        ASSERT_LT(straight->run_frames, 1000u);
        if (play_frame(*straight, up).crashed[1]) {
            crash_frame = static_cast<std::uint32_t>(straight->run_frames);
        }
    }
    const std::uint32_t turn = crash_frame - 2;
    // Machine 1's true controls: up, left at the turn, else nothing.
    auto truth = [&](std::uint32_t frame) -> ControlKeys { return frame == 1 ? up : frame == turn ? left : 0; };

    auto a_record = std::make_unique<Rollback>();
    Rollback& a = *a_record;
    start_rollback(a, s, 99, 2, 0, seats, nullptr);
    // Machine 0 has machine 1's controls up to the turn, and predicts
    // player 2 going straight on for as long as it may.
    for (std::uint32_t f = 1; f < turn; ++f) {
        const ControlKeys own = truth(f);
        add_remote_controls(a, 1, 0, f, std::span<const ControlKeys>(&own, 1));
        ASSERT_TRUE(can_play(a));
        add_local_controls(a, 0);
    }
    bool crash_shown = false;
    while (can_play(a)) {
        crash_shown = add_local_controls(a, 0).crashed[1] || crash_shown;
    }
    EXPECT_TRUE(stalled(a));
    ASSERT_EQ(shown_frame(a), turn + max_prediction);
    ASSERT_TRUE(crash_shown) << "the prediction never crashed player 2";
    EXPECT_EQ(a.shown.players[1].place, 3);

    // The turn arrives: the shown game is stepped again from it, with the
    // turn's control predicted for the frames still missing.
    const ControlKeys turned = truth(turn);
    const RollbackReport r = add_remote_controls(a, 1, 0, turn, std::span<const ControlKeys>(&turned, 1));
    EXPECT_TRUE(r.crash_undone[1]);
    EXPECT_FALSE(r.crashed[1]);
    EXPECT_EQ(r.frames_restepped, max_prediction) << "stepped again from the turn";
    auto expected = first_frame();
    while (expected->run_frames < shown_frame(a)) {
        const auto f = static_cast<std::uint32_t>(expected->run_frames);
        play_frame(*expected, f <= turn ? truth(f) : left);
    }
    EXPECT_TRUE(a.shown == *expected);
    EXPECT_EQ(a.shown.players[1].place, 0);
    EXPECT_TRUE(std::find(a.shown.map.pixels.begin(), a.shown.map.pixels.end(), crash_color) ==
                a.shown.map.pixels.end())
        << "a crash mark is left on the map";
    EXPECT_TRUE(can_play(a));

    // The rest arrives: the confirmed game is the true one.
    std::vector<ControlKeys> rest;
    for (std::uint32_t f = turn + 1; f < shown_frame(a); ++f) {
        rest.push_back(truth(f));
    }
    add_remote_controls(a, 1, 0, turn + 1, rest);
    auto true_game = first_frame();
    while (true_game->run_frames < shown_frame(a)) {
        play_frame(*true_game, truth(static_cast<std::uint32_t>(true_game->run_frames)));
    }
    EXPECT_EQ(confirmed_frame(a), shown_frame(a));
    EXPECT_TRUE(a.confirmed == *true_game);
    EXPECT_TRUE(a.shown == *true_game);
}

TEST(Rollback, APredictedCrashThatComesTrueIsReportedOnceAndItsResultScreenOnlyWhenConfirmed)
{
    const ControlKeys up = direction_control(1, 0);
    auto a_record = machine_zero_of_two();
    Rollback& a = *a_record;
    add_remote_controls(a, 1, 0, 1, std::span<const ControlKeys>(&up, 1));
    int crash_reports = 0;
    while (a.shown.settings.new_game != 1) {
        ASSERT_LT(shown_frame(a), 1000u);
        // Machine 1's controls arrive three frames late: all "up".
        if (shown_frame(a) >= 5) {
            const RollbackReport r =
                add_remote_controls(a, 1, 0, shown_frame(a) - 3, std::span<const ControlKeys>(&up, 1));
            crash_reports += r.crashed[1];
            EXPECT_FALSE(r.crash_undone[1]);
            EXPECT_FALSE(r.game_over);
        }
        ASSERT_TRUE(can_play(a));
        const RollbackReport r = add_local_controls(a, 0);
        crash_reports += r.crashed[1];
        EXPECT_FALSE(r.game_over) << "not confirmed yet";
    }
    EXPECT_EQ(crash_reports, 1);
    EXPECT_FALSE(can_play(a)) << "held at the game's end";
    // The missing frames arrive: confirmed, the result screen shows, once.
    std::vector<ControlKeys> rest(shown_frame(a) - a.received[1], up);
    const RollbackReport r = add_remote_controls(a, 1, 0, a.received[1], rest);
    EXPECT_TRUE(r.game_over);
    EXPECT_EQ(r.frames_restepped, 0u);
    EXPECT_TRUE(a.confirmed == a.shown);
    const ControlKeys more = up;
    EXPECT_FALSE(add_remote_controls(a, 1, 0, a.received[1], std::span<const ControlKeys>(&more, 1)).game_over);

    // The next game starts on request, with no controls from the end.
    const std::uint32_t end_frame = shown_frame(a);
    const RollbackReport next = request_next_game(a, 0);
    EXPECT_TRUE(next.new_game_started);
    EXPECT_EQ(a.game, 1u);
    EXPECT_EQ(shown_frame(a), end_frame + 1);
    EXPECT_EQ(a.shown.game_frames, 1u);
    EXPECT_TRUE(can_play(a));
    // Controls of the ended game's later frames (a timeline in which it
    // went on) are not taken for the new game's.
    const ControlKeys stale = direction_control(1, 2);
    add_remote_controls(a, 1, 0, end_frame + 1, std::span<const ControlKeys>(&stale, 1));
    EXPECT_EQ(a.received[1], end_frame + 1);
}

TEST(Rollback, AMachineInTheNextGameStillSendsTheEndedGamesLastControlsToOneThatLacksThem)
{
    const std::array<ControlKeys, max_machines> seats{slot_controls(0), slot_controls(1)};
    auto a = std::make_unique<Rollback>();
    auto b = std::make_unique<Rollback>();
    start_rollback(*a, answers(2, 0, 0), 99, 2, 0, seats, nullptr);
    start_rollback(*b, answers(2, 0, 0), 99, 2, 1, seats, nullptr);
    // What `from` sends `to` as `to` acknowledges it.
    auto deliver = [](const Rollback& from, Rollback& to) {
        std::array<ControlKeys, control_window> out{};
        const ControlsToSend send = controls_to_send(from, from.local, to.game, to.received[from.local], out);
        return add_remote_controls(to, from.local, send.game, send.first_frame, send.controls);
    };
    // Player 2 goes up into the border; machine 0's last control of the
    // game never reaches machine 1.
    bool a_over = false;
    while (!a_over) {
        ASSERT_LT(shown_frame(*a), 1000u);
        a_over = add_local_controls(*a, 0).game_over;
        add_local_controls(*b, shown_frame(*b) == 1 ? direction_control(1, 0) : 0);
        a_over = deliver(*b, *a).game_over || a_over;
        if (a->shown.settings.new_game != 1) {
            deliver(*a, *b);
        }
    }
    const std::uint32_t end = confirmed_frame(*a);
    EXPECT_FALSE(b->game_over_reported);
    EXPECT_EQ(b->received[0], end - 1);

    // Machine 0 starts the next game; machine 1 still gets what it lacks.
    ASSERT_TRUE(request_next_game(*a, 0).new_game_started);
    std::array<ControlKeys, control_window> out{};
    const ControlsToSend send = controls_to_send(*a, a->local, b->game, b->received[0], out);
    EXPECT_EQ(send.game, 0u);
    EXPECT_EQ(send.first_frame, end - 1);
    EXPECT_EQ(send.controls.size(), 1u);
    EXPECT_TRUE(deliver(*a, *b).game_over);
    EXPECT_TRUE(request_next_game(*b, 0).new_game_started);
    EXPECT_TRUE(a->confirmed == b->confirmed);
    // From then on, the new game's controls.
    add_local_controls(*a, direction_control(0, 1));
    const ControlsToSend next = controls_to_send(*a, a->local, b->game, b->received[0], out);
    EXPECT_EQ(next.game, 1u);
    EXPECT_EQ(next.first_frame, end + 1);
    ASSERT_EQ(next.controls.size(), 1u);
    EXPECT_EQ(next.controls[0], direction_control(0, 1));
}

TEST(Rollback, ARemoteMachineMoreThanEightFramesLateStallsTheLocalGame)
{
    struct Case {
        int machines;
        int late_machine;
    };
    for (const Case c : {Case{2, 1}, Case{3, 2}, Case{4, 1}}) {
        SCOPED_TRACE(std::to_string(c.machines) + " machines");
        auto rb = std::make_unique<Rollback>();
        start_rollback(*rb, answers(c.machines, 0, 0), 5, c.machines, 0, seats_round_robin(c.machines, c.machines),
                       nullptr);
        // The other machines keep up, one frame ahead; the late one sends
        // nothing.
        auto keep_up = [&](std::uint32_t frame) {
            for (int m = 1; m < c.machines; ++m) {
                if (m != c.late_machine) {
                    const ControlKeys none = 0;
                    add_remote_controls(*rb, m, 0, frame, std::span<const ControlKeys>(&none, 1));
                }
            }
        };
        for (std::uint32_t played = 0; played < max_prediction; ++played) {
            keep_up(shown_frame(*rb));
            ASSERT_TRUE(can_play(*rb)) << "after " << played << " frames";
            add_local_controls(*rb, direction_control(0, 0));
        }
        keep_up(shown_frame(*rb));
        EXPECT_TRUE(stalled(*rb));
        EXPECT_FALSE(can_play(*rb));
        const auto before = std::make_unique<GameState>(rb->shown);
        EXPECT_EQ(add_local_controls(*rb, direction_control(0, 2)).frames_restepped, 0u);
        EXPECT_TRUE(rb->shown == *before) << "a stalled game does not move";
        EXPECT_EQ(shown_frame(*rb), 1 + max_prediction);
        // The late machine's first frame lets one more frame be played.
        const ControlKeys none = 0;
        add_remote_controls(*rb, c.late_machine, 0, 1, std::span<const ControlKeys>(&none, 1));
        EXPECT_TRUE(can_play(*rb));
        add_local_controls(*rb, 0);
        EXPECT_TRUE(stalled(*rb));
        EXPECT_EQ(confirmed_frame(*rb), 2u);
    }
}

TEST(Rollback, FramesAheadReckonsTheOthersFrameForwardByTheOneWayDelay)
{
    struct Case {
        std::uint32_t local_frames;   // frames this machine has given
        std::uint32_t remote_frames;  // frames received from machine 1
        double one_way_frames;
        int ahead;
    };
    const Case cases[] = {
        {0, 0, 0.0, 0},  {5, 5, 0.0, 0},   {5, 2, 3.0, 0},  {8, 2, 3.0, 3},
        {8, 2, 2.4, 4},  {2, 8, 1.0, -7}, {6, 2, 1.5, 3},  {6, 3, 1.4, 2},
    };
    for (const Case& c : cases) {
        auto rb = machine_zero_of_two();
        for (std::uint32_t f = 0; f < c.remote_frames; ++f) {
            const ControlKeys none = 0;
            add_remote_controls(*rb, 1, 0, 1 + f, std::span<const ControlKeys>(&none, 1));
        }
        for (std::uint32_t f = 0; f < c.local_frames; ++f) {
            ASSERT_TRUE(can_play(*rb));
            add_local_controls(*rb, 0);
        }
        EXPECT_EQ(frames_ahead(*rb, 1, c.one_way_frames), c.ahead)
            << c.local_frames << " frames here, " << c.remote_frames << " there, " << c.one_way_frames << " on the way";
        EXPECT_EQ(frames_ahead(*rb, 0, c.one_way_frames), 0) << "a machine is never ahead of itself";
    }
}

TEST(Rollback, RemoteControlsOutsideTheSendersSeatsOrWindowAreIgnored)
{
    auto a_record = machine_zero_of_two();
    Rollback& a = *a_record;
    // Machine 1 claims player 1's keys and Esc: only its own seat counts.
    const ControlKeys grab = direction_control(0, 0) | esc_control | direction_control(1, 3);
    add_remote_controls(a, 1, 0, 1, std::span<const ControlKeys>(&grab, 1));
    EXPECT_EQ(a.controls[1][1], direction_control(1, 3));
    // A gap, another game, an unknown machine, itself: nothing taken.
    const ControlKeys keys = direction_control(1, 0);
    add_remote_controls(a, 1, 0, 3, std::span<const ControlKeys>(&keys, 1));
    add_remote_controls(a, 1, 1, 2, std::span<const ControlKeys>(&keys, 1));
    add_remote_controls(a, 3, 0, 2, std::span<const ControlKeys>(&keys, 1));
    add_remote_controls(a, 0, 0, 1, std::span<const ControlKeys>(&keys, 1));
    EXPECT_EQ(a.received[1], 2u);
    EXPECT_EQ(a.received[0], 1u);
    // Far beyond the window.
    std::vector<ControlKeys> many(control_window + 5, keys);
    add_remote_controls(a, 1, 0, 2, many);
    EXPECT_EQ(a.received[1], 1 + control_window);
    EXPECT_EQ(a.controls[1][1], direction_control(1, 3)) << "the oldest unconfirmed frame kept";
    // The local machine's controls keep only its seat.
    add_local_controls(a, direction_control(1, 1) | direction_control(0, 1) | esc_control);
    EXPECT_EQ(a.controls[1][0], direction_control(0, 1));
    EXPECT_EQ(a.shown.settings.quit, 0);
}

TEST(Rollback, EveryMachineRecordsTheSameRunAndItVerifies)
{
    Simulation sim;
    sim.c = link_cases[1];
    sim.c.turns = 900;
    std::vector<Recorder> recorders(2);
    start_simulation(sim, &recorders);
    run_simulation(sim);
    ASSERT_EQ(confirmed_frame(*sim.machines[0].rb), confirmed_frame(*sim.machines[1].rb));
    ASSERT_GE(sim.machines[0].rb->game, 2u);
    std::vector<std::vector<std::uint8_t>> files;
    for (int m = 0; m < 2; ++m) {
        const Rollback& rb = *sim.machines[m].rb;
        finish_recording(recorders[m], RunEnd::cut_short, rb.confirmed.map, rb.confirmed.players,
                         rb.confirmed.settings);
        files.push_back(encode_replay(recorders[m].replay));
        std::ostringstream report;
        EXPECT_EQ(verify_replay(recorders[m].replay, report), 0) << report.str();
    }
    EXPECT_EQ(files[0], files[1]);
}

}  // namespace
