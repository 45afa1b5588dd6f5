#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/packets.h"
#include "net/rollback.h"
#include "platform/net_transport.h"
#include "play/game_settings.h"

struct Recorder;

// An online game as one machine takes part in it: who is in, the lobby, the
// run's rollback record, and what goes over the network. The machines form
// a star: the host (machine 0) talks to each joining machine, and passes
// on to each the controls of the others. Every machine sends the host its
// own players' controls; the host sends each machine everyone else's, each
// from what that machine has acknowledged, so that a lost packet costs
// nothing. Machines are numbered as the host welcomed them; seats go to
// the machines in that order, the host's first.
//
// The session never waits: the lobby and play screens call poll_session
// at the start of their turn and send_session at its end.

// The UDP port a game is hosted on unless --port says otherwise.
constexpr std::uint16_t default_port = 4747;
// A machine that sends nothing for this long is dropped (or, the host, is
// taken to have left).
constexpr std::uint32_t silence_limit_ms = 3000;
// Frames a second, as the game plays them: for turning round trips into
// frames.
constexpr int session_frames_per_second = 30;

// One machine of the game, as this machine knows it.
struct SessionMachine {
    // In the game: welcomed and neither left nor dropped.
    bool present = false;
    // The host's transport peer for it (on the host), or -1.
    int peer = -1;
    // The players that play on it, 1 to 4.
    int players = 1;
    // Its round trip to the host, in milliseconds (0 for the host).
    std::uint32_t round_trip_ms = 0;
    // On the host: what it has said it holds of each machine's controls:
    // every control of machine m before ack_frames[m] in game ack_game.
    std::uint32_t ack_game = 0;
    std::array<std::uint32_t, max_machines> ack_frames{};
    // On the host, in a run: it left or fell silent, and the host gives
    // its players no keys from then on, for every machine alike.
    bool dropped = false;
};

// What a call of poll_session brought, for the screens.
struct SessionNews {
    // The lobby changed: a machine came, went or was renumbered.
    bool lobby_changed = false;
    // The host started the run (the rollback record is ready).
    bool run_started = false;
    // The session has ended (see Session::end_line).
    bool ended = false;
    // What the remote controls did to the shown game.
    RollbackReport report;
    // A line to show for a while (a machine dropped), or empty.
    std::string note;
};

struct Session {
    enum class Role : std::uint8_t { host, join };
    enum class Phase : std::uint8_t {
        // Joining: waiting for the host's welcome.
        connecting,
        // Welcomed (or hosting): machines come and go until the host starts.
        lobby,
        // The run is on.
        playing,
        // Over: end_line says why.
        ended,
    };
    Role role = Role::host;
    Phase phase = Phase::connecting;
    // Leaving: the connections close once what was sent has arrived.
    bool leaving = false;
    NetTransport transport;
    // This game's version: a machine of another is refused.
    std::string version;
    // Where this machine joins, for messages: "HOST:PORT".
    std::string address;
    // This machine's index, and the machines in the game (in the lobby: so
    // far; in a run: the run's, present or not).
    int local = 0;
    int machines = 1;
    std::array<SessionMachine, max_machines> machine{};
    // The run, once started: the host's start packet (seed, answers,
    // seats) and the rollback record.
    Packet start;
    std::unique_ptr<Rollback> rollback;
    // Where the run is recorded, set before the run starts; may be null.
    Recorder* recorder = nullptr;
    // On the host: transport peers refused and not yet disconnected.
    std::vector<int> refused_peers;
    // Checksums received and not yet compared: from which machine, which.
    std::vector<std::pair<int, FrameChecksum>> remote_sums;
    // Why the session ended, one line for the screen and the console;
    // and whether that was a mismatch (every machine's run is saved).
    std::string end_line;
    bool mismatch = false;
    // Counts, for the benchmark and the tests.
    std::uint64_t bytes_sent = 0;
    std::uint64_t bytes_received = 0;
    std::uint64_t packets_dropped = 0;
    std::uint64_t checksums_compared = 0;
    std::uint64_t turns_held = 0;
    std::uint64_t turns_stalled = 0;
    // The turn count when the lobby was last sent (the host sends it each
    // second, for the round trips).
    std::uint64_t turns = 0;
    std::uint64_t lobby_sent_turn = 0;
};

// Opens a game on UDP `port` of `address` ("" for every address) for
// `players` players here. False, with one line in `error`, when the port
// cannot be had. Called by the app for --host and the start screen's "host
// a game".
bool host_session(Session& session, const std::string& version, const std::string& address, std::uint16_t port,
                  int players, std::string& error);

// Starts joining the game at `address`:`port` with `players` players
// here; the welcome comes in later polls. False, with one line in `error`,
// when the address is not known. Called by the app for --join and the
// start screen's "join a game".
bool join_session(Session& session, const std::string& version, const std::string& address, std::uint16_t port,
                  int players, std::string& error);

// Takes everything the network brought: machines coming and going, the
// welcome and refusals, the start, controls (played into the rollback
// record, which may correct the shown game), checksums (compared), next
// games and the end. Called once a turn, first, by the lobby and play
// screens.
SessionNews poll_session(Session& session);

// The host starts the run with its `answers` (players as the lobby's
// machines add up, obstacles) and `seed`: the seats, the start packet to
// every machine, and the rollback record. False while the lobby has other
// players than `answers.player_count`. Called by the lobby screen on the
// host's Enter.
bool start_session_run(Session& session, const GameSettings& answers, std::uint32_t seed);

// Whether this machine plays a frame this turn: the run is on, the shown
// game may go on, and this machine is not ahead of another. Counts the
// turns held back and stalled. Called by the play screen once a turn.
bool session_may_play(Session& session);

// Plays this machine's controls for the shown frame (see
// add_local_controls). The host also gives the dropped machines' players
// no keys for it. Called by the play screen when session_may_play.
RollbackReport play_session_frame(Session& session, ControlKeys controls);

// Someone here pressed Space or Enter on a result screen: the next game,
// for every machine. Called by the play screen.
RollbackReport ask_next_game(Session& session);

// Sends what is due: controls to every machine from what it has
// acknowledged, the newest confirmed checksum, the lobby each second (on
// the host). Called once a turn, last, by the lobby and play screens.
void send_session(Session& session);

// This machine leaves: the others are told, after whatever is still on
// its way to them (the last controls, checksums, the end); each connection
// is closed once that has arrived, in later polls, and then the transport.
// Called when the lobby or the play screen is left; harmless twice.
void leave_session(Session& session);

// True once the session's transport is closed: it has left and every
// connection has ended (or it never opened).
bool session_closed(const Session& session);

// Closes the transport now, whatever is still on its way. Called by the
// program as it ends, when a session has not closed by itself in time.
void close_session(Session& session);

// The seats of machine m in the run (a bit per seat).
unsigned session_seats(const Session& session, int machine);
