/*
 * Hands the generated effects to the platform's audio once, then plays them by the numbers it gave
 * back. Each effect passes through the first `play`, which drops it when audio is unavailable or
 * muted, so callers need no check of their own. start_sound comes first, since it fills in those
 * numbers.
 */
#include "sound/sound.h"

#include "platform/audio.h"
#include <cstddef>

Sound start_sound(bool muted)
{
    Sound sound;
    sound.muted = muted;
    sound.available = start_audio();
    // Without audio the effects are not made and their numbers stay -1; `play` keeps those from
    // the platform.
    if (sound.available) {
        SoundEffects effects = make_effects();
        for (int v = 0; v < crash_versions; ++v) {
            sound.crash[v] = add_sound(effects.crash[v].data(), effects.crash[v].size());
        }
        sound.game_end = add_sound(effects.game_end.data(), effects.game_end.size());
        sound.new_game = add_sound(effects.new_game.data(), effects.new_game.size());
        sound.tick = add_sound(effects.tick.data(), effects.tick.size());
    }
    return sound;
}

bool sound_muted(const Sound& sound)
{
    return sound.muted;
}

void set_sound_muted(Sound& sound, bool muted)
{
    sound.muted = muted;
    if (muted && sound.available) {
        stop_sounds();
    }
}

void toggle_sound(Sound& sound)
{
    set_sound_muted(sound, !sound.muted);
    // The tick follows the switch, so `play` drops it when sound has just gone off.
    play_tick(sound);
}

namespace {

void play(const Sound& sound, const SoundStart* starts, std::size_t count)
{
    if (sound.available && !sound.muted && count > 0) {
        play_sounds(starts, count);
    }
}

void play(const Sound& sound, int effect, float left, float right)
{
    const SoundStart start{effect, left, right};
    play(sound, &start, 1);
}

SoundStart crash_start(const Sound& sound, int slot, int x, int width)
{
    // Column 0 of a wide map gives about 0.99 left and 0.16 right.
    StereoGains gains = crash_gains(x, width);
    return {sound.crash[static_cast<std::size_t>(slot) % crash_versions], gains.left, gains.right};
}

SoundStart game_end_start(const Sound& sound)
{
    // Equal gains for the middle: 0.7071 squared, twice, is about 1, the power a placed crash has.
    return {sound.game_end, 0.7071f, 0.7071f};
}

}  // namespace

void play_new_game(Sound& sound)
{
    play(sound, sound.new_game, 0.7071f, 0.7071f);
}

void play_tick(Sound& sound)
{
    play(sound, sound.tick, 0.7071f, 0.7071f);
}

void play_frame_sounds(Sound& sound, const std::array<bool, player_slots>& crashed, bool game_over,
                       const Players& players, const GameSettings& settings)
{
    // Started together, so that a crash that ends the game is one sound.
    std::array<SoundStart, player_slots + 1> starts;
    // Entries from `count` on are never read; with no crash and no end it stays 0 and nothing is
    // started.
    std::size_t count = 0;
    for (int i = 0; i < player_slots; ++i) {
        if (crashed[i]) {
            starts[count++] = crash_start(sound, i, players[i].x, settings.width);
        }
    }
    if (game_over) {
        starts[count++] = game_end_start(sound);
    }
    play(sound, starts.data(), count);
}

void stop_sound(Sound& sound)
{
    if (sound.available) {
        stop_audio();
    }
}

void cut_sounds(Sound& sound)
{
    // `muted` is left alone, so later effects are still heard.
    if (sound.available) {
        stop_sounds();
    }
}
