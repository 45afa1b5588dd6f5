#include "net/rollback.h"

#include <algorithm>
#include <cmath>

#include "replay/checksum.h"

namespace {

std::uint32_t frame_of(const GameState& state)
{
    return static_cast<std::uint32_t>(state.run_frames);
}

bool at_game_end(const GameState& state)
{
    return state.settings.new_game == 1;
}

std::size_t slot_of(std::uint32_t frame)
{
    return frame % control_window;
}

// The controls frame `frame` is closed with: each machine's own where
// known, else its latest (the prediction).
ControlKeys merged_controls(const Rollback& rb, std::uint32_t frame)
{
    ControlKeys keys = 0;
    for (int m = 0; m < rb.machines; ++m) {
        const ControlKeys own =
            frame < rb.received[m] ? rb.controls[slot_of(frame)][m] : rb.last_received[m];
        keys |= own & rb.seat_controls[m];
    }
    return keys;
}

// The frame before which every machine's controls are known.
std::uint32_t all_received(const Rollback& rb)
{
    std::uint32_t lowest = rb.received[0];
    for (int m = 1; m < rb.machines; ++m) {
        lowest = std::min(lowest, rb.received[m]);
    }
    return lowest;
}

void note_checksum(Rollback& rb)
{
    const std::uint32_t frame = frame_of(rb.confirmed);
    if (frame % checksum_period != 0) {
        return;
    }
    FrameChecksum& sum = rb.checksums[(frame / checksum_period) % kept_checksums];
    sum.frame = frame;
    sum.map = map_checksum(rb.confirmed.map);
    sum.players = players_checksum(rb.confirmed.players, rb.confirmed.settings);
    rb.checksum_to_send = frame;
}

// Plays the moving half of the confirmed game's next frame, recording a
// game's end.
void advance_confirmed_frame(Rollback& rb)
{
    const FrameReport report = advance_frame(rb.confirmed);
    if (report.game_over && rb.recorder != nullptr) {
        record_game_over(*rb.recorder, rb.confirmed.map, rb.confirmed.players, rb.confirmed.settings);
    }
    note_checksum(rb);
}

// Closes the confirmed game's frame with `keys` and plays the next one.
void step_confirmed(Rollback& rb, ControlKeys keys)
{
    apply_frame_controls(rb.confirmed, keys);
    if (rb.recorder != nullptr) {
        record_frame(*rb.recorder, keys, rb.confirmed.players, rb.confirmed.settings);
    }
    advance_confirmed_frame(rb);
}

// Steps the confirmed game over every frame whose controls are all known,
// up to a game's end. Returns true when it stepped.
bool advance_confirmed(Rollback& rb)
{
    bool stepped = false;
    const std::uint32_t known = all_received(rb);
    while (!at_game_end(rb.confirmed) && frame_of(rb.confirmed) < known) {
        step_confirmed(rb, merged_controls(rb, frame_of(rb.confirmed)));
        stepped = true;
    }
    return stepped;
}

// The shown game again from the confirmed one (which has stepped the
// frames now known), up to the frame this machine gives controls for next
// or a game's end on the way.
void restep_shown(Rollback& rb)
{
    rb.shown = rb.confirmed;
    while (!at_game_end(rb.shown) && frame_of(rb.shown) < rb.received[rb.local]) {
        const std::uint32_t frame = frame_of(rb.shown);
        rb.used[slot_of(frame)] = merged_controls(rb, frame);
        play_frame(rb.shown, rb.used[slot_of(frame)]);
    }
}

// The players out of the shown game.
std::array<bool, player_slots> players_out(const GameState& state)
{
    std::array<bool, player_slots> out{};
    for (int i = 0; i < state.settings.player_count && i < player_slots; ++i) {
        out[i] = state.players[i].place != 0;
    }
    return out;
}

// Crashes new and undone between two pictures of the same game. A player
// out in both is no news, even where a correction moved its crash: its
// sound has played, and its mark is where the map now shows it.
void compare_crashes(const std::array<bool, player_slots>& before, const GameState& after, RollbackReport& report)
{
    const std::array<bool, player_slots> now = players_out(after);
    for (int i = 0; i < player_slots; ++i) {
        report.crashed[i] = now[i] && !before[i];
        report.crash_undone[i] = before[i] && !now[i];
    }
}

// Reports the confirmed game's end once.
void note_game_over(Rollback& rb, RollbackReport& report)
{
    if (at_game_end(rb.confirmed) && !rb.game_over_reported) {
        rb.game_over_reported = true;
        report.game_over = true;
    }
}

// Starts the next game when it is wanted and the confirmed game stands at
// its end: the end's frame is closed with no controls, on every machine,
// and whatever any machine sent for later frames of the ended game is
// dropped.
void start_next_game_if_due(Rollback& rb, RollbackReport& report)
{
    if (!rb.next_game_wanted || !at_game_end(rb.confirmed)) {
        return;
    }
    note_game_over(rb, report);
    rb.previous_game_end = frame_of(rb.confirmed);
    step_confirmed(rb, 0);
    rb.shown = rb.confirmed;
    ++rb.game;
    rb.game_first_frame = frame_of(rb.confirmed);
    for (int m = 0; m < rb.machines; ++m) {
        rb.received[m] = rb.game_first_frame;
        rb.last_received[m] = 0;
    }
    rb.next_game_wanted = false;
    rb.game_over_reported = false;
    report.new_game_started = true;
}

}  // namespace

