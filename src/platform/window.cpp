// The real display: the library's windowed X11 driver.

#include <allegro.h>
#include <xalleg.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ostream>
#include <thread>
#include <utility>

#include "platform/desktop.h"
#include "platform/display.h"
#include "platform/pads.h"
#include "platform/signals.h"
#include "platform/x_connection.h"

namespace {

using Clock = std::chrono::steady_clock;

// The library calls these callbacks while it takes in X input, which the
// game thread hands it in handle_input; they only raise flags that the game
// reads after that.
bool close_pressed = false;
bool focus_lost = false;
bool has_focus = true;

// The game controllers, polled wherever the X input is handed over, their
// input going into the same door as the keys (x_input.cpp).
Pads pads;
PadSink pad_sink;

void stop_pads()
{
    pads_stop(pads);
}

void on_close_button()
{
    close_pressed = true;
}

void on_switch_out()
{
    let_go_of_keyboard();
    has_focus = false;
}

void on_switch_in()
{
    has_focus = true;
}

}  // namespace

// The library's own routine for a focus change of its windows, which it
// calls for each FocusIn and FocusOut it takes in, right after the switch
// callbacks above. Defined here in the library's place, so that the game
// sees each change itself: another program holding the keyboard for a
// moment (a desktop's own shortcut) takes the focus from both of the
// game's windows when its grab starts, and again when it ends. That is no
// click elsewhere: the keys go (on_switch_out), the game does not pause.
extern "C" void _xwin_keyboard_focus_handler(XFocusChangeEvent* event)
{
    using Handler = void (*)(XFocusChangeEvent*);
    static const auto library_own = reinterpret_cast<Handler>(dlsym(RTLD_NEXT, "_xwin_keyboard_focus_handler"));
    if (library_own != nullptr) {
        library_own(event);
    }
    if (event->type == FocusOut && event->mode != NotifyGrab && event->mode != NotifyUngrab) {
        focus_lost = true;
    }
}

