// The session between machines on 127.0.0.1, each a Session stepped in
// turns by the test: who is let in and who is refused, with what words; the
// lobby as machines come and go; a machine gone in a run; the host gone.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "net/session.h"
#include "relay.h"

namespace {

using Clock = std::chrono::steady_clock;

// The sessions are owned by `all`, while `awake` only points into them. A test silences a machine
// by taking it out of `awake`; its session stays open and simply gets no more turns.
struct Machines {
    // Chosen once per group: the host opens this port and every joining session is aimed at the
    // same one.
    std::uint16_t port = free_udp_port();
    // Held by pointer so that a Session keeps its address when the vector grows. The references
    // handed out by host() and join(), and the pointers in `awake`, depend on that.
    std::vector<std::unique_ptr<Session>> all;
    // The sessions that take turns (a machine fallen silent is left out).
    std::vector<Session*> awake;
    // What each machine's players hold, every frame.
    std::function<ControlKeys(const Session&)> keys = [](const Session&) { return ControlKeys{0}; };

    // Goes through `all` rather than `awake`, so silenced, refused and departed sessions are
    // closed as well.
    ~Machines()
    {
        for (auto& s : all) {
            close_session(*s);
        }
    }

    Session& host(int players, const std::string& version = "1.0.0") { return open(true, players, version); }
    Session& join(int players, const std::string& version = "1.0.0") { return open(false, players, version); }

    // A failure to open is recorded with its error but does not stop the test: the session still
    // joins `awake` and is returned. New sessions go to the end of both lists, so turns are taken
    // in the order of opening.
    Session& open(bool hosting, int players, const std::string& version)
    {
        all.push_back(std::make_unique<Session>());
        Session& s = *all.back();
        std::string error;
        EXPECT_TRUE(hosting ? host_session(s, version, "127.0.0.1", port, players, error)
                            : join_session(s, version, "127.0.0.1", port, players, error))
            << error;
        awake.push_back(&s);
        return s;
    }

