#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "play/controls.h"
#include "play/frame_step.h"
#include "play/game_state.h"
#include "replay/recorder.h"

// Online play on one machine's side: the game as this machine shows it,
// which plays its own players' controls at once and predicts the other
// machines' players, and the game as every machine will agree on it, which
// steps only once every machine's controls for a frame are known.
//
// Frames are numbered as the run counts them (GameState::run_frames): the
// run's first shown frame is 1. The controls "of frame f" are those read
// after frame f was shown; they close frame f and steer frame f + 1.
//
// Each machine owns the direction controls of its seats; Esc is never part
// of online controls (leaving is a message of its own). A remote machine's
// missing controls are predicted as the last ones received from it, which
// for this game means "its players keep going the way they go".
//
// When a game ends, the frame that ends it is closed with no controls from
// anyone, once some machine starts the next game: its result screen
// stays up meanwhile, and the next game's controls carry the next game's
// number, so that controls sent from a timeline that was later corrected
// (in which the game went on) are never taken for the next game's.

constexpr int max_machines = 4;
// How many frames a remote machine's controls may be missing from the
// frames this machine has played: the local game stops (stalls) rather than
// predict a ninth. Also the longest rollback.
constexpr std::uint32_t max_prediction = 8;
// Frames of controls kept, from the oldest unconfirmed one on: the
// unconfirmed frames and what a machine ahead of this one has sent.
constexpr std::uint32_t control_window = 32;

// What one call did to the shown game, for sound and the screens.
struct RollbackReport {
    // Slots whose crash is new in the shown game: in a frame played now or
    // re-stepped now, and not reported before for that frame. Its mark is
    // on the shown map.
    std::array<bool, player_slots> crashed{};
    // Slots whose crash, reported by an earlier call, a correction undid:
    // their mark is gone from the map and their sound may be cut short.
    std::array<bool, player_slots> crash_undone{};
    // The confirmed game reached a game's end: the result screen may show
    // (every machine reaches the same one).
    bool game_over = false;
    // The next game started in this call.
    bool new_game_started = false;
    // How far back a remote control differed from its prediction: the
    // frames from the first wrong one to the shown frame, all stepped again
    // (0 when none differed).
    std::uint32_t frames_restepped = 0;
};

// One confirmed frame's checksums, taken every checksum_period frames.
struct FrameChecksum {
    std::uint32_t frame = 0;
    std::uint32_t map = 0;
    std::uint32_t players = 0;
    bool operator==(const FrameChecksum&) const = default;
};
constexpr std::uint32_t checksum_period = 30;
constexpr int kept_checksums = 8;

// The rollback record of one machine in an online run. About 160 KB (two
// game states): keep it on the heap. Made by start_rollback; changed only
// by the operations below.
struct Rollback {
    int machines = 1;
    // This machine's index among them.
    int local = 0;
    // The control bits each machine may set: its seats' directions.
    std::array<ControlKeys, max_machines> seat_controls{};
    // Games started in this run before the current one.
    std::uint32_t game = 0;
    // The first frame of the current game: controls of earlier frames are
    // no longer wanted here. The frame that ended the game before it (0
    // for the first game): other machines may still want this one's
    // controls of the frames before it.
    std::uint32_t game_first_frame = 1;
    std::uint32_t previous_game_end = 0;

    // The game at the first frame whose controls are not all known: every
    // machine computes the same one. Once it stands at a game's end it
    // stays there until the next game starts.
    GameState confirmed;
    // The game as shown here: the confirmed one stepped on with the known
    // controls and the predictions, up to the frame whose controls this
    // machine has not given yet, or to a game's end on the way.
    GameState shown;

    // Machine m's controls are known for every frame before received[m];
    // received[local] is the frame this machine gives controls for next.
    std::array<std::uint32_t, max_machines> received{};
    // The latest controls received from each machine: its prediction.
    std::array<ControlKeys, max_machines> last_received{};
    // Each machine's controls by frame, at frame % control_window, for the
    // frames from confirmed's on.
    std::array<std::array<ControlKeys, max_machines>, control_window> controls{};
    // For the frames between confirmed and shown: the controls each was
    // closed with in the shown game. A crash is reported when a player is
    // out of the shown game that was not before the call, undone when the
    // reverse: the shown game's players are the record of what was told.
    std::array<ControlKeys, control_window> used{};

    // A machine asked for the next game before this one's confirmed game
    // reached the end.
    bool next_game_wanted = false;
    // The confirmed game's end has been reported.
    bool game_over_reported = false;

