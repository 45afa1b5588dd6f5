/*
 * Checks the synthesised sound effects and the mixer that plays them by measuring rendered
 * samples, with no audio device involved. Effects come from make_effects, pass through a fresh
 * mixer with left and right gains, and come back as interleaved stereo for the peak, loudness and
 * pitch helpers to measure. The tests compare levels and ratios rather than stored waveforms.
 * Started voices point straight at the effects' sample data, so each test keeps its SoundEffects
 * alive while mixing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "sound/effects.h"

namespace {

float peak(const std::vector<float>& s)
{
    float p = 0.0f;
    for (float v : s) {
        // A NaN never wins this comparison and is passed over, so the peak alone cannot show that
        // a sound is finite.
        p = std::max(p, std::fabs(v));
    }
    return p;
}

// With interleaved stereo, stride 2 measures one channel and stride 1 measures both together. n
// counts the values read, not floats spanned, and must be above zero because the sum is divided by
// it.
double rms(const float* s, std::size_t n, std::size_t stride = 1)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += double(s[i * stride]) * s[i * stride];
    }
    return std::sqrt(sum / double(n));
}

// Sign changes per sample over [from, to): a rough measure of pitch.
double crossing_rate(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // Zero counts as positive, so -1, 0, 1 gives one crossing, not two.
        crossings += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
    }
    // Dividing by the window's length lets windows of different sizes be compared; a steady tone
    // of f Hz gives about 2f / audio_rate.
    return double(crossings) / double(to - from);
}

// Everything `starts` sounds make through a fresh mixer, rendered in
// device-sized buffers as the callback would.
std::vector<float> mix(const std::vector<std::pair<const std::vector<float>*, StereoGains>>& starts)
{
    AudioMixer mixer = make_mixer(audio_rate);
    std::size_t longest = 0;
    for (auto& [samples, gains] : starts) {
        mixer_start(mixer, samples->data(), samples->size(), gains.left, gains.right);
        longest = std::max(longest, samples->size());
    }
    std::vector<float> out;
    std::vector<float> buffer(2 * 512);
    // Lengths are in frames but out holds two floats per frame. Whole buffers are rendered, so a
    // longest sound of 1000 frames gives 1024 frames, or 2048 floats, and callers must expect a
    // tail past the sound's end.
    while (out.size() < 2 * longest) {
        mixer_render(mixer, buffer.data(), 512);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    EXPECT_TRUE(mixer_idle(mixer));
    return out;
}

struct EffectCase {
    std::string name;
    // A reference, so the effects must outlive the table of cases.
    const std::vector<float>& samples;
    float low_peak;
    float high_peak;
};

TEST(SoundEffects, ShortAtTheirLevelAndWithoutClicks)
{
    const SoundEffects e = make_effects();
    const EffectCase cases[] = {
        {"crash 1", e.crash[0], 0.45f, 0.5f},
        {"crash 4", e.crash[3], 0.45f, 0.5f},
        {"game end", e.game_end, 0.35f, 0.4f},
        {"new game", e.new_game, 0.3f, 0.35f},
        {"tick", e.tick, 0.1f, 0.2f},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stop the test here, since front() and back() below need at least one sample.
        ASSERT_FALSE(c.samples.empty());
        EXPECT_LT(c.samples.size(), std::size_t(audio_rate / 2)) << "under half a second";
        EXPECT_GE(peak(c.samples), c.low_peak);
        EXPECT_LE(peak(c.samples), c.high_peak + 1e-6f);
        // Starting and ending at silence: no click at either end.
        EXPECT_LT(std::fabs(c.samples.front()), 0.01f);
        EXPECT_LT(std::fabs(c.samples.back()), 0.01f);
        for (float v : c.samples) {
            ASSERT_TRUE(std::isfinite(v));
        }
    }
    // The same samples every time: nothing depends on the game's random numbers.
    EXPECT_EQ(make_effects().crash, e.crash);
    EXPECT_NE(e.crash[0], e.crash[1]);
}

TEST(SoundEffects, CrashFallsAndGameEndRises)
{
    const SoundEffects e = make_effects();
    const std::size_t tenth = audio_rate / 10;
    for (const std::vector<float>& crash : e.crash) {
        // Compares the first and last tenth of a second. The subtraction is unsigned, so a crash
        // has to last at least that long.
        EXPECT_GT(crossing_rate(crash, 0, tenth), 2 * crossing_rate(crash, crash.size() - tenth, crash.size()));
    }
    const std::size_t note = std::size_t(audio_rate * 0.09);
    // Sets the fourth 0.09 second stretch against the first, so the sound must last at least 0.36
    // seconds.
    EXPECT_GT(crossing_rate(e.game_end, 3 * note, 4 * note), 1.5 * crossing_rate(e.game_end, 0, note));
}

TEST(SoundEffects, CrashIsPlacedByItsColumn)
{
    const StereoGains left = crash_gains(0, 320);
    const StereoGains middle = crash_gains(160, 320);
    const StereoGains right = crash_gains(319, 320);
    EXPECT_GT(left.left, 4 * left.right);
    EXPECT_GT(left.right, 0.0f) << "the far speaker keeps a little";
    EXPECT_GT(right.right, 4 * right.left);
    EXPECT_NEAR(middle.left, middle.right, 0.01f);
    for (StereoGains g : {left, middle, right}) {
        // Squared gains adding up to 1 keep the power equal wherever the crash is; in the middle
        // each side is about 0.7071.
        EXPECT_NEAR(g.left * g.left + g.right * g.right, 1.0f, 1e-4f);
    }
    // Outside the map (never expected) still gives a place on the edge.
    EXPECT_FLOAT_EQ(crash_gains(-5, 320).left, left.left);

    const SoundEffects e = make_effects();
    std::vector<float> out = mix({{&e.crash[0], left}});
    const std::size_t frames = out.size() / 2;
    // Left samples sit at even indexes and right ones at odd, hence the offset of one and the
    // stride of 2.
    EXPECT_GT(rms(out.data(), frames, 2), 4 * rms(out.data() + 1, frames, 2));
}

TEST(SoundMixer, OneSoundPassesUnchanged)
{
    const SoundEffects e = make_effects();
    const StereoGains g = crash_gains(100, 320);
    const std::vector<float>& crash = e.crash[2];
    std::vector<float> out = mix({{&crash, g}});
    for (std::size_t i = 0; i < crash.size(); ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], crash[i] * g.left) << "at " << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], crash[i] * g.right) << "at " << i;
    }
}

// Four crashes in one frame (one per player, each its own version), all in the middle or spread over the map, with
// the end of the game on top: never above the ceiling, and louder than one
// crash but far from four times as loud.
TEST(SoundMixer, FourCrashesAtOnceNeitherClipNorDeafen)
{
    const SoundEffects e = make_effects();
    const StereoGains middle = crash_gains(160, 320);
    const std::vector<std::vector<std::pair<const std::vector<float>*, StereoGains>>> cases = {
        {{&e.crash[0], middle}, {&e.crash[1], middle}, {&e.crash[2], middle}, {&e.crash[3], middle}},
        {{&e.crash[0], crash_gains(0, 320)},
         {&e.crash[1], crash_gains(100, 320)},
         {&e.crash[2], crash_gains(200, 320)},
         {&e.crash[3], crash_gains(319, 320)},
         {&e.game_end, StereoGains{0.7071f, 0.7071f}}},
    };
    std::vector<float> one = mix({{&e.crash[0], middle}});
    const std::size_t loud = audio_rate / 10;  // the burst's loud first tenth of a second
    // Twice loud because both channels are measured together; the same span is used for the mixes
    // below, so the ratios are fair.
    const double one_rms = rms(one.data(), 2 * loud);
    for (const auto& starts : cases) {
        SCOPED_TRACE(starts.size());
        std::vector<float> out = mix(starts);
        EXPECT_LE(peak(out), mixer_ceiling + 1e-6f);
        const double many_rms = rms(out.data(), 2 * loud);
        EXPECT_GT(many_rms, one_rms);
        EXPECT_LT(many_rms, 2.0 * one_rms) << "four crashes would be 4x as loud unlimited";
    }
}

TEST(SoundMixer, SeventeenthSoundTakesTheVoiceNearestItsEnd)
{
    const SoundEffects e = make_effects();
    AudioMixer mixer = make_mixer(audio_rate);
    std::vector<float> buffer(2 * 512);
    const std::vector<float>& crash = e.crash[0];
    mixer_start(mixer, crash.data(), crash.size(), 1.0f, 1.0f);
    mixer_render(mixer, buffer.data(), 512);  // the first sound is 512 samples in
    // Fills the remaining voices from position 0, leaving the first sound as the only one with 512
    // fewer samples to go.
    for (int i = 1; i < mixer_voices; ++i) {
        mixer_start(mixer, crash.data(), crash.size(), 1.0f, 1.0f);
    }
    mixer_start(mixer, e.tick.data(), e.tick.size(), 1.0f, 1.0f);
    int ticks = 0, crashes = 0;
    for (const MixerVoice& v : mixer.voices) {
        ticks += v.samples == e.tick.data();
        // Requiring position 0 leaves out the first sound, so the count reaches mixer_voices - 1
        // only if no newer crash was displaced.
        crashes += v.samples == crash.data() && v.position == 0;
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(crashes, mixer_voices - 1) << "the one further along was replaced";
    mixer_stop_all(mixer);
    EXPECT_TRUE(mixer_idle(mixer));
    // The buffer still holds the crash from the first render, so silence here shows that an idle
    // mixer writes zeros rather than leaving it untouched.
    mixer_render(mixer, buffer.data(), 512);
    EXPECT_EQ(peak(buffer), 0.0f);
}

}  // namespace
