#include "sound/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/audio.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double rate = audio_rate;

std::size_t samples_for(double seconds)
{
    return static_cast<std::size_t>(seconds * rate);
}

// A small generator of white noise in -1..1 (xorshift), seeded once.
struct Noise {
    std::uint32_t state = 0x9e3779b9u;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Scales `s` so that its highest sample is `peak`.
void set_peak(std::vector<float>& s, float peak)
{
    float highest = 0.0f;
    for (float v : s) {
        highest = std::max(highest, std::fabs(v));
    }
    if (highest > 0.0f) {
        for (float& v : s) {
            v *= peak / highest;
        }
    }
}

// Shapes the ends: a rise over `attack` seconds and a fall to silence over
// the last `release` seconds, so that no sound starts or stops with a click.
void shape_ends(std::vector<float>& s, double attack, double release)
{
    std::size_t rise = std::min(samples_for(attack), s.size());
    std::size_t fall = std::min(samples_for(release), s.size());
    for (std::size_t i = 0; i < rise; ++i) {
        s[i] *= static_cast<float>(i) / static_cast<float>(rise);
    }
    for (std::size_t i = 0; i < fall; ++i) {
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fall);
    }
}

// Notes one after the other, each a sine with a little of its octave,
// sounding for its own length and dying away within it.
std::vector<float> figure(std::initializer_list<std::pair<double, double>> notes)
{
    std::vector<float> s;
    for (auto [frequency, seconds] : notes) {
        std::size_t n = samples_for(seconds);
        std::vector<float> note(n);
        for (std::size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / rate;
            double tone = std::sin(2 * pi * frequency * t) + 0.3 * std::sin(4 * pi * frequency * t);
            note[i] = static_cast<float>(tone * std::exp(-t / (seconds * 0.6)));
        }
        shape_ends(note, 0.004, 0.01);
        s.insert(s.end(), note.begin(), note.end());
    }
    return s;
}

std::vector<float> make_crash(int version)
{
    constexpr double seconds = 0.35;
    std::vector<float> s(samples_for(seconds));
    Noise noise;
    noise.state += 0x6d2b79f5u * static_cast<std::uint32_t>(version);
    const double thump_start = 160.0 + 20.0 * version;
    double low = 0.0;
    double thump_phase = version * pi / 2;  // out of step with the other versions
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double fraction = t / seconds;
        // The noise through a low-pass filter whose corner falls from 5 kHz
        // to 250 Hz: the burst's pitch falls with it.
        double corner = 5000.0 * std::pow(250.0 / 5000.0, fraction);
        double a = 1.0 - std::exp(-2 * pi * corner / rate);
        low += a * (noise.next() - low);
        // And a thump falling two octaves, from 160-220 Hz.
        thump_phase += 2 * pi * thump_start * std::pow(0.25, fraction) / rate;
        double thump = 0.6 * std::sin(thump_phase);
        double envelope = std::exp(-t / 0.09);
        s[i] = static_cast<float>((low * 2.5 + thump) * envelope);
    }
    shape_ends(s, 0.002, 0.03);
    set_peak(s, 0.5f);
    return s;
}

std::vector<float> make_tick()
{
    constexpr double seconds = 0.03;
    std::vector<float> s(samples_for(seconds));
    for (std::size_t i = 0; i < s.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        s[i] = static_cast<float>(std::sin(2 * pi * 1800.0 * t) * std::exp(-t / 0.006));
    }
    shape_ends(s, 0.001, 0.005);
    set_peak(s, 0.2f);
    return s;
}

}  // namespace

SoundEffects make_effects()
{
    SoundEffects e;
    for (int v = 0; v < crash_versions; ++v) {
        e.crash[v] = make_crash(v);
    }
    // C5 E5 G5 C6, the last one held longer.
    e.game_end = figure({{523.25, 0.09}, {659.26, 0.09}, {783.99, 0.09}, {1046.5, 0.18}});
    set_peak(e.game_end, 0.4f);
    // G4 then G5.
    e.new_game = figure({{392.0, 0.08}, {784.0, 0.16}});
    set_peak(e.new_game, 0.35f);
    e.tick = make_tick();
    return e;
}

StereoGains crash_gains(int x, int width)
{
    // From 0.1 at the left edge to 0.9 at the right: the far speaker keeps
    // a little of every crash.
    double place = width > 1 ? std::clamp(static_cast<double>(x) / (width - 1), 0.0, 1.0) : 0.5;
    double angle = (0.1 + 0.8 * place) * pi / 2;
    return StereoGains{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}
