#pragma once

// The pieces of an end-to-end test: a virtual X display of its own, the real
// game binary running on it with its console piped, real key presses through
// the X server, and screenshots of the game's window read back as the
// palette indices of the 320x240 picture.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An Xvfb server on a display number it picks itself; stopped on destruction.
class VirtualDisplay {
public:
    explicit VirtualDisplay(int width = 1024, int height = 768);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }
    // Ends the server now, as a crash or a logout would.
    void stop();

private:
    pid_t pid_ = -1;
    std::string name_;
};

// A program (the game binary unless `program` names another), given
// `answers` on its standard input and `args` on its command line, with
// DISPLAY set to `display` or unset when it is empty. Its input ends after the answers unless `more_input`
// asks to send more. `in_child`, when given, runs in the new process right
// before the program starts (only async-signal-safe calls there), to set
// up what a shell would: a signal ignored, an output closed. Killed on
// destruction if it is still running.
class GameRun {
public:
    GameRun(const std::string& display, const std::string& answers, bool more_input = false,
            const std::string& program = "", const std::function<void()>& in_child = {}, const std::vector<std::string>& args = {});
    // Nothing running yet: start starts it, once.
    GameRun() = default;
    void start(const std::string& display, const std::string& answers, bool more_input = false,
               const std::string& program = "", const std::function<void()>& in_child = {},
               const std::vector<std::string>& args = {});
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Waits for the program to end; false if it is still running after the timeout.
    bool wait_exit(int timeout_ms);
    // The exit status, or -1 if it ended by a signal.
    int exit_code() const { return exit_code_; }
    // The signal that ended it, 0 if it exited; and whether that dumped a core.
    int killed_by() const { return killed_by_; }
    bool core_dumped() const { return core_dumped_; }
    std::string output();
    std::string errors();
    pid_t pid() const { return pid_; }
    // More standard input, and its end.
    void send(const std::string& text);
    void end_input();

private:
    void join_readers();

    pid_t pid_ = -1;
    int input_ = -1;
    int exit_code_ = -1;
    int killed_by_ = 0;
    bool core_dumped_ = false;
    // Nothing to wait for or kill: ended, or never started.
    bool ended_ = true;
    std::mutex mutex_;
    std::string out_, err_;
    std::thread out_reader_, err_reader_;
};

// Another program on a display, such as a window manager or a client that
// keeps the keyboard layout alive, running until destruction.
class DesktopProgram {
public:
    DesktopProgram(const std::string& display, const std::vector<std::string>& argv);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

private:
    pid_t pid_ = -1;
};

// The openbox window manager on a display, running and managing the screen
// once constructed.
class WindowManager {
public:
    explicit WindowManager(const std::string& display);

private:
    DesktopProgram program_;
};

// Runs a program on a display to its end (setxkbmap, wmctrl); its exit
// status, or -1 if it could not run or did not end within the timeout.
int run_on_display(const std::string& display, const std::vector<std::string>& argv, int timeout_ms = 10000);

// The 320x240 picture as palette indices of the default palette, the index
// whose colour is nearest to what the window shows.
struct Picture {
    int w = 0, h = 0;
    std::vector<int> index;
    int at(int x, int y) const { return index[static_cast<std::size_t>(y) * w + x]; }
    int count(int color) const;
    // Reads up to `cells` characters of the game's 8x8 font whose first cell
    // has its top-left corner at (x, y); unknown cells read '?', trailing
    // blanks are dropped. `color`, when given, gets the colour of the text
    // (-1 if it has none or more than one).
    std::string text_at(int x, int y, int cells = 40, int* color = nullptr) const;
    // Saves the picture as a PNM file in the default colours, for a person to look at.
    void save(const std::string& path) const;
};

