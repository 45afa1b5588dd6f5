// The page's sound: the same mixer as the desktop's (audio_mixer.h), its
// stream played through Web Audio. A script processor asks for the next
// block of samples on the page's own thread and the mixer writes it, so
// no lock is needed. Browsers let sound start only after a user's gesture:
// the audio context is resumed by the page's first key or click, and
// sounds before that are silent. Where the browser has no Web Audio, every
// call here returns at once, silently.

#include <emscripten.h>

#include <cstddef>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_mixer.h"

namespace {

bool started = false;
AudioMixer mixer;
std::vector<std::vector<float>> sounds;
// A block of stereo frames, left and right interleaved, as the mixer writes it.
constexpr int block_frames = 1024;
std::vector<float> block(2 * block_frames);

}  // namespace

// Opens an audio context at the mixer's rate and a script processor that
// takes each block from trails_audio_block; resumes it at the first key
// or click. False when the browser has no Web Audio.
EM_JS(int, page_open_audio, (int rate, int frames), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
        return 0;
    }
    try {
        var context = new Context({sampleRate: rate});
        var node = context.createScriptProcessor(frames, 0, 2);
        node.onaudioprocess = function(event) {
            var out = event.outputBuffer;
            var left = out.getChannelData(0);
            var right = out.getChannelData(1);
            var at = Module._trails_audio_block(out.length) >> 2;
            for (var i = 0; i < out.length; i++) {
                left[i] = HEAPF32[at + 2 * i];
                right[i] = HEAPF32[at + 2 * i + 1];
            }
        };
        node.connect(context.destination);
        var resume = function() {
            if (context.state !== 'running') {
                context.resume().catch(function() {});
            }
        };
        window.addEventListener('keydown', resume, true);
        window.addEventListener('mousedown', resume, true);
        window.addEventListener('touchstart', resume, true);
        Module.trailsAudio = context;
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, page_suspend_audio, (), {
    if (Module.trailsAudio) {
        Module.trailsAudio.suspend().catch(function() {});
    }
});

// The next `frames` stereo frames of the mix; returns where they are.
extern "C" EMSCRIPTEN_KEEPALIVE float* trails_audio_block(int frames)
{
    const std::size_t n = frames > block_frames ? block_frames : static_cast<std::size_t>(frames);
    block.assign(block.size(), 0.0f);
    mixer_render(mixer, block.data(), n);
    return block.data();
}

bool start_audio()
{
    if (!started) {
        mixer = make_mixer(audio_rate);
        started = page_open_audio(audio_rate, block_frames) != 0;
    }
    return started;
}

int add_sound(const float* samples, std::size_t count)
{
    sounds.emplace_back(samples, samples + count);
    return static_cast<int>(sounds.size()) - 1;
}

void play_sounds(const SoundStart* starts, std::size_t count)
{
    if (!started) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SoundStart& s = starts[i];
        if (s.sound >= 0 && static_cast<std::size_t>(s.sound) < sounds.size()) {
            const std::vector<float>& samples = sounds[static_cast<std::size_t>(s.sound)];
            mixer_start(mixer, samples.data(), samples.size(), s.left, s.right);
        }
    }
}

void stop_sounds()
{
    if (started) {
        mixer_stop_all(mixer);
    }
}

void stop_audio()
{
    if (started) {
        mixer_stop_all(mixer);
        page_suspend_audio();
    }
}
