// The display the tests link: no window, no clock, no keyboard driver.

#include "headless_display.h"

#include <allegro.h>

#include <ostream>
#include <string>

#include "allegro_fixture.h"
#include "platform/display.h"

namespace {

struct State {
    int frames = 0;
    long paused = 0;
    bool closed = false;
    bool focus_lost = false;
    std::vector<std::uint8_t> last;
    std::function<void(int)> present_hook;
    std::function<void(int)> pause_hook;
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

namespace headless {

void reset()
{
    state() = State{};
}

int frames_presented()
{
    return state().frames;
}

const std::vector<std::uint8_t>& last_frame()
{
    return state().last;
}

long paused_ms()
{
    return state().paused;
}

void on_present(std::function<void(int)> hook)
{
    state().present_hook = std::move(hook);
}

void on_pause(std::function<void(int)> hook)
{
    state().pause_hook = std::move(hook);
}

void press_close_button()
{
    state().closed = true;
}

void lose_focus()
{
    state().focus_lost = true;
}

}  // namespace headless

bool init_display(int, int, bool, std::ostream&)
{
    start_allegro_headless();
    return true;
}

void init_headless_display()
{
    start_allegro_headless();
}

void present_frame(BITMAP* map)
{
    State& s = state();
    s.last = pixels_of(map);
    ++s.frames;
    if (s.present_hook) {
        s.present_hook(s.frames);
    }
}

void pause_ms(int ms)
{
    State& s = state();
    s.paused += ms;
    if (s.pause_hook) {
        s.pause_hook(ms);
    }
}

void handle_input()
{
}

bool close_requested()
{
    return state().closed;
}

int ending_signal()
{
    return 0;
}

void protect_console_output()
{
}

bool take_focus_lost()
{
    bool lost = state().focus_lost;
    state().focus_lost = false;
    return lost;
}

std::string key_label(int key_code)
{
    // A US layout: every letter key carries its own letter.
    if (key_code >= KEY_A && key_code <= KEY_Z) {
        return std::string(1, static_cast<char>('A' + (key_code - KEY_A)));
    }
    return "?";
}

// No pads without a display.
void connect_pads(const PadSink&, int) {}

std::string slot_pad_name(int)
{
    return {};
}

bool move_slot_pad(int, int)
{
    return false;
}