// The game's window on a display: found by its title, its picture read back
// through the X server, keys pressed through the XTest extension as a
// keyboard would.
class GameWindow {
public:
    // Waits until a window with this title is shown, and points the mouse at
    // it (without a window manager the keyboard goes to the window under the
    // pointer). A window as wide as the screen counts too (the game started
    // fullscreen); its scale then means nothing.
    GameWindow(const std::string& display, int timeout_ms = 10000, const char* title = "trails");
    // No window yet: find finds it, once.
    GameWindow() = default;
    void find(const std::string& display, int timeout_ms = 10000, const char* title = "trails");
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    int scale() const { return scale_; }
    int width() const { return width_; }
    int height() const { return height_; }

    Picture screenshot();
    // The same picture with each pixel's colour as the window shows it,
    // 0xRRGGBB at 8 bits a channel, instead of a palette index: for a
    // picture presented in other colours than the default palette's.
    Picture screenshot_rgb();
    // The whole screen, one palette index per screen pixel: what a player
    // sees, whatever window shows it.
    Picture screen();
    // The window's size now (it changes with fullscreen).
    void size_now(int& w, int& h);
    // Where the window's top-left corner is now, in screen pixels.
    void place_now(int& x, int& y);
    // What the window shows now at its size now, one palette index per
    // window pixel (maximised or resized, the picture is only part of it).
    Picture contents();
    // Whether every scale x scale block of the window shows one colour: the
    // picture enlarged sharp, without smoothing or seams.
    bool enlarged_sharp();
    // Takes screenshots until `ready` holds for two in a row, so that a
    // frame caught half drawn does not count; returns the second, or the
    // last one taken when the timeout passes.
    Picture wait_for(const std::function<bool(const Picture&)>& ready, int timeout_ms = 5000, int poll_ms = 15);
    // Screenshots as fast as they come until one is exactly `want` (or the
    // time is up): for a picture that may stand only a few frames. A
    // screenshot caught halfway through a frame never equals a whole
    // picture, so one is enough.
    Picture wait_for_exactly(const Picture& want, int timeout_ms);

    Display* display() const { return dpy_; }
    Window window() const { return win_; }

    // Holds a key down for `hold_ms`, long enough for a frame to see it.
    void press(unsigned long keysym, int hold_ms = 120);
    // Presses a key `delay_ms` after the server has taken the request before
    // it, and holds it `hold_ms`: the server keeps the time, so however late
    // this test runs on a busy machine, presses queued this way come that
    // far apart. Sent with the test's next request to the server.
    void press_after(unsigned long keysym, int delay_ms, int hold_ms);
    void key_down(unsigned long keysym);
    void key_up(unsigned long keysym);
    // Holds down the key with this X keycode: a key by its place on the
    // keyboard, whatever the layout prints on it.
    void press_keycode(unsigned int keycode, int hold_ms = 120);
    // What a window manager sends when the window's close button is clicked.
    void click_close_button();
    // Moves the keyboard focus to the desktop and back, as a click outside
    // the window and then on it would.
    void focus_elsewhere();
    void focus_back();
    // Waits, up to `timeout_ms`, until the keyboard focus is on the game's
    // window or inside it (or follows the pointer), where the server sends
    // it the keys pressed next; true if it is.
    bool wait_for_focus(int timeout_ms = 10000);
    // Gives the keyboard focus to a small window of the test's own in the
    // screen's far corner, as a click on another program's window would:
    // unlike the desktop, it takes the keys even with the pointer over the
    // game. For a server without a window manager, which maps at once.
    void focus_other_window();
    // Covers the whole window with a white one of another client, then takes
    // that away: the window must paint itself again.
    void cover_and_uncover();

private:
    // The picture, each pixel a palette index or (rgb) 0xRRGGBB.
    Picture picture_read(bool rgb);

    Display* dpy_ = nullptr;
    Window win_ = 0;
    Window other_ = 0;
    int width_ = 0, height_ = 0, scale_ = 1;
};

// Sleeps the test thread.
void sleep_ms(int ms);
