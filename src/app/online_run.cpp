#include "app/online_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/main_loop.h"
#include "net/session.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/text_page.h"
#include "replay/recorder.h"
#include "replay/run_files.h"
#include "sound/sound.h"

#ifndef TRAILS_VERSION
#define TRAILS_VERSION "unknown"
#endif

namespace {

// Turns the last picture of a game stays before the result screen: half a
// second, as offline.
constexpr int last_look_turns = 15;
// Turns a note (a machine gone) stays on the picture: three seconds.
constexpr int note_turns = 90;
// Turns of waiting for another machine before the picture says so.
constexpr int stall_shown_after = 3;

constexpr const char* result_hint = "Space or Enter: next game, Esc: leave";

// Everything this machine's part of an online game keeps, shared by the
// lobby and the play screen.
struct OnlineRun {
    OnlineChoice choice;
    std::unique_ptr<Session> session = std::make_unique<Session>();
    std::time_t start = 0;
    RunFiles files;
    std::string record_problem;
    Recorder recorder;
    Sound* sound = nullptr;
    // This machine's computers, in their seats of the run.
    ComputerTeam computers;
    // The seat each of this machine's players plays (local player k
    // steers with player k's keys or pad), -1 past them.
    std::array<int, player_slots> seat_of_local{-1, -1, -1, -1};

    enum class Phase : std::uint8_t { lobby, playing, last_look, result, over };
    Phase phase = Phase::lobby;
    int look_turns = 0;
    // How many turns in a row the game has waited for another machine.
    int stalled_turns = 0;
    std::string note;
    int note_left = 0;
    // The run's record has been closed and saved.
    bool finished = false;
    // This machine left by Esc (not the network's end).
    bool left = false;
};


// Writes `text` in lines of at most 39 characters (the page's width),
// broken at spaces.
void write_wrapped(TextPage& page, const std::string& text, int color)
{
    constexpr std::size_t width = 39;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > at) {
                end = space;
            }
        }
        write_line(page, text.substr(at, end - at).c_str(), color);
        at = end;
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
    }
}

// This machine's keys, player k's moved to the seat it plays.
ControlKeys seat_controls_of(const OnlineRun& run, ControlKeys held)
{
    ControlKeys out = 0;
    for (int k = 0; k < player_slots; ++k) {
        const int seat = run.seat_of_local[static_cast<std::size_t>(k)];
        if (seat < 0) {
            continue;
        }
        for (int d = 0; d < 4; ++d) {
            if (held & direction_control(k, d)) {
                out |= direction_control(seat, d);
            }
        }
    }
    return out;
}

// The run has started: the seats of this machine's players and computers.
void take_seats(OnlineRun& run)
{
    const Session& s = *run.session;
    const unsigned seats = session_seats(s, s.local);
    int k = 0;
    std::array<bool, player_slots> computer_seats{};
    std::array<bool, player_slots> computer_locals{};
    const int people = std::max(0, run.choice.players - run.choice.computers);
    for (int seat = 0; seat < player_slots; ++seat) {
        if (seats & (1u << seat)) {
            run.seat_of_local[static_cast<std::size_t>(k)] = seat;
            computer_seats[static_cast<std::size_t>(seat)] = k >= people;
            computer_locals[static_cast<std::size_t>(k)] = k >= people;
            ++k;
        }
    }
    run.computers = make_computer_team_of_seats(s.start.player_count, computer_seats, run.choice.level, s.start.seed);
    take_pads_for_players(k, computer_locals);
}

// Closes and saves the run's record once, and keeps it as the last run.
void finish(OnlineRun& run)
{
    if (run.finished) {
        return;
    }
    run.finished = true;
    const Session& s = *run.session;
    if (s.rollback == nullptr || run.recorder.path.empty()) {
        if (s.rollback != nullptr) {
            std::cerr << "trails: the run was not recorded: " << run.record_problem << '\n';
        }
        return;
    }
    // At a game's end the record as saved then stands: the run cut short
    // after that game. Else the frames since, up to the last every
    // machine agreed on.
    const GameState& c = s.rollback->confirmed;
    if (c.settings.new_game != 1) {
        finish_recording(run.recorder, close_requested() ? RunEnd::window_closed : RunEnd::other, c.map, c.players,
                         c.settings);
    }
    std::string problem;
    if (!run.recorder.save_error.empty()) {
        std::cerr << "trails: the run was not recorded to " << run.recorder.path << ": " << run.recorder.save_error
                  << '\n';
    } else if (!keep_as_last_run(run.files, problem)) {
        std::cerr << "trails: the run was recorded to " << run.files.run << ", but " << run.files.last_run
                  << " does not show it: " << problem << '\n';
    }
}