void start_rollback(Rollback& rb, const GameSettings& settings, std::uint32_t seed, int machines, int local,
                    const std::array<ControlKeys, max_machines>& seat_controls, Recorder* recorder)
{
    rb.machines = std::clamp(machines, 1, max_machines);
    rb.local = std::clamp(local, 0, rb.machines - 1);
    rb.seat_controls = {};
    ControlKeys taken = 0;
    for (int m = 0; m < rb.machines; ++m) {
        // Directions only, and no seat for two machines.
        rb.seat_controls[m] = seat_controls[m] & ~esc_control & ~taken;
        taken |= rb.seat_controls[m];
    }
    rb.game = 0;
    rb.confirmed = GameState{};
    rb.confirmed.settings.player_count = settings.player_count;
    rb.confirmed.settings.obstacle_density = settings.obstacle_density;
    rb.confirmed.settings.obstacle_size = settings.obstacle_size;
    start_run(rb.confirmed, seed);
    rb.recorder = recorder;
    rb.checksums = {};
    rb.checksum_to_send = 0;
    advance_confirmed_frame(rb);
    rb.shown = rb.confirmed;
    rb.game_first_frame = frame_of(rb.confirmed);
    rb.previous_game_end = 0;
    rb.received.fill(rb.game_first_frame);
    rb.last_received = {};
    rb.controls = {};
    rb.used = {};
    rb.next_game_wanted = false;
    rb.game_over_reported = false;
    rb.rollbacks = 0;
    rb.frames_restepped = 0;
}

std::uint32_t shown_frame(const Rollback& rb)
{
    return frame_of(rb.shown);
}

std::uint32_t confirmed_frame(const Rollback& rb)
{
    return frame_of(rb.confirmed);
}

bool stalled(const Rollback& rb)
{
    // Playing the shown frame predicts machine m from received[m] to it.
    const std::uint32_t playing = rb.received[rb.local];
    for (int m = 0; m < rb.machines; ++m) {
        if (m != rb.local && rb.received[m] + max_prediction < playing + 1) {
            return true;
        }
    }
    return false;
}

bool can_play(const Rollback& rb)
{
    return !stalled(rb) && !at_game_end(rb.shown) && frame_of(rb.shown) == rb.received[rb.local];
}

RollbackReport add_local_controls(Rollback& rb, ControlKeys controls)
{
    RollbackReport report;
    if (!can_play(rb)) {
        return report;
    }
    const std::uint32_t frame = frame_of(rb.shown);
    rb.controls[slot_of(frame)][rb.local] = controls & rb.seat_controls[rb.local];
    ++rb.received[rb.local];
    const std::array<bool, player_slots> before = players_out(rb.shown);
    rb.used[slot_of(frame)] = merged_controls(rb, frame);
    play_frame(rb.shown, rb.used[slot_of(frame)]);
    compare_crashes(before, rb.shown, report);
    // Alone, or with every other machine ahead, this frame is confirmed now.
    advance_confirmed(rb);
    note_game_over(rb, report);
    start_next_game_if_due(rb, report);
    return report;
}

