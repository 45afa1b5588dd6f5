// The real display: the library's windowed X11 driver.

#include <allegro.h>
#include <xalleg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/signals.h"
#include "platform/x_connection.h"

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

// `shown` holds, at the picture's own size, what the window shows now: a
// frame sends the X server only the rectangle in which the new picture
// differs from it, usually a few pixels of trail, instead of converting and
// sending the whole enlarged picture every frame.
BITMAP* shown = nullptr;

// Frames are paced by a 60 Hz clock of our own: on a desktop the library's
// vsync waits for no real retrace.
constexpr auto tick = std::chrono::nanoseconds(1'000'000'000 / 60);
Clock::time_point clock_start;

// Set by init_headless_display: no window, no clock, no keyboard.
bool headless = false;

void free_shown()
{
    if (shown != nullptr) {
        destroy_bitmap(shown);
        shown = nullptr;
    }
}

// The smallest rectangle holding every pixel in which `a` and `b`, two 8-bit
// bitmaps of one size, differ; empty (w 0) when they are the same.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

Rect changed_rect(BITMAP* a, BITMAP* b)
{
    int top = -1, bottom = -1, left = a->w, right = -1;
    for (int y = 0; y < a->h; ++y) {
        const unsigned char* ra = a->line[y];
        const unsigned char* rb = b->line[y];
        if (std::memcmp(ra, rb, a->w) == 0) {
            continue;
        }
        if (top < 0) {
            top = y;
        }
        bottom = y;
        int l = 0;
        while (ra[l] == rb[l]) {
            ++l;
        }
        int r = a->w - 1;
        while (ra[r] == rb[r]) {
            --r;
        }
        left = std::min(left, l);
        right = std::max(right, r);
    }
    if (top < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The library leaves what is drawn on the screen in the X client's buffer
// until its background thread flushes it, up to 10 ms later; a frame sends
// it at once, so that it reaches the screen on its tick. The library's lock
// keeps its input thread off the connection meanwhile.
void send_to_x_server()
{
#if defined(__clang__)
#pragma clang diagnostic push
// The library's lock macros count on a volatile field, as C code may.
#pragma clang diagnostic ignored "-Wdeprecated-volatile"
#endif
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}

}  // namespace

bool init_display(int width, int height, bool fullscreen, std::ostream& err)
{
    name_window_and_icon();
    watch_x_connection();
    hold_end_signals();
    int started = allegro_init();
    take_over_end_signals();
    if (started != 0) {
        // The library says nothing when no X server answers.
        err << "trails: cannot start the display: "
            << (allegro_error[0] != '\0' ? allegro_error : "no X display (is DISPLAY set to a running X server?)")
            << '\n';
        return false;
    }
    if (_xwin.display != nullptr) {
        watch_game_window(_xwin.display, _xwin.wm_window, _xwin.window);
    }
    install_timer();
    install_keyboard();
    place_keys_by_position();
    clear_keybuf();
    set_color_depth(8);
    mark_window_with_pid();
    if (!open_window(width, height, fullscreen, err)) {
        return false;
    }
    set_close_button_callback(on_close_button);
    // Keep running in the background so that the game can pause itself on
    // its help screen, rather than freeze inside the library.
    set_display_switch_mode(SWITCH_BACKGROUND);
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
    // The window starts black, like a cleared bitmap.
    shown = create_bitmap(width, height);
    clear_bitmap(shown);
    // Registered after the library's own exit routine, so it runs first.
    std::atexit(free_shown);
    clock_start = Clock::now();
    return true;
}

void init_headless_display()
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    set_color_depth(8);
    headless = true;
}

void present_frame(BITMAP* map)
{
    if (headless) {
        return;
    }
    rest(20);
    auto since_start = Clock::now() - clock_start;
    auto next_tick = clock_start + (since_start / tick + 1) * tick;
    std::this_thread::sleep_until(next_tick);
    Rect r = changed_rect(map, shown);
    if (r.w > 0) {
        blit(map, shown, r.x, r.y, r.x, r.y, r.w, r.h);
        draw_picture(map, r.x, r.y, r.w, r.h);
    }
    send_to_x_server();
}

void pause_ms(int ms)
{
    if (headless) {
        return;
    }
    rest(ms);
}

void handle_input()
{
    if (headless) {
        return;
    }
    // The library's background thread still moves X input into `key`; the
    // game thread taking it over is the next step.
    follow_desktop(shown);
}

bool close_requested()
{
    return close_pressed || game_window_destroyed() || end_signal_received() != 0;
}

bool take_focus_lost()
{
    return focus_lost.exchange(false);
}