// Sounds of what a turn did to the shown game: crashes new in it, and the
// sounds of those a correction undid cut short.
void hear(OnlineRun& run, const RollbackReport& report)
{
    if (run.sound == nullptr || run.session->rollback == nullptr) {
        return;
    }
    const GameState& shown = run.session->rollback->shown;
    if (std::any_of(report.crash_undone.begin(), report.crash_undone.end(), [](bool b) { return b; })) {
        cut_sounds(*run.sound);
    }
    play_frame_sounds(*run.sound, report.crashed, report.game_over, shown.players, shown.settings);
    if (report.new_game_started) {
        play_new_game(*run.sound);
    }
}

void take_news(OnlineRun& run, const SessionNews& news)
{
    hear(run, news.report);
    if (!news.note.empty()) {
        run.note = news.note;
        run.note_left = note_turns;
    }
}

// One turn of the run on the play screen, between the session's poll and
// its send.
void play_turn(OnlineRun& run, const RollbackReport& remote)
{
    Session& s = *run.session;
    if (s.phase == Session::Phase::ended) {
        finish(run);
        run.phase = OnlineRun::Phase::over;
        return;
    }
    Rollback& rb = *s.rollback;
    switch (run.phase) {
    case OnlineRun::Phase::playing: {
        run.stalled_turns = stalled(rb) ? run.stalled_turns + 1 : 0;
        // The keys are taken only for a frame played: one pressed while
        // the game waits steers the next frame, never none.
        if (session_may_play(s)) {
            ControlKeys keys = seat_controls_of(run, take_controls());
            keys = merge_computer_controls(run.computers, keys, rb.shown.map, rb.shown.players, rb.shown.settings);
            const RollbackReport report = play_session_frame(s, keys);
            hear(run, report);
            if (report.game_over) {
                run.phase = OnlineRun::Phase::last_look;
                run.look_turns = 0;
            }
        }
        if (remote.game_over || (rb.game_over_reported && run.phase == OnlineRun::Phase::playing)) {
            run.phase = OnlineRun::Phase::last_look;
            run.look_turns = 0;
        }
        break;
    }
    case OnlineRun::Phase::last_look:
        if (++run.look_turns >= last_look_turns) {
            // Keys pressed during the game do not leave the result screen.
            run.phase = OnlineRun::Phase::result;
            forget_presses();
        }
        [[fallthrough]];
    case OnlineRun::Phase::result:
        // Another machine may have started the next game meanwhile.
        if (!rb.game_over_reported) {
            run.phase = OnlineRun::Phase::playing;
        }
        break;
    case OnlineRun::Phase::lobby:
    case OnlineRun::Phase::over:
        break;
    }
}

// The machine that the game waits for: the one whose controls are the
// furthest behind.
int awaited_machine(const Session& s)
{
    const Rollback& rb = *s.rollback;
    int awaited = -1;
    for (int m = 0; m < rb.machines; ++m) {
        if (m != rb.local && (awaited < 0 || rb.received[m] < rb.received[awaited])) {
            awaited = m;
        }
    }
    return awaited;
}

void draw_play(const OnlineRun& run, Map& picture)
{
    const Session& s = *run.session;
    if (run.phase == OnlineRun::Phase::over || s.rollback == nullptr) {
        TextPage text = start_text_page(picture);
        write_line(text, run.left ? "You left the game." : "The online game has ended:", page_title_color);
        skip_line(text);
        if (!run.left) {
            write_wrapped(text, s.end_line, page_text_color);
            skip_line(text);
        }
        write_wrapped(text, "Each machine keeps its run: trails --replay-last shows it.", page_text_color);
        skip_line(text);
        write_line(text, "Esc or Enter: leave", page_title_color);
        return;
    }
    const Rollback& rb = *s.rollback;
    if (run.phase == OnlineRun::Phase::result) {
        draw_result_screen(picture, rb.confirmed.players, rb.confirmed.settings);
        lighten_texts(picture);
        draw_text(picture, result_hint, 8, map_height - 12, page_title_color);
    } else {
        picture = rb.shown.map;
        if (run.stalled_turns >= stall_shown_after) {
            const std::string line = "waiting for machine " + std::to_string(awaited_machine(s) + 1);
            draw_text(picture, line, 8, map_height - 12, page_title_color);
        }
    }
    if (run.note_left > 0) {
        draw_text(picture, run.note, 8, 4, page_title_color);
    }
}

