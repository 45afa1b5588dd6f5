// A page for the browser tests of the page's platform, built with the real
// page's platform and shell but not shipped. It shows a known picture: the
// 256 colours of the palette in 16 x 16 blocks of 20 x 15 pixels, each
// block with a one-pixel mark of colour 15 at its top left, and a line of
// text. Through the page's `trailsEcho` it tells the test what the
// platform handed it each turn: the controls taken, the screen presses
// with their keycodes and places, whether player 1's up is held, a focus
// lost, the labels of player 2's keys and the pads of players 1 and 2. A
// run opened or dropped on the page is checked as --verify checks it, its
// report echoed, and offered back as a download. Enter saves a counter in
// a file under the home folder and links "last" to it, which a reload must
// find again; F2 plays a sound.

#include <emscripten.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/web/page.h"
#include "play/controls.h"
#include "play/map.h"
#include "replay/playback.h"
#include "replay/replay_file.h"

namespace {

// JSON's form of a text.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

constexpr int width = 320, height = 240;
Map picture;
std::string counter_path;
int counter = 0;
int beep = -1;
std::string pads_echoed = ",";

// The file's counter, 0 when there is none.
int read_counter()
{
    std::string text, error;
    if (read_small_file(counter_path, 64, text, error) != ReadResult::read) {
        return 0;
    }
    return std::atoi(text.c_str());
}

// The link to the counter's file, beside it.
std::string link_path()
{
    return counter_path.substr(0, counter_path.rfind('/')) + "/last";
}

// What the file the link leads to holds, "" when there is none.
std::string through_link()
{
    std::string text, error;
    return read_small_file(link_path(), 64, text, error) == ReadResult::read ? text : "";
}

}  // namespace

// While the test sets trailsHold, the turns take nothing: keys sent then
// fall between two turns, however long the test takes to send them.
EM_JS(int, held_still, (), { return Module.trailsHold ? 1 : 0; });

EM_JS(void, echo, (const char* json), {
    Module.trailsEcho = Module.trailsEcho || [];
    Module.trailsEcho.push(JSON.parse(UTF8ToString(json)));
});

int main()
{
    const bool kept = start_page_storage();
    std::string error;
    config_file_path(nullptr, std::getenv("HOME"), "counter", counter_path, error);
    std::string folder = counter_path.substr(0, counter_path.rfind('/'));
    make_folders(folder, error);
    counter = read_counter();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int block = (y / 15) * 16 + x / 20;
            put_pixel(picture, x, y, x % 20 == 0 && y % 15 == 0 ? 15 : block);
        }
    }
    // A line of the game's text, between the centres of the last two rows.
    draw_text(picture, "trails test page", 8, 219, 15);
    bind_controls(control_bindings(player_keys));
    init_display(width, height, false, std::cerr);
    if (start_audio()) {
        std::vector<float> tone(4800);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            tone[i] = (i / 50) % 2 == 0 ? 0.2f : -0.2f;
        }
        beep = add_sound(tone.data(), tone.size());
    }
    {
        std::ostringstream start;
        start << "{\"start\":true,\"storage\":" << (kept ? "true" : "false") << ",\"counter\":" << counter << ",\"link\":" << quoted(through_link())
              << ",\"labels\":[\"" << key_label("AD02") << "\",\"" << key_label("AC01") << "\"]}";
        echo(start.str().c_str());
    }
    run_page([] {
        if (held_still() != 0) {
            return;
        }
        handle_input();
        OpenedFile file;
        while (take_opened_file(file)) {
            Replay replay;
            std::string error;
            std::ostringstream report;
            int status = 2;
            if (decode_replay(file.bytes.data(), file.bytes.size(), replay, error)) {
                status = verify_replay(replay, report);
            } else {
                report << error << '\n';
            }
            std::ostringstream line;
            line << "{\"opened\":" << quoted(file.name) << ",\"size\":" << file.bytes.size()
                 << ",\"status\":" << status << ",\"report\":" << quoted(report.str()) << "}";
            echo(line.str().c_str());
            offer_download("again-" + file.name, file.bytes.data(), file.bytes.size());
        }
        const ControlSet controls = take_controls();
        present_frame(picture.pixels.data(), width, height);
        const bool lost = take_focus_lost();
        std::ostringstream line;
        line << "{\"turn\":" << page_turns() << ",\"controls\":" << controls << ",\"lost\":" << (lost ? "true" : "false")
             << ",\"up_held\":" << (key_held(key_code("UP")) ? "true" : "false")
             << ",\"presses\":[";
        ScreenPress press;
        bool first = true;
        while (take_press(press)) {
            line << (first ? "" : ",") << "{\"keycode\":" << press.keycode << ",\"place\":\"" << key_place(press.keycode)
                 << "\",\"key\":" << static_cast<int>(press.key) << ",\"repeat\":" << (press.repeat ? "true" : "false")
                 << "}";
            first = false;
            if (press.key == ScreenKey::enter && !press.repeat) {
                std::string problem;
                save_file_atomically(counter_path, std::to_string(++counter), problem);
                replace_with_link(link_path(), "counter", problem);
            }
            if (key_place(press.keycode) == "FK02") {
                play_sound(beep, 0.5f, 0.5f);
            }
        }
        const std::string pads = slot_pad_name(0) + "," + slot_pad_name(1);
        line << "],\"labels\":[\"" << key_label("AD02") << "\",\"" << key_label("AC01") << "\"],\"pads\":[\""
             << slot_pad_name(0) << "\",\"" << slot_pad_name(1) << "\"]}";
        if (controls != 0 || !first || lost || pads != pads_echoed) {
            pads_echoed = pads;
            echo(line.str().c_str());
        }
    });
}
