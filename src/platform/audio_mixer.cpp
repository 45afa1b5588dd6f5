#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>

AudioMixer make_mixer(int rate)
{
    AudioMixer mixer;
    constexpr double release_seconds = 0.1;
    mixer.release = static_cast<float>(1.0 - std::exp(-1.0 / (release_seconds * rate)));
    return mixer;
}

void mixer_start(AudioMixer& mixer, const float* samples, std::size_t length, float left, float right)
{
    if (samples == nullptr || length == 0) {
        return;
    }
    // A free voice, else the one with the least left to play.
    MixerVoice* chosen = &mixer.voices[0];
    for (MixerVoice& v : mixer.voices) {
        if (v.position >= v.length) {
            chosen = &v;
            break;
        }
        if (v.length - v.position < chosen->length - chosen->position) {
            chosen = &v;
        }
    }
    *chosen = MixerVoice{samples, length, 0, left, right};
    ++mixer.started;
}

void mixer_stop_all(AudioMixer& mixer)
{
    for (MixerVoice& v : mixer.voices) {
        v = MixerVoice{};
    }
}

bool mixer_idle(const AudioMixer& mixer)
{
    return std::all_of(mixer.voices.begin(), mixer.voices.end(),
                       [](const MixerVoice& v) { return v.position >= v.length; });
}

void mixer_render(AudioMixer& mixer, float* out, std::size_t frames)
{
    std::fill(out, out + frames * 2, 0.0f);
    for (MixerVoice& v : mixer.voices) {
        std::size_t n = std::min(frames, v.length - std::min(v.position, v.length));
        const float* s = v.samples + v.position;
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] += s[i] * v.left;
            out[2 * i + 1] += s[i] * v.right;
        }
        v.position += n;
    }
    // The ceiling: a sum that would pass it is turned down at once, in the
    // same sample, so nothing above it ever leaves; the gain then comes back
    // gradually, which keeps the turn-down from being heard as a crackle.
    float gain = mixer.gain;
    for (std::size_t i = 0; i < frames; ++i) {
        gain += (1.0f - gain) * mixer.release;
        float peak = std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1]));
        if (peak * gain > mixer_ceiling) {
            gain = mixer_ceiling / peak;
        }
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
    }
    mixer.gain = gain;
}