namespace {

// `shown` holds, at the picture's own size, what the window shows now: a
// frame sends the X server only the rectangle in which the new picture
// differs from it, usually a few pixels of trail, instead of converting and
// sending the whole enlarged picture every frame.
BITMAP* shown = nullptr;

// The picture being presented, in the library's form: the game's pixels are
// copied into it, and from it the changed rectangle goes to `shown` and the
// window.
BITMAP* picture = nullptr;

// Frames are paced by a 60 Hz clock of our own: on a desktop the library's
// vsync waits for no real retrace.
constexpr auto tick = std::chrono::nanoseconds(1'000'000'000 / 60);
Clock::time_point clock_start;

// Set by init_headless_display: no window, no clock, no keyboard.
bool headless = false;

// The colours pictures are presented in (present_in_colours).
PictureColours colours_in_use = PictureColours::design;

void free_shown()
{
    if (shown != nullptr) {
        destroy_bitmap(shown);
        shown = nullptr;
    }
    if (picture != nullptr) {
        destroy_bitmap(picture);
        picture = nullptr;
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

// The library leaves what is drawn on the screen in the X client's buffer;
// its background thread, while it ran, flushed it up to 10 ms later. A frame
// sends it at once, under the library's lock on the connection.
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

// The library's background thread wakes a thousand times a second to take in
// X input and hands it over only every 10 ms. The game hands the input over
// itself (handle_input) right where it looks at the keyboard or the window,
// so the thread is stopped once the window is open. The library's own exit
// routine expects the thread to be there: it is started again, with nothing
// to do, just before that routine runs.
bool background_stopped = false;

void stop_background_thread()
{
    _unix_bg_man->exit();
    background_stopped = true;
}

void restart_background_thread()
{
    if (background_stopped) {
        background_stopped = false;
        _unix_bg_man->init();
    }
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
        // The library says nothing when no X server answers; the line names
        // the display it was asked for, as the player can check that.
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0') {
            err << "trails: cannot start the display: DISPLAY is not set (the game needs an X display)\n";
        } else {
            err << "trails: cannot start the display " << name << ": "
                << (allegro_error[0] != '\0' ? allegro_error : "no X server answers there") << '\n';
        }
        return false;
    }
    if (std::string problem; !library_is_as_built(problem)) {
        err << "trails: " << problem << '\n';
        return false;
    }
    if (_xwin.display != nullptr) {
        watch_game_window(_xwin.display, _xwin.wm_window, _xwin.window);
    }
    // Registered after the library's own exit routine, so it runs first.
    std::atexit(restart_background_thread);
    install_timer();
    install_keyboard();
    start_key_intake();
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
    picture = create_bitmap(width, height);
    std::atexit(free_shown);
    set_display_switch_callback(SWITCH_IN, on_switch_in);
    stop_background_thread();
    // Pads once the game's signal handlers are in place; none is no error.
    if (pads_start(pads)) {
        pad_sink = pads_into_door();
        std::atexit(stop_pads);
    }
    clock_start = Clock::now();
    return true;
}

void init_headless_display()
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    set_color_depth(8);
    headless = true;
}

void present_frame(const std::uint8_t* pixels, int width, int height)
{
    if (headless) {
        return;
    }
    const int w = std::min(width, picture->w);
    for (int y = 0; y < std::min(height, picture->h); ++y) {
        std::memcpy(picture->line[y], pixels + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(w));
    }
    Rect r = changed_rect(picture, shown);
    if (r.w > 0) {
        blit(picture, shown, r.x, r.y, r.x, r.y, r.w, r.h);
        draw_picture(picture, r.x, r.y, r.w, r.h);
    }
    send_to_x_server();
    // Then the frame's pace: the keys read after this wait steer the next
    // picture, which leaves as soon as it is drawn.
    rest(20);
    auto since_start = Clock::now() - clock_start;
    auto next_tick = clock_start + (since_start / tick + 1) * tick;
    std::this_thread::sleep_until(next_tick);
}

void set_presenting_palette()
{
    PALETTE palette;
    for (int i = 0; i < PAL_SIZE; ++i) {
        palette[i] = default_palette[i];
    }
    // The library's palette holds 6 bits a channel.
    for (const PaletteChange& c : palette_changes(colours_in_use)) {
        palette[c.index].r = static_cast<unsigned char>(c.colour.r >> 2);
        palette[c.index].g = static_cast<unsigned char>(c.colour.g >> 2);
        palette[c.index].b = static_cast<unsigned char>(c.colour.b >> 2);
    }
    // No wait for a retrace, which a window has not.
    set_palette_range(palette, 0, PAL_SIZE - 1, FALSE);
}

void present_in_colours(PictureColours colours)
{
    colours_in_use = colours;
    if (headless || shown == nullptr) {
        return;
    }
    set_presenting_palette();
    // The picture shown, sent again in the new colours.
    draw_picture(shown, 0, 0, shown->w, shown->h);
    send_to_x_server();
}

void forget_typed_keys()
{
    clear_keybuf();
}

void pause_ms(int ms)
{
    if (headless) {
        return;
    }
    // In steps of at most 50 ms with the X input handed over between them,
    // so that a window uncovered meanwhile is painted again promptly. The
    // caller hands it over itself where it next looks at the keys.
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        rest(static_cast<unsigned>(std::min<long long>(left, 50)));
        if (left > 50) {
            handle_input();
        }
    }
}

void handle_input()
{
    if (headless) {
        return;
    }
    // The library's own call for this takes its lock on the connection itself.
    _xwin_handle_input();
    pads_poll(pads, pad_sink, has_focus && !headless);
    follow_desktop(shown);
    follow_window_size(shown);
}

bool close_requested()
{
    return close_pressed || game_window_destroyed() || end_signal_received() != 0;
}

bool take_focus_lost()
{
    return std::exchange(focus_lost, false);
}

void take_pads_for_players(int players, const std::array<bool, 4>& computers)
{
    pads_set_seats_in_play(pads, players, pad_sink, computers);
}

bool pads_connected()
{
    if (!pads.waiting.empty()) {
        return true;
    }
    for (const Pad& pad : pads.seats) {
        if (pad.id >= 0) {
            return true;
        }
    }
    return false;
}

std::string slot_pad_name(int slot)
{
    return pad_name(pads, slot);
}

bool move_slot_pad(int from, int to)
{
    return pads_move(pads, from, to, pad_sink);
}
