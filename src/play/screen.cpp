#include "play/screen.h"

#include <array>
#include <string>

#include "platform/display.h"
#include "platform/input.h"

namespace {

// The longest sleep between two looks for the run's end from outside: a
// signal may come just before the sleep starts.
constexpr int longest_sleep_ms = 50;

}  // namespace

bool wait_on_screen(const ScreenWait& screen)
{
    // The pads as the screen last showed them, taken after its presses
    // (a press may move a pad and redraw the screen itself).
    std::array<std::string, 4> pads_shown;
    for (;;) {
        ScreenPress press;
        while (take_press(press)) {
            if (screen.on_press && screen.on_press(press)) {
                return true;
            }
        }
        if (close_requested()) {
            return false;
        }
        if (screen.on_pads_changed) {
            pads_shown = slot_pad_names();
        }
        int waited = wait_for_input(longest_sleep_ms);
        if (screen.on_time && screen.on_time(waited)) {
            return true;
        }
        if (screen.on_pads_changed && slot_pad_names() != pads_shown) {
            screen.on_pads_changed();
        }
    }
}

bool wait_on_screen(const std::function<bool(const ScreenPress&)>& on_press)
{
    ScreenWait screen;
    screen.on_press = on_press;
    return wait_on_screen(screen);
}