Screen make_online_play_screen(std::shared_ptr<OnlineRun> run)
{
    Screen screen;
    screen.press = [run](ScreenStack& stack, const ScreenPress& p) {
        if (run->phase == OnlineRun::Phase::result) {
            if (p.key == ScreenKey::space || p.key == ScreenKey::enter) {
                hear(*run, ask_next_game(*run->session));
            } else if (p.key == ScreenKey::esc) {
                run->left = true;
                run->phase = OnlineRun::Phase::over;
            }
        } else if (run->phase == OnlineRun::Phase::over &&
                   (p.key == ScreenKey::esc || p.key == ScreenKey::enter || p.key == ScreenKey::space)) {
            // The end page seen: back to the lobby, which leaves too.
            stack.screens.back()->done = true;
        } else if ((run->phase == OnlineRun::Phase::playing || run->phase == OnlineRun::Phase::last_look) &&
                   p.key == ScreenKey::esc) {
            // Esc is this machine's leaving, never a control the others get.
            run->left = true;
            run->phase = OnlineRun::Phase::over;
        }
    };
    screen.step = [run](ScreenStack&) {
        Session& s = *run->session;
        const SessionNews news = poll_session(s);
        take_news(*run, news);
        if (run->note_left > 0) {
            --run->note_left;
        }
        play_turn(*run, news.report);
        if (run->phase == OnlineRun::Phase::over && !run->finished) {
            // Left by Esc, or ended by the network: the run is saved now, and
            // the others are told.
            finish(*run);
            leave_session(s);
        }
        send_session(s);
    };
    screen.draw = [run](Map& picture) { draw_play(*run, picture); };
    screen.leave = [run](bool) {
        finish(*run);
        leave_session(*run->session);
    };
    return screen;
}

// The lobby: the machines in the game, each with its players in their
// colours and its round trip; the host starts with Enter, anyone leaves
// with Esc. Once the run has ended, the screen says why until a key.
void draw_lobby(const OnlineRun& run, Map& picture)
{
    const Session& s = *run.session;
    TextPage text = start_text_page(picture);
    write_line(text, "trails: online game", page_title_color);
    skip_line(text);
    if (s.phase == Session::Phase::ended) {
        write_wrapped(text, s.end_line, page_text_color);
        skip_line(text);
        write_line(text, "Esc or Enter: leave", page_title_color);
        return;
    }
    if (s.phase == Session::Phase::connecting) {
        write_wrapped(text, "joining the game at " + s.address + " ...", page_text_color);
        skip_line(text);
        write_line(text, "Esc: leave", page_title_color);
        return;
    }
    if (s.role == Session::Role::host) {
        write_line(text, ("hosting on UDP port " + std::to_string(run.choice.port) + ": others join").c_str(),
                   page_text_color);
        write_line(text, ("with trails --join THIS-MACHINE:" + std::to_string(run.choice.port)).c_str(),
                   page_text_color);
        skip_line(text);
    }
    int seat = 0;
    for (int m = 0; m < s.machines; ++m) {
        std::string line = "machine " + std::to_string(m + 1) + (m == 0 ? " (host)" : "") +
                           (m == s.local ? " (here)" : "");
        line.resize(std::max<std::size_t>(line.size(), 23), ' ');
        draw_text(picture, line, 8, text.y, text_color(page_text_color));
        int x = 8 + 8 * static_cast<int>(line.size());
        for (int i = 0; i < s.machine[m].players && seat < player_slots; ++i, ++seat) {
            char name[8];
            std::snprintf(name, sizeof name, "P%d ", seat + 1);
            draw_text(picture, name, x, text.y, text_color(player_colors[static_cast<std::size_t>(seat)]));
            x += 8 * static_cast<int>(std::strlen(name));
        }
        if (m != 0) {
            draw_text(picture, std::to_string(s.machine[m].round_trip_ms) + " ms", 8 + 8 * 33, text.y,
                      text_color(page_text_color));
        }
        text.y += 12;
    }
    skip_line(text);
    if (s.role == Session::Role::host) {
        write_line(text, s.machines > 1 ? "Enter: start the run, Esc: leave" : "waiting for others to join; Esc: leave",
                   page_title_color);
    } else {
        write_line(text, "the host starts the run; Esc: leave", page_title_color);
    }
}

