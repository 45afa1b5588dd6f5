// The page's display: the picture on a canvas, the page's clock, focus and
// fullscreen. The canvas holds the picture at its own size (320 x 240) and
// the browser enlarges it, with sharp pixels, by the largest whole factor
// of device pixels that fits the page, centred on the page's black.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/web/page.h"
#include "platform/web/palette.h"
#include "platform/web/web_input.h"
#include "platform/window_fit.h"

namespace {

bool headless = false;
bool focus_lost = false;
// Whether the page has the keyboard: pads are ignored as keys are while not.
bool has_focus = true;
int picture_w = 0, picture_h = 0;
// The picture as the canvas takes it: red, green, blue, alpha a pixel.
std::vector<std::uint8_t> rgba;
// The palette pictures are presented in: the default one with the colours
// chosen by present_in_colours.
std::array<std::uint8_t, 3 * palette_size> presenting = picture_palette;
std::function<void()> page_turn;
long turns = 0;

// The page's clock: the time the next turn is due, in the browser's
// milliseconds, and the turn's length.
constexpr double turn_ms = 1000.0 / 30.0;
// A turn runs at an animation frame this much before its time rather than
// wait a whole animation frame more.
constexpr double early_ms = 4.0;
// Further behind than this (a hidden page, a stall), the clock starts afresh.
constexpr double behind_ms = 250.0;
double next_due = -1.0;

}  // namespace

EM_JS(void, page_open_canvas, (int w, int h), {
    var canvas = document.getElementById('picture');
    canvas.width = w;
    canvas.height = h;
    var context = canvas.getContext('2d', {alpha: false});
    context.fillStyle = '#000';
    context.fillRect(0, 0, w, h);
    Module.trailsCanvas = canvas;
    Module.trailsContext = context;
});

EM_JS(void, page_put_picture, (const std::uint8_t* rgba, int w, int h), {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4);
    Module.trailsContext.putImageData(new ImageData(pixels, w, h), 0, 0);
});

// The page's size in device pixels, for the placement of the picture.
EM_JS(int, page_device_width, (), { return Math.floor(window.innerWidth * (window.devicePixelRatio || 1)); });
EM_JS(int, page_device_height, (), { return Math.floor(window.innerHeight * (window.devicePixelRatio || 1)); });

EM_JS(void, page_place_canvas, (int scale, int x, int y, int w, int h), {
    var ratio = window.devicePixelRatio || 1;
    var style = Module.trailsCanvas.style;
    style.width = (w * scale / ratio) + 'px';
    style.height = (h * scale / ratio) + 'px';
    style.left = (x / ratio) + 'px';
    style.top = (y / ratio) + 'px';
});

EM_JS(void, page_set_title, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(void, page_switch_fullscreen, (), {
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
    } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(function() {});
    }
});

namespace {

void place_canvas()
{
    const Placement p = place_picture(picture_w, picture_h, page_device_width(), page_device_height());
    page_place_canvas(p.scale, p.x, p.y, picture_w, picture_h);
}

EM_BOOL on_resize(int, const EmscriptenUiEvent*, void*)
{
    place_canvas();
    return EM_FALSE;
}

// The page went out of sight or lost the keyboard: the keys it holds are
// let go, and the game pauses as it does when its window loses the focus.
EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void*)
{
    focus_lost = true;
    has_focus = false;
    let_go_of_page_keys();
    return EM_FALSE;
}

EM_BOOL on_focus(int, const EmscriptenFocusEvent*, void*)
{
    has_focus = true;
    return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*)
{
    if (e->hidden) {
        focus_lost = true;
        has_focus = false;
        let_go_of_page_keys();
    }
    return EM_FALSE;
}

void on_animation_frame()
{
    const double now = emscripten_get_now();
    if (next_due < 0.0 || now - next_due > behind_ms) {
        next_due = now;
    }
    if (now + early_ms < next_due) {
        return;
    }
    next_due += turn_ms;
    ++turns;
    page_turn();
}

}  // namespace

bool init_display(int width, int height, bool fullscreen, std::ostream&)
{
    picture_w = width;
    picture_h = height;
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    page_open_canvas(width, height);
    place_canvas();
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_resize);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_blur);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_focus);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility);
    start_page_keys(switch_fullscreen);
    if (fullscreen) {
        switch_fullscreen();
    }
    return true;
}

void switch_fullscreen()
{
    page_switch_fullscreen();
}

void name_window(const std::string& title)
{
    page_set_title(title.c_str());
}

void init_headless_display()
{
    headless = true;
}

void present_frame(const std::uint8_t* pixels, int width, int height)
{
    if (headless || width != picture_w || height != picture_h) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* c = &presenting[3 * static_cast<std::size_t>(pixels[i])];
        rgba[4 * i] = c[0];
        rgba[4 * i + 1] = c[1];
        rgba[4 * i + 2] = c[2];
    }
    page_put_picture(rgba.data(), width, height);
}

void present_in_colours(PictureColours colours)
{
    // The page presents a picture every turn: the next one is in these.
    presenting = picture_palette;
    for (const PaletteChange& c : palette_changes(colours)) {
        const std::size_t at = 3 * static_cast<std::size_t>(c.index);
        presenting[at] = c.colour.r;
        presenting[at + 1] = c.colour.g;
        presenting[at + 2] = c.colour.b;
    }
}

void pause_ms(int)
{
    // A page cannot wait: its screens count turns instead.
}

void handle_input()
{
    if (!headless) {
        take_page_input(has_focus);
    }
}

bool close_requested()
{
    return false;
}

int ending_signal()
{
    return 0;
}

void forget_typed_keys() {}

void protect_console_output() {}

bool take_focus_lost()
{
    return std::exchange(focus_lost, false);
}

void run_page(std::function<void()> turn)
{
    page_turn = std::move(turn);
    emscripten_set_main_loop(on_animation_frame, 0, 1);
}

long page_turns()
{
    return turns;
}