RollbackReport add_remote_controls(Rollback& rb, int machine, std::uint32_t game, std::uint32_t first_frame,
                                   std::span<const ControlKeys> controls)
{
    RollbackReport report;
    if (machine < 0 || machine >= rb.machines || machine == rb.local || game != rb.game) {
        return report;
    }
    const std::uint32_t old_confirmed = frame_of(rb.confirmed);
    bool any = false;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const std::uint64_t frame = std::uint64_t{first_frame} + i;
        // Only the next unknown frame of this machine, within the window.
        if (frame != rb.received[machine] || frame < rb.game_first_frame ||
            frame >= std::uint64_t{old_confirmed} + control_window) {
            continue;
        }
        const ControlKeys keys = controls[i] & rb.seat_controls[machine];
        rb.controls[slot_of(static_cast<std::uint32_t>(frame))][machine] = keys;
        rb.last_received[machine] = keys;
        ++rb.received[machine];
        any = true;
    }
    if (!any) {
        return report;
    }

    advance_confirmed(rb);
    // The shown game is right while every frame it closed was closed with
    // the controls now known for it (or predicted as they are now).
    const std::uint32_t shown = frame_of(rb.shown);
    std::uint32_t wrong_from = shown;
    for (std::uint32_t f = old_confirmed; f < shown; ++f) {
        if (rb.used[slot_of(f)] != merged_controls(rb, f)) {
            wrong_from = f;
            break;
        }
    }
    if (wrong_from < shown || frame_of(rb.confirmed) > shown) {
        const std::array<bool, player_slots> before = players_out(rb.shown);
        restep_shown(rb);
        report.frames_restepped = shown - std::min(wrong_from, shown);
        ++rb.rollbacks;
        rb.frames_restepped += report.frames_restepped;
        compare_crashes(before, rb.shown, report);
    }
    note_game_over(rb, report);
    start_next_game_if_due(rb, report);
    return report;
}

RollbackReport request_next_game(Rollback& rb, std::uint32_t game)
{
    RollbackReport report;
    if (game != rb.game) {
        return report;
    }
    rb.next_game_wanted = true;
    start_next_game_if_due(rb, report);
    return report;
}

ControlsToSend controls_to_send(const Rollback& rb, int machine, std::uint32_t ack_game, std::uint32_t ack_frame,
                                std::array<ControlKeys, control_window>& out)
{
    ControlsToSend send;
    if (machine < 0 || machine >= rb.machines) {
        send.first_frame = rb.game_first_frame;
        send.game = rb.game;
        return send;
    }
    std::uint32_t end = rb.received[machine];
    if (rb.game > 0 && ack_game == rb.game - 1 && ack_frame < rb.previous_game_end) {
        send.game = ack_game;
        send.first_frame = ack_frame;
        end = rb.previous_game_end;
    } else {
        send.game = rb.game;
        send.first_frame = ack_game == rb.game ? ack_frame : 0;
        send.first_frame = std::max(send.first_frame, rb.game_first_frame);
    }
    // The ring holds each machine's controls of the control_window frames
    // before the next it gave: a machine's column is written only in the
    // order of its frames.
    const std::uint32_t kept_from = rb.received[machine] > control_window ? rb.received[machine] - control_window : 1;
    send.first_frame = std::max(send.first_frame, kept_from);
    std::size_t n = 0;
    for (std::uint32_t f = send.first_frame; f < end && n < control_window; ++f) {
        out[n++] = rb.controls[slot_of(f)][machine];
    }
    send.controls = {out.data(), n};
    return send;
}

int frames_ahead(const Rollback& rb, int machine, double one_way_frames)
{
    if (machine < 0 || machine >= rb.machines || machine == rb.local) {
        return 0;
    }
    const double remote_now = static_cast<double>(rb.received[machine]) + one_way_frames;
    return static_cast<int>(std::lround(static_cast<double>(rb.received[rb.local]) - remote_now));
}

bool confirmed_checksum(const Rollback& rb, std::uint32_t frame, FrameChecksum& out)
{
    const FrameChecksum& sum = rb.checksums[(frame / checksum_period) % kept_checksums];
    if (frame == 0 || sum.frame != frame) {
        return false;
    }
    out = sum;
    return true;
}

bool take_checksum(Rollback& rb, FrameChecksum& out)
{
    if (rb.checksum_to_send == 0) {
        return false;
    }
    const bool kept = confirmed_checksum(rb, rb.checksum_to_send, out);
    rb.checksum_to_send = 0;
    return kept;
}