Screen make_lobby_screen(std::shared_ptr<OnlineRun> run, RunEnded ended)
{
    Screen screen;
    screen.press = [run](ScreenStack& stack, const ScreenPress& p) {
        Session& s = *run->session;
        if (p.key == ScreenKey::esc || (s.phase == Session::Phase::ended && p.key == ScreenKey::enter)) {
            stack.screens.back()->done = true;
            return;
        }
        if (p.key == ScreenKey::enter && s.role == Session::Role::host && s.phase == Session::Phase::lobby &&
            s.machines > 1) {
            GameSettings answers = run->choice.answers;
            answers.player_count = 0;
            for (int m = 0; m < s.machines; ++m) {
                answers.player_count += s.machine[m].players;
            }
            // The run's one seed: the host's start time, as offline.
            run->start = std::time(nullptr);
            start_session_run(s, answers, static_cast<std::uint32_t>(run->start));
        }
    };
    screen.step = [run](ScreenStack& stack) {
        Session& s = *run->session;
        if (run->phase != OnlineRun::Phase::lobby) {
            // Back from the run: its end has been seen; the lobby leaves too.
            stack.screens.back()->done = true;
            return;
        }
        const SessionNews news = poll_session(s);
        take_news(*run, news);
        if (s.phase == Session::Phase::playing && s.rollback != nullptr && run->phase == OnlineRun::Phase::lobby) {
            take_seats(*run);
            run->phase = OnlineRun::Phase::playing;
            // The first game starts silently, as offline.
            push_screen(stack, make_online_play_screen(run));
        }
        send_session(s);
    };
    screen.draw = [run](Map& picture) { draw_lobby(*run, picture); };
    screen.leave = [run, ended = std::move(ended)](bool) {
        finish(*run);
        leave_session(*run->session);
        if (ended) {
            const int signal = ending_signal();
            ended(signal != 0 ? 128 + signal : 0);
        }
    };
    return screen;
}

// The start screen's way online, as it stands between presses.
struct OnlineMenu {
    bool join = false;
    std::string address;
    // Why the last try could not go online, for the page.
    std::string problem;
};

// What a key typed on the join line adds to the address: letters (as
// small ones), digits, '.', '-', and ':' from the key that carries ';' or
// ':'; 0 for any other key.
char typed_char(int keycode)
{
    if (keycode < 0) {
        return 0;
    }
    const std::string label = key_label(key_place(keycode));
    if (label.size() != 1) {
        return 0;
    }
    const char c = label[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return static_cast<char>(c | 0x20);
    }
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') {
        return c;
    }
    return c == ';' || c == ':' ? ':' : 0;
}

// HOST or HOST:PORT, as typed: false with a line when it is neither.
bool read_address(const std::string& typed, OnlineChoice& choice, std::string& problem)
{
    std::string host = typed;
    const std::size_t colon = typed.find(':');
    if (colon != std::string::npos) {
        host = typed.substr(0, colon);
        const std::string port = typed.substr(colon + 1);
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || n < 1 || n > 65535) {
            problem = "the port after ':' is a number from 1 to 65535";
            return false;
        }
        choice.port = static_cast<std::uint16_t>(n);
    }
    if (host.empty()) {
        problem = "type the host's name or address first";
        return false;
    }
    choice.address = host;
    return true;
}

void draw_online_menu(const OnlineMenu& menu, const OnlineChoice& base, Map& picture)
{
    TextPage text = start_text_page(picture);
    write_line(text, "TRAILS: play online", page_title_color);
    skip_line(text);
    char line[64];
    std::snprintf(line, sizeof line, "%c host a game         on UDP port %d", menu.join ? ' ' : '>',
                  static_cast<int>(base.port));
    write_line(text, line, menu.join ? page_text_color : page_title_color);
    std::snprintf(line, sizeof line, "%c join a game         %.17s%s", menu.join ? '>' : ' ', menu.address.c_str(),
                  menu.join ? "_" : "");
    write_line(text, line, menu.join ? page_title_color : page_text_color);
    skip_line(text);
    std::snprintf(line, sizeof line, "players here: %d, of them computers: %d", base.players, base.computers);
    write_line(text, line, page_text_color);
    write_line(text, "(as the start screen has them; the", page_text_color);
    write_line(text, "host's obstacles and size make the map)", page_text_color);
    skip_line(text);
    write_line(text, "On the join line type the host's name", page_text_color);
    std::snprintf(line, sizeof line, "or address, and :PORT if not %d.", static_cast<int>(base.port));
    write_line(text, line, page_text_color);
    if (!menu.problem.empty()) {
        skip_line(text);
        write_line(text, menu.problem.substr(0, 39).c_str(), page_title_color);
        if (menu.problem.size() > 39) {
            write_line(text, menu.problem.substr(39, 39).c_str(), page_title_color);
        }
    }
    text.y = 8 + 12 * 18;
    write_line(text, "Up/Down choose, Enter go, Esc back", page_title_color);
}

}  // namespace

