// The real display: the library's windowed X11 (or other desktop) driver.

#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include "app/display.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library calls its callbacks on its own input thread; they only raise
// these flags, which the frame loop reads.
std::atomic<bool> close_pressed{false};
std::atomic<bool> focus_lost{false};

void on_close_button()
{
    close_pressed = true;
}

void on_switch_out()
{
    focus_lost = true;
}

// The window shows the map enlarged by `scale`; `scaled` holds the enlarged
// picture when scale > 1.
int scale = 1;
BITMAP* scaled = nullptr;

// Frames are paced by a 60 Hz clock of our own: on a desktop the library's
// vsync waits for no real retrace.
constexpr auto tick = std::chrono::nanoseconds(1'000'000'000 / 60);
Clock::time_point clock_start;

// The largest whole factor at which the picture fits in 90 % of the desktop.
int window_scale(int picture_w, int picture_h)
{
    int desk_w = 0;
    int desk_h = 0;
    if (get_desktop_resolution(&desk_w, &desk_h) != 0) {
        return 1;
    }
    int by_width = desk_w * 9 / (10 * picture_w);
    int by_height = desk_h * 9 / (10 * picture_h);
    return std::max(1, std::min(by_width, by_height));
}

void free_scaled()
{
    if (scaled != nullptr) {
        destroy_bitmap(scaled);
        scaled = nullptr;
    }
}

}  // namespace

bool init_display(const GameSettings& settings, std::ostream& err)
{
    if (allegro_init() != 0) {
        // The library says nothing when no X server answers.
        err << "trails: cannot start the display: "
            << (allegro_error[0] != '\0' ? allegro_error : "no X display (is DISPLAY set to a running X server?)")
            << '\n';
        return false;
    }
    install_timer();
    install_keyboard();
    clear_keybuf();
    set_color_depth(8);
    scale = window_scale(settings.width, settings.height);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, settings.width * scale, settings.height * scale, 0, 0) != 0) {
        err << "trails: cannot open a " << settings.width * scale << "x" << settings.height * scale
            << " window with 256 colours: " << allegro_error << '\n';
        return false;
    }
    // Desktops do not all start an 8-bit window with the VGA colours.
    set_palette(default_palette);
    set_window_title("trails");
    set_close_button_callback(on_close_button);
    // Keep running in the background so that the game can pause itself on
    // its help screen, rather than freeze inside the library.
    set_display_switch_mode(SWITCH_BACKGROUND);
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
    if (scale > 1) {
        scaled = create_bitmap(SCREEN_W, SCREEN_H);
        // The library's exit, run when the program ends, must not find the
        // bitmap gone; our own release runs before it.
        std::atexit(free_scaled);
    }
    clock_start = Clock::now();
    return true;
}

void present_frame(BITMAP* map)
{
    rest(20);
    auto since_start = Clock::now() - clock_start;
    auto next_tick = clock_start + (since_start / tick + 1) * tick;
    std::this_thread::sleep_until(next_tick);
    if (scaled != nullptr) {
        stretch_blit(map, scaled, 0, 0, map->w, map->h, 0, 0, scaled->w, scaled->h);
        blit(scaled, screen, 0, 0, 0, 0, scaled->w, scaled->h);
    } else {
        blit(map, screen, 0, 0, 0, 0, map->w, map->h);
    }
}

void pause_ms(int ms)
{
    rest(ms);
}

bool close_requested()
{
    return close_pressed;
}

bool take_focus_lost()
{
    return focus_lost.exchange(false);
}