    // Turns of every awake machine, a millisecond apart, until `done`
    // holds (true) or ten seconds have passed (false).
    bool turns_until(const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // `done` is asked only after a full round, so at least one round runs even if the
        // condition already holds on entry.
        while (Clock::now() < deadline) {
            for (Session* s : awake) {
                poll_session(*s);
                // At most one frame per turn, and only when the session allows it; a machine that
                // may not play yet still polls and sends, which lets the others catch up with it.
                if (s->phase == Session::Phase::playing && session_may_play(*s)) {
                    play_session_frame(*s, keys(*s));
                }
                // Sent in every phase, not just while playing: the lobby and the refusals are
                // tested through these same turns.
                send_session(*s);
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

// Tests the count as this one session sees it, the host included, so a host alone is a lobby of 1.
// Two sessions can disagree for a while, which is why tests wait on each one they care about.
bool in_lobby_of(const Session& s, int machines)
{
    return s.phase == Session::Phase::lobby && s.machines == machines;
}

TEST(Session, MachinesAreLetInUpToFourPlayersAndFourMachinesAndTheRestAreToldWhy)
{
    // `joined` holds the player count of each machine let in before the last one, and `end_line`
    // is only a part of the words expected. For the fifth player, 2 + 1 are seated and 2 more
    // would make 5; for the fifth machine, 1 + 3 machines are already in.
    struct Case {
        const char* what;
        int host_players;
        std::vector<int> joined;
        int last_players;
        std::string last_version;
        bool started;
        std::string end_line;
    };
    const Case cases[] = {
        {"another version", 1, {}, 1, "2.0.1", false,
         "the host plays trails 1.0.0 and this is trails 2.0.1: both must be the same version"},
        {"a fifth player", 2, {1}, 2, "1.0.0", false, "the game is full"},
        {"a fifth machine", 1, {1, 1, 1}, 1, "1.0.0", false, "the game is full"},
        {"a run started", 1, {1}, 1, "1.0.0", true, "has started already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machines net;
        Session& host = net.host(c.host_players);
        for (int players : c.joined) {
            Session& j = net.join(players);
            // Each machine is in the lobby before the next one opens, so they are let in one at a
            // time.
            ASSERT_TRUE(net.turns_until([&] { return j.phase == Session::Phase::lobby; }));
        }
        const int machines = 1 + static_cast<int>(c.joined.size());
        ASSERT_TRUE(net.turns_until([&] { return in_lobby_of(host, machines); }));
        if (c.started) {
            GameSettings answers;
            // Only the started case gets here, and it has one joined machine, so `joined[0]`
            // exists: 1 + 1 = 2 players.
            answers.player_count = c.host_players + c.joined[0];
            ASSERT_TRUE(start_session_run(host, answers, 7));
        }
        Session& last = net.join(c.last_players, c.last_version);
        ASSERT_TRUE(net.turns_until([&] { return last.phase == Session::Phase::ended; }));
        EXPECT_NE(last.end_line.find(c.end_line), std::string::npos) << last.end_line;
        // The others are as they were.
        EXPECT_EQ(host.machines, machines);
    }
}

TEST(Session, AMachineLeavingTheLobbyMovesTheOnesAfterItDown)
{
    Machines net;
    Session& host = net.host(1);
    Session& second = net.join(1);
    ASSERT_TRUE(net.turns_until([&] { return second.phase == Session::Phase::lobby; }));
    Session& third = net.join(2);
    // The second was in the lobby before the third opened, which fixes their places at 1 and 2.
    ASSERT_TRUE(net.turns_until([&] { return in_lobby_of(third, 3) && in_lobby_of(second, 3); }));
    EXPECT_EQ(third.local, 2);
    leave_session(second);
    ASSERT_TRUE(net.turns_until([&] { return in_lobby_of(host, 2) && in_lobby_of(third, 2); }));
    EXPECT_EQ(third.local, 1);
    EXPECT_EQ(third.machine[1].players, 2);
    // The seats follow: the host's player first, then the third machine's.
    GameSettings answers;
    answers.player_count = 3;
    ASSERT_TRUE(start_session_run(host, answers, 11));
    ASSERT_TRUE(net.turns_until([&] { return third.phase == Session::Phase::playing; }));
    // One bit per player: the host's single player is bit 0, and the third machine's two players
    // are bits 1 and 2.
    EXPECT_EQ(session_seats(third, 0), 0b001u);
    EXPECT_EQ(session_seats(third, 1), 0b110u);
}

// Two joining machines in a run; one falls silent. After three seconds the
// host drops it: its player goes straight on, on every machine alike, and
// the others play on with the same confirmed game.
TEST(Session, AMachineSilentForThreeSecondsIsDroppedAndItsPlayerGoesStraightOn)
{
    Machines net;
    Session& host = net.host(1);
    Session& a = net.join(1);
    ASSERT_TRUE(net.turns_until([&] { return a.phase == Session::Phase::lobby; }));
    Session& b = net.join(1);
    ASSERT_TRUE(net.turns_until([&] { return in_lobby_of(host, 3) && b.phase == Session::Phase::lobby; }));
    // b's player holds up until b falls silent.
    net.keys = [&b](const Session& s) { return &s == &b ? direction_control(2, 0) : ControlKeys{0}; };
    GameSettings answers;
    answers.player_count = 3;
    ASSERT_TRUE(start_session_run(host, answers, 99));
    ASSERT_TRUE(net.turns_until([&] { return a.phase == Session::Phase::playing && b.phase == Session::Phase::playing; }));
    ASSERT_TRUE(net.turns_until([&] { return confirmed_frame(*host.rollback) > 20; }));
    // Each machine has one player, so b's is player 2. Seeing the held key here gives meaning to
    // the zero expected at the end.
    ASSERT_EQ(host.rollback->last_received[2], direction_control(2, 0));
    // b falls silent.
    net.awake.pop_back();
    // b is neither left nor closed, so the host has nothing but the silence to go by.
    const auto silent_since = Clock::now();
    ASSERT_TRUE(net.turns_until([&] { return !host.machine[2].present; }));
    // The host last heard from b a little before `silent_since`, so the wait measured here may
    // fall short of the limit; half a second is allowed for that.
    EXPECT_GE(Clock::now() - silent_since, std::chrono::milliseconds(silence_limit_ms - 500));
    ASSERT_TRUE(net.turns_until([&] { return !a.machine[2].present; })) << "the others are told";
    // The run goes on past the silence, the same on both that remain.
    const std::uint32_t from = confirmed_frame(*host.rollback);
    ASSERT_TRUE(net.turns_until([&] {
        return confirmed_frame(*host.rollback) > from + 30 && confirmed_frame(*a.rollback) > from + 30;
    }));
    // The smaller of the two, so that both machines have confirmed this frame.
    const std::uint32_t common = std::min(confirmed_frame(*host.rollback), confirmed_frame(*a.rollback));
    ASSERT_TRUE(net.turns_until([&] {
        FrameChecksum x, y;
        // Rounded down to a multiple of the period: with a period of P, frame 2P + 5 gives 2P.
        // Differing checksums show up as a timeout, since the condition then never holds.
        const std::uint32_t f = common / checksum_period * checksum_period;
        return confirmed_checksum(*host.rollback, f, x) && confirmed_checksum(*a.rollback, f, y) && x == y;
    }));
    EXPECT_EQ(host.rollback->last_received[2], 0) << "the dropped machine's player has no keys";
    EXPECT_EQ(a.phase, Session::Phase::playing);
}

TEST(Session, TheHostLeavingEndsTheGameOnEveryMachine)
{
    Machines net;
    Session& host = net.host(1);
    Session& a = net.join(1);
    ASSERT_TRUE(net.turns_until([&] { return in_lobby_of(a, 2); }));
    GameSettings answers;
    answers.player_count = 2;
    ASSERT_TRUE(start_session_run(host, answers, 5));
    ASSERT_TRUE(net.turns_until([&] { return a.phase == Session::Phase::playing; }));
    leave_session(host);
    ASSERT_TRUE(net.turns_until([&] { return a.phase == Session::Phase::ended; }));
    EXPECT_EQ(a.end_line, "the host left the game");
}

TEST(Session, ASecondGameOnTheSamePortIsToldSo)
{
    Machines net;
    net.host(1);
    Session second;
    std::string error;
    // Called directly because net.host() expects success.
    EXPECT_FALSE(host_session(second, "1.0.0", "127.0.0.1", net.port, 1, error));
    EXPECT_NE(error.find("UDP port " + std::to_string(net.port) + " is taken"), std::string::npos) << error;
}

TEST(Session, NothingButAHelloCountsFromAMachineNotLetIn)
{
    Machines net;
    Session& host = net.host(1);
    // A raw transport that never says hello: its packets are dropped.
    NetTransport stranger;
    std::string error;
    ASSERT_TRUE(join_transport(stranger, "127.0.0.1", net.port, 3000, error)) << error;
    bool connected = false;
    ASSERT_TRUE(net.turns_until([&] {
        NetEvent e;
        // The stranger is not in `awake`, so it is polled here, between the host's turns.
        while (poll_transport(stranger, e)) {
            connected = connected || e.kind == NetEvent::Kind::connected;
        }
        return connected;
    }));
    // A well-formed packet of a kind other than hello, sent alongside bytes that are junk.
    Packet p;
    p.kind = PacketKind::next_game;
    const std::vector<std::uint8_t> bytes = encode_packet(p);
    const std::uint8_t junk[] = {0xFF, 1, 2, 3};
    for (int i = 0; i < 200; ++i) {
        send_datagram(stranger, 0, bytes.data(), bytes.size(), true);
        send_datagram(stranger, 0, junk, sizeof junk, true);
    }
    flush_transport(stranger);
    // 200 rounds of two datagrams make 400, sent reliably because the count needs every one to
    // arrive.
    ASSERT_TRUE(net.turns_until([&] { return host.packets_dropped >= 400; }));
    EXPECT_EQ(host.machines, 1);
    EXPECT_EQ(host.phase, Session::Phase::lobby);
    // Not owned by `net`, so it is closed by hand.
    close_transport(stranger);
}

}  // namespace