    // The checksums of the latest confirmed frames that are multiples of
    // checksum_period, at (frame / checksum_period) % kept_checksums.
    std::array<FrameChecksum, kept_checksums> checksums{};
    // The newest of them not yet taken by take_checksum (frame 0: none).
    std::uint32_t checksum_to_send = 0;

    // Where the confirmed frames are recorded, or null.
    Recorder* recorder = nullptr;

    // Since the run started: rollbacks made and frames they stepped again.
    std::uint64_t rollbacks = 0;
    std::uint64_t frames_restepped = 0;
};

// Starts an online run: `settings` holds the run's answers (player count,
// obstacles; the host's), `seed` draws its maps; `seat_controls[m]` are the
// direction bits of machine m's seats. Both games show the run's first
// frame. Records the confirmed frames in `recorder` when given, whose
// recording the caller has started (start_recording). Called by the session on every machine when
// the host starts the run.
void start_rollback(Rollback& rollback, const GameSettings& settings, std::uint32_t seed, int machines, int local,
                    const std::array<ControlKeys, max_machines>& seat_controls, Recorder* recorder);

// The frame this machine shows: the shown game's frame.
std::uint32_t shown_frame(const Rollback& rollback);

// Every machine's controls are known for the frames before this one.
std::uint32_t confirmed_frame(const Rollback& rollback);

// True while the local game may not go on because some remote machine's
// controls are missing for more than max_prediction of the frames played.
bool stalled(const Rollback& rollback);

// True when the local machine may give its controls for the shown frame
// now: not stalled, and the shown game is not at a game's end (predicted
// or confirmed). The play screen calls it once a turn.
bool can_play(const Rollback& rollback);

// The local machine's controls for the shown frame (only its seats' bits
// are kept): closes the frame and plays the next one at once. Called by
// the play screen once a turn when can_play; the session sends them.
RollbackReport add_local_controls(Rollback& rollback, ControlKeys controls);

// Machine `machine`'s controls for the frames first_frame, first_frame + 1,
// ... of game `game` (the run's game number, from 0), as a packet brings
// them: frames already known, of another game, before the current game or
// too far ahead are ignored, and bits outside the machine's seats are
// dropped. When one differs from the control the shown game predicted,
// the shown game is restored to the confirmed frame and stepped again to
// the frame it stood at, within this call. Called by the session for every
// controls packet.
RollbackReport add_remote_controls(Rollback& rollback, int machine, std::uint32_t game, std::uint32_t first_frame,
                                   std::span<const ControlKeys> controls);

// Some machine (this one or another) asked for the next game, at the end of
// game `game`. Starts it once the confirmed game stands at that end (now or
// in a later call); requests for other games are ignored. Called by the
// play screen on Space or Enter at a result screen, and by the session on a
// next-game message.
RollbackReport request_next_game(Rollback& rollback, std::uint32_t game);

// What to send a machine whose latest acknowledgement of machine
// `machine`'s controls says it has every one of game `ack_game` before frame
// `ack_frame`: the game they belong to, the first frame and the controls
// (into `out`). While that machine still lacks some of the ended game's
// frames (it cannot confirm its end without them), those; else the
// current game's from its acknowledgement on, up to the last this machine
// knows. `machine` is this machine's own, or, on the host, another's that
// the host passes on. Called by the session once a turn for each other
// machine.
struct ControlsToSend {
    std::uint32_t game = 0;
    std::uint32_t first_frame = 1;
    std::span<const ControlKeys> controls;
};
ControlsToSend controls_to_send(const Rollback& rollback, int machine, std::uint32_t ack_game, std::uint32_t ack_frame,
                                std::array<ControlKeys, control_window>& out);

// How many frames this machine runs ahead of machine `machine`, as far as
// it can tell: the frame it gives controls for next, less the frame the
// other gave last reckoned forward by the time its controls take to arrive
// (`one_way_frames`, half the round trip in frames). The session holds this
// machine back a frame while it is 2 or more, so that no machine runs ahead
// of the others and neither predicts the other further than it must.
int frames_ahead(const Rollback& rollback, int machine, double one_way_frames);

// The checksums of confirmed frame `frame` (a multiple of checksum_period),
// when still kept; false when the frame is not confirmed yet or too old.
bool confirmed_checksum(const Rollback& rollback, std::uint32_t frame, FrameChecksum& out);

// The newest confirmed frame's checksums not yet taken, once; false when
// there is none. Called by the session once a turn, to send.
bool take_checksum(Rollback& rollback, FrameChecksum& out);