Screen make_online_menu_screen(const CommandLine& command, const OnlineChoice& base, Sound* sound)
{
    auto menu = std::make_shared<OnlineMenu>();
    Screen screen;
    screen.press = [menu, command, base, sound](ScreenStack& stack, const ScreenPress& p) {
        Screen* self = stack.screens.back().get();
        switch (p.key) {
        case ScreenKey::esc:
            self->done = true;
            return;
        case ScreenKey::up:
        case ScreenKey::down:
            menu->join = p.key == ScreenKey::down;
            self->typing = menu->join;
            return;
        case ScreenKey::enter: {
            OnlineChoice choice = base;
            choice.host = !menu->join;
            if (menu->join && !read_address(menu->address, choice, menu->problem)) {
                return;
            }
            std::string error;
            if (!start_online_screen(stack, command, choice, sound, {}, error)) {
                menu->problem = error;
                return;
            }
            menu->problem.clear();
            // Back from the lobby straight to the start screen.
            self->done = true;
            return;
        }
        default:
            break;
        }
        if (!menu->join) {
            return;
        }
        if (p.keycode >= 0 && key_place(p.keycode) == "BKSP") {
            if (!menu->address.empty()) {
                menu->address.pop_back();
            }
        } else if (const char c = typed_char(p.keycode); c != 0 && menu->address.size() < 40) {
            menu->address.push_back(c);
        }
    };
    screen.draw = [menu, base](Map& picture) { draw_online_menu(*menu, base, picture); };
    return screen;
}

OnlineChoice online_choice(const CommandLine& command)
{
    OnlineChoice c;
    c.host = command.online == CommandLine::Online::host;
    c.address = command.join_address;
    c.port = command.port;
    c.players = command.answers.player_count.value_or(1);
    c.computers = std::min(command.computers, c.players);
    c.level = command.level;
    c.answers.obstacle_density = command.answers.obstacle_density.value_or(obstacle_density_range.fallback);
    c.answers.obstacle_size = command.answers.obstacle_size.value_or(obstacle_size_range.fallback);
    return c;
}

bool start_online_screen(ScreenStack& stack, const CommandLine& command, const OnlineChoice& choice, Sound* sound,
                         RunEnded ended, std::string& error)
{
    auto run = std::make_shared<OnlineRun>();
    run->choice = choice;
    run->sound = sound;
    Session& s = *run->session;
    const bool opened = choice.host
                            ? host_session(s, TRAILS_VERSION, "", choice.port, choice.players, error)
                            : join_session(s, TRAILS_VERSION, choice.address, choice.port, choice.players, error);
    if (!opened) {
        return false;
    }
    // Every machine records the run: --record FILE, or a run file of its
    // own, named by the time this machine went online.
    if (!command.record_path.empty()) {
        run->files.run = command.record_path;
    } else {
        prepare_run_files(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), std::time(nullptr), getpid(), run->files,
                          run->record_problem);
    }
    run->recorder.path = run->files.run;
    s.recorder = &run->recorder;
    push_screen(stack, make_lobby_screen(run, std::move(ended)));
    return true;
}

int play_online(const CommandLine& command)
{
    const OnlineChoice choice = online_choice(command);
    GameSettings sizes;
    if (!init_display(sizes.width, sizes.height, command.fullscreen, std::cerr)) {
        return 1;
    }
    Sound sound = start_sound(command.mute);
    ScreenStack stack;
    stack.sound = &sound;
    int status = 0;
    std::string error;
    if (!start_online_screen(stack, command, choice, &sound, [&status](int ended) { status = ended; }, error)) {
        std::cerr << "trails: " << error << '\n';
        stop_sound(sound);
        return 1;
    }
    run_screens(stack);
    stop_sound(sound);
    forget_typed_keys();
    return status;
}
