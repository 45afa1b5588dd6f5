/*
 * Steps a run held wholly in GameState. advance_frame moves, draws and scores;
 * apply_frame_controls then sets the steps for the next move. new_game, set when a game ends,
 * carries over to the next advance_frame, which starts the new game.
 */
#include "play/frame_step.h"

#include "play/game_end.h"
#include "play/map_generation.h"
#include "play/movement.h"

void start_run(GameState& state, std::uint32_t seed)
{
    // Seeded before create_map, which draws on this generator.
    seed_map_random(state.settings.map_random, seed);
    create_players(state.players, state.settings);
    clear_map(state.map);
    create_map(state.map, state.settings);
    state.game_frames = 0;
    state.run_frames = 0;
}

FrameReport advance_frame(GameState& state)
{
    FrameReport report;
    // Resetting the settings would put quit back to 0, so a run that is ending starts no new game.
    if (state.settings.new_game == 1 && state.settings.quit != 1) {
        start_new_game(state.map, state.players, state.settings);
        state.game_frames = 0;
        report.new_game_started = true;
    }
    std::array<std::int32_t, player_slots> places_before{};
    for (int i = 0; i < player_slots; ++i) {
        places_before[i] = state.players[i].place;
    }

    move_players(state.map, state.players, state.settings);
    // Compared before check_game_end, which gives the last player in play a place too and would
    // make the winner look crashed.
    for (int i = 0; i < state.settings.player_count && i < player_slots; ++i) {
        report.crashed[i] = places_before[i] == 0 && state.players[i].place != 0;
    }
    draw_players(state.map, state.players, state.settings);
    ++state.game_frames;
    ++state.run_frames;

    report.game_over = check_game_end(state.players, state.settings);
    return report;
}

void apply_frame_controls(GameState& state, ControlKeys controls)
{
    if (state.settings.new_game == 1) {
        draw_result_screen(state.map, state.players, state.settings);
    }
    apply_controls(controls, state.players, state.settings);
}

FrameReport play_frame(GameState& state, ControlKeys controls)
{
    apply_frame_controls(state, controls);
    if (state.settings.quit == 1) {
        return {};
    }
    return advance_frame(state);
}
