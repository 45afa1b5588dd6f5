// trails on a web page: the start screen and all it leads to, as
// `trails --menu` shows them on the desktop, turned once a frame of the
// page's own clock. The settings file and the recorded runs live in the
// browser's storage; the page's buttons watch or download the last run,
// and a run opened or dropped on the page plays in the viewer.

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/menu_session.h"
#include "app/replay_screen.h"
#include "app/screens.h"
#include "app/settings_file.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/web/page.h"
#include "play/controls.h"
#include "play/map.h"
#include "replay/replay.h"
#include "replay/replay_file.h"
#include "replay/run_files.h"

namespace {

// What the page keeps between its turns.
struct PageGame {
    ScreenStack stack;
    std::shared_ptr<MenuSession> session;
    Map picture;
};

// Shows `replay` in the viewer over whatever shows now.
void watch(PageGame& game, const std::shared_ptr<Replay>& replay)
{
    show_page_note("");
    // The viewer's record lives as long as the viewer's screen.
    push_screen(game.stack, make_replay_screen(*replay, game.stack.sound, [replay](const std::string& difference) {
        if (!difference.empty()) {
            show_page_note("the replay stopped: " + difference);
        }
    }));
}

// The run the last-run link leads to: its place, or false with a note.
bool last_run(std::string& path)
{
    std::string error;
    if (!last_run_path(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), path, error)) {
        show_page_note(error);
        return false;
    }
    return true;
}

// The file name a downloaded run gets: its own, as the desktop named it.
std::string run_file_name(const std::string& path)
{
    char target[512] = {};
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    const std::string name = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : path;
    return name.substr(name.rfind('/') + 1);
}

// The runs opened or dropped on the page, and the page's buttons. A file
// that is no run says so in the page's note and changes nothing kept.
void take_page_input_of_its_own(PageGame& game)
{
    OpenedFile file;
    while (take_opened_file(file)) {
        auto replay = std::make_shared<Replay>();
        std::string error;
        if (decode_replay(file.bytes.data(), file.bytes.size(), *replay, error)) {
            watch(game, replay);
        } else {
            show_page_note(file.name + ": " + error);
        }
    }
    PageRequest request;
    while (take_page_request(request)) {
        std::string path, error;
        if (!last_run(path)) {
            continue;
        }
        if (request == PageRequest::watch_last_run) {
            auto replay = std::make_shared<Replay>();
            if (read_replay_file(path, *replay, error)) {
                watch(game, replay);
            } else {
                show_page_note(run_file_name(path) + ": " + error);
            }
        } else {
            std::string bytes;
            if (read_whole_file(path, max_replay_bytes, bytes).outcome == FileRead::Outcome::read) {
                offer_download(run_file_name(path),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            } else {
                show_page_note("the last run cannot be read");
            }
        }
    }
}

}  // namespace

int main()
{
    const bool kept = start_page_storage();
    std::string path;
    const SavedSettings saved = read_settings_file(path, std::cerr);
    bind_controls(control_bindings(saved.keys));
    CommandLine command;
    command.menu = true;
    static PageGame game;
    game.session = open_menu_session(command, saved, path, game.stack);
    if (!game.session) {
        return 1;
    }
    if (!kept) {
        show_page_note("This browser keeps nothing for this page (a private window?): "
                       "the settings and the runs last until the page is closed.");
    }
    run_page([] {
        take_page_input_of_its_own(game);
        if (!run_turn(game.stack, game.picture)) {
            // A page has nothing to quit to: Esc on the start screen shows
            // it again.
            push_screen(game.stack, make_start_screen(game.session));
        }
    });
}
