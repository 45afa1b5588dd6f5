#include "sound/sound.h"

#include "platform/audio.h"
#include <cstddef>

Sound start_sound(bool muted)
{
    Sound sound;
    sound.muted = muted;
    sound.available = start_audio();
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
    play_tick(sound);
}

namespace {

void play(const Sound& sound, int effect, float left, float right)
{
    if (sound.available && !sound.muted) {
        play_sound(effect, left, right);
    }
}

}  // namespace

void play_crash(Sound& sound, int slot, int x, int width)
{
    StereoGains gains = crash_gains(x, width);
    play(sound, sound.crash[static_cast<std::size_t>(slot) % crash_versions], gains.left, gains.right);
}

void play_game_end(Sound& sound)
{
    play(sound, sound.game_end, 0.7071f, 0.7071f);
}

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
    for (int i = 0; i < player_slots; ++i) {
        if (crashed[i]) {
            play_crash(sound, i, players[i].x, settings.width);
        }
    }
    if (game_over) {
        play_game_end(sound);
    }
}

void stop_sound(Sound& sound)
{
    if (sound.available) {
        stop_audio();
    }
}

void cut_sounds(Sound& sound)
{
    if (sound.available) {
        stop_sounds();
    }
}
