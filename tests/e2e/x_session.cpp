/*
 * Runs the game and other programs against a private X server and lets a test see and steer them.
 * A test first starts a VirtualDisplay, passes its name to the children it launches, then opens a
 * GameWindow on that name, which finds the window by title and talks to it over its own X
 * connection. Keys go in as XTest events, and pictures come back as one number a pixel, which can
 * be polled, compared or read as text. Child processes are reaped by the objects that started
 * them, and setup failures surface as exceptions.
 */
#include "x_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <allegro.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#ifndef TRAILS_BINARY
#error "TRAILS_BINARY must name the game binary"
#endif

namespace {

using Clock = std::chrono::steady_clock;

void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// Reads a pipe until its writer closes it, appending to `text` under `mutex`.
std::thread reader(int fd, std::string& text, std::mutex& mutex)
{
    // The thread keeps references to the string and the mutex, so both must outlive it; GameRun
    // joins its readers before its members go.
    return std::thread([fd, &text, &mutex] {
        char buf[4096];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            // Zero means that the last writer has closed the pipe, and a negative result is a read
            // error; both end the thread.
            if (n <= 0) {
                break;
            }
            // Locked only once data is in hand: holding the lock across the blocking read would
            // stall output() and errors() while the game is silent.
            std::lock_guard lock(mutex);
            text.append(buf, static_cast<std::size_t>(n));
        }
        close(fd);
    });
}

// The default palette's colours at 8 bits a channel.
const std::array<std::array<int, 3>, 256>& palette_rgb()
{
    static const auto table = [] {
        std::array<std::array<int, 3>, 256> t{};
        for (int i = 0; i < 256; ++i) {
            // Allegro's palette channels run from 0 to 63, so 63 becomes 255 and 32 becomes 32 *
            // 255 / 63 = 129, rounded down.
            t[i] = {default_palette[i].r * 255 / 63, default_palette[i].g * 255 / 63,
                    default_palette[i].b * 255 / 63};
        }
        return t;
    }();
    return table;
}

// Finds the default palette entry with the smallest squared distance to an 8-bit colour. When
// entries are equally near, the lowest index wins, because only a strictly smaller distance
// replaces the best so far.
int nearest_index(int r, int g, int b)
{
    // A picture holds few colours: remember each one's answer.
    static std::map<int, int> known;
    int rgb_key = (r << 16) | (g << 8) | b;
    if (auto it = known.find(rgb_key); it != known.end()) {
        return it->second;
    }
    int best = 0;
    int best_distance = INT_MAX;
    const auto& rgb = palette_rgb();
    for (int i = 0; i < 256; ++i) {
        int dr = rgb[i][0] - r, dg = rgb[i][1] - g, db = rgb[i][2] - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    known[rgb_key] = best;
    return best;
}

// Extracts one colour channel and stretches it to 0..255, whatever its width in the server's pixel
// format. With the mask 0xF800 the shift is 11 and the maximum 31, so a value of 16 gives 16 * 255
// / 31 = 131.
int channel(unsigned long pixel, unsigned long mask)
{
    // Counting the trailing zeros of 0 is undefined, and the division below would have a zero
    // divisor.
    if (mask == 0) {
        return 0;
    }
    int shift = __builtin_ctzl(mask);
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    return static_cast<int>(value * 255 / max);
}

// Searches the window tree depth first for an exact title and returns 0 when there is none. It has
// to recurse because a window manager puts the game's window inside a frame, so it need not be a
// direct child of the root.
Window find_titled(Display* dpy, Window w, const char* title)
{
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name != nullptr) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) {
            return w;
        }
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        // Stops at the first match but still falls through to free the child list, which Xlib
        // allocated.
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            found = find_titled(dpy, children[i], title);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return found;
}

// Xlib's default handler ends the whole process on an error. Windows can vanish between being
// listed and being asked about, so such errors have to be survivable; Xlib ignores the value
// returned.
int ignore_x_errors(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Starts Xvfb and blocks until it has reported a display number, so clients can connect as soon as
// the constructor returns.
VirtualDisplay::VirtualDisplay(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0) {
        fail("pipe");
    }
    // Xvfb takes width, height and depth in one word: 640 and 480 give "640x480x24".
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // With -displayfd the server picks a free display number itself and writes it to
        // descriptor 3, so displays started side by side do not collide. With -noreset it keeps
        // its state when the last client leaves, which lets one display serve several games in a
        // row.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // pipe if Xvfb exits without writing.
    close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char c;
    // Reads up to the newline, so "99\n" makes the name ":99". A failed exec closes the pipe with
    // nothing written and leaves the number empty.
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        fail("Xvfb did not start");
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    stop();
}

void VirtualDisplay::stop()
{
    // May be called before the destructor, which calls it again: the -1 set below makes the second
    // call do nothing. The guard also matters because kill with -1 would signal every process the
    // user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

GameRun::GameRun(const std::string& display, const std::string& answers, bool more_input, const std::string& program,
                 const std::function<void()>& in_child, const std::vector<std::string>& args)
{
    start(display, answers, more_input, program, in_child, args);
}

void GameRun::start(const std::string& display, const std::string& answers, bool more_input,
                    const std::string& program, const std::function<void()>& in_child,
                    const std::vector<std::string>& args)
{
    // The benchmark may measure another build of the game in its place.
    const char* other_build = std::getenv("TRAILS_GAME_BINARY");
    // A program named by the caller comes first, then the one from the environment, then the path
    // built in at compile time.
    const std::string binary = !program.empty() ? program : other_build != nullptr ? other_build : TRAILS_BINARY;
    // Made before the fork: the child may only make async-signal-safe calls.
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execv needs a null pointer at the end. The others point into `binary` and `args`, which both
    // live until the exec.
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        fail("pipe");
    }
    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The copies on 0, 1 and 2 are enough. Were the child to keep the write end of its own
        // input, it would never see that input end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        // An empty name removes the variable, so the game runs as if there were no X display at
        // all.
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        // As a shell starts it in the foreground: neither the test's own
        // ignoring of SIGPIPE (below) nor signals ignored by whatever
        // started the test (nohup, a background job) are inherited.
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
            signal(s, SIG_DFL);
        }
        // Runs last before the exec, so it can override the redirections, the environment and the
        // signal settings made above.
        if (in_child) {
            in_child();
        }
        execv(binary.c_str(), argv.data());
        // _exit skips the exit handlers and buffered output copied from the test process; 127 is
        // what a shell reports for a command it cannot find.
        _exit(127);
    }
    ended_ = false;
    // The child's ends are closed here so that the readers reach the end of each pipe when the
    // game has gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The game may end before reading everything; a closed pipe is no error.
    signal(SIGPIPE, SIG_IGN);
    input_ = in[1];
    send(answers);
    // Without more input to come, the game reads the end of its input right after the answers;
    // otherwise the pipe stays open for later send() calls until end_input().
    if (!more_input) {
        end_input();
    }
    out_reader_ = reader(out[0], out_, mutex_);
    err_reader_ = reader(err[0], err_, mutex_);
}

void GameRun::send(const std::string& text)
{
    if (!text.empty() && write(input_, text.data(), text.size()) < 0) {
        fail("writing to the program's input");
    }
}

void GameRun::end_input()
{
    // Setting -1 makes repeated calls harmless, as the destructor calls this even if a test
    // already has; closing a stale number could hit a descriptor opened since.
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

GameRun::~GameRun()
{
    end_input();
    // A game already reaped must not be signalled, since its process number may belong to another
    // process by now. The kill has to come before the join, because the readers wait for the game
    // to close its pipes.
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    join_readers();
}

void GameRun::join_readers()
{
    for (std::thread* t : {&out_reader_, &err_reader_}) {
        // Destroying a thread that is still joinable ends the process, while joining one twice is
        // an error, so this can run after wait_exit() and again in the destructor.
        if (t->joinable()) {
            t->join();
        }
    }
}

// Polls for the end of the game and returns false on timeout, leaving it running so that the
// caller can wait again or let the destructor kill it. After a true result the exit status is
// stored and the output is complete.
bool GameRun::wait_exit(int timeout_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended_) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            // A game ended by a signal has no exit code: it reads -1 here, and the signal number
            // goes to `killed_by_`, which is 0 after a normal exit.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            killed_by_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            core_dumped_ = WIFSIGNALED(status) && WCOREDUMP(status);
            break;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        sleep_ms(10);
    }
    // Let the readers take in the last output.
    join_readers();
    return true;
}

std::string GameRun::output()
{
    // Returns a copy made under the lock, as a reader may still be appending; before wait_exit()
    // succeeds it may hold only part of the output.
    std::lock_guard lock(mutex_);
    return out_;
}

std::string GameRun::errors()
{
    std::lock_guard lock(mutex_);
    return err_;
}

namespace {

// Starts argv[0] from PATH with DISPLAY set and its output discarded.
pid_t start_on_display(const std::string& display, const std::vector<std::string>& argv)
{
    // Made before the fork: the child may only make async-signal-safe calls.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        fail("fork");
    }
    return pid;
}

}  // namespace

DesktopProgram::DesktopProgram(const std::string& display, const std::vector<std::string>& argv)
    : pid_(start_on_display(display, argv))
{
}

DesktopProgram::~DesktopProgram()
{
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

WindowManager::WindowManager(const std::string& display) : program_(display, {"openbox"})
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr) {
        fail("cannot connect to " + display);
    }
    // A window manager says it runs through this property of the root window.
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    bool running = false;
    while (!running && Clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The request also succeeds when the property does not exist, with no items, so only a
        // count of 1 shows that a window manager has announced itself.
        running = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type,
                                     &format, &count, &after, &data) == Success &&
                  count == 1;
        if (data != nullptr) {
            XFree(data);
        }
        sleep_ms(20);
    }
    if (!running) {
        XCloseDisplay(dpy);
        fail("openbox did not start");
    }
    // It names itself before it is done starting, and a window mapped in
    // that moment can go unmanaged for good: it stays unmapped and never
    // shows. A window of ours is asked for again until openbox frames it;
    // from then on it manages the game's window as it appears.
    Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 16, 16, 0, 0, 0);
    bool framed = false;
    deadline = Clock::now() + std::chrono::seconds(30);
    while (!framed && Clock::now() < deadline) {
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        auto ask_again = Clock::now() + std::chrono::milliseconds(500);
        while (!framed && Clock::now() < ask_again) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(dpy, probe, &root, &parent, &children, &count) != 0) {
                // The probe was created directly under the root, so any other parent means the
                // window manager has put it in a frame.
                framed = parent != root;
                if (children != nullptr) {
                    XFree(children);
                }
            }
            if (!framed) {
                sleep_ms(10);
            }
        }
    }
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    if (!framed) {
        fail("openbox did not manage a window within 30 s");
    }
}

// Runs a program to its end and returns its exit code. The result is -1 if a signal ended it or
// the time ran out, in which case it is killed and reaped first, and 127 if it could not be
// started.
int run_on_display(const std::string& display, const std::vector<std::string>& argv, int timeout_ms)
{
    pid_t pid = start_on_display(display, argv);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        sleep_ms(5);
    }
}

int Picture::count(int color) const
{
    int n = 0;
    for (int v : index) {
        n += v == color;
    }
    return n;
}

namespace {

// The glyphs of the library's 8x8 font for the printable ASCII characters,
// each as 64 flags, row by row.
const std::map<char, std::array<bool, 64>>& glyphs()
{
    static const auto table = [] {
        // SYSTEM_NONE sets the library up without a display or input, which is enough to draw its
        // font into a memory bitmap.
        install_allegro(SYSTEM_NONE, &errno, std::atexit);
        set_color_depth(8);
        std::map<char, std::array<bool, 64>> t;
        BITMAP* cell = create_bitmap(8, 8);
        for (char c = ' '; c <= '~'; ++c) {
            clear_bitmap(cell);
            char text[2] = {c, 0};
            textout_ex(cell, font, text, 0, 0, 1, 0);
            std::array<bool, 64> g{};
            for (int i = 0; i < 64; ++i) {
                // Flag i stands for column i % 8 and row i / 8, so flag 13 is column 5 of row 1;
                // text_at() uses the same order, which lets it compare whole cells.
                g[i] = getpixel(cell, i % 8, i / 8) != 0;
            }
            t[c] = g;
        }
        destroy_bitmap(cell);
        return t;
    }();
    return table;
}

}  // namespace

// Reads text by cutting the picture into 8x8 cells and looking up each one's shape among the
// font's glyphs. Every pixel but 0 counts as ink, so text is read in any colour on black; a shape
// that matches no glyph becomes '?'.
std::string Picture::text_at(int x, int y, int cells, int* color) const
{
    std::string text;
    int seen_color = 0;
    bool mixed = false;
    // Cells that would cross the right or bottom edge are not read. In a picture 320 wide, 39
    // cells from x = 8 fit exactly, since 8 + 39 * 8 = 320.
    for (int n = 0; n < cells && x + 8 * n + 8 <= w && y + 8 <= h; ++n) {
        std::array<bool, 64> g{};
        for (int i = 0; i < 64; ++i) {
            int v = at(x + 8 * n + i % 8, y + i / 8);
            g[i] = v != 0;
            if (v != 0) {
                mixed = mixed || (seen_color != 0 && v != seen_color);
                seen_color = v;
            }
        }
        char found = '?';
        for (const auto& [c, glyph] : glyphs()) {
            if (glyph == g) {
                found = c;
                break;
            }
        }
        text += found;
    }
    // Blank cells match the space glyph, so the rest of a line comes back as spaces; dropping them
    // lets callers compare with the bare text.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    // The colour is reported only if all the ink shares it; blank text or text in several colours
    // gives -1.
    if (color != nullptr) {
        *color = (mixed || seen_color == 0) ? -1 : seen_color;
    }
    return text;
}

void Picture::save(const std::string& path) const
{
    std::ofstream f(path, std::ios::binary);
    // A binary PPM file: this header, then three bytes for each pixel, row by row, which is the
    // order of `index`.
    f << "P6\n" << w << " " << h << "\n255\n";
    for (int v : index) {
        for (int c : palette_rgb()[v]) {
            f.put(static_cast<char>(c));
        }
    }
}

GameWindow::GameWindow(const std::string& display, int timeout_ms, const char* title)
{
    find(display, timeout_ms, title);
}

void GameWindow::find(const std::string& display, int timeout_ms, const char* title)
{
    // The handler applies to the whole process, not just to this connection, and is set before the
    // first request that could fail.
    XSetErrorHandler(ignore_x_errors);
    dpy_ = XOpenDisplay(display.c_str());
    if (dpy_ == nullptr) {
        fail("cannot connect to " + display);
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        win_ = find_titled(dpy_, DefaultRootWindow(dpy_), title);
        if (win_ != 0) {
            XWindowAttributes attrs;
            // A window can exist before it is shown or has its final size. It is accepted once
            // viewable and either a multiple of 320 wide or as wide as the screen; 960 pixels give
            // a scale of 3.
            if (XGetWindowAttributes(dpy_, win_, &attrs) && attrs.map_state == IsViewable && attrs.width > 0 &&
                (attrs.width % 320 == 0 || attrs.width == DisplayWidth(dpy_, DefaultScreen(dpy_)))) {
                width_ = attrs.width;
                height_ = attrs.height;
                scale_ = width_ / 320;
                break;
            }
        }
        if (Clock::now() > deadline) {
            fail(std::string("no window titled ") + title + " appeared");
        }
        sleep_ms(2);
    }
    int x = 0, y = 0;
    Window child;
    // The pointer goes to the middle of the window because, without a window manager, the keyboard
    // focus can follow the pointer.
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), width_ / 2, height_ / 2, &x, &y, &child);
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    // A window manager that was still starting when the window appeared
    // manages it without focusing it: give it the focus, as a click would.
    Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), check, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        count == 1) {
        XSetInputFocus(dpy_, win_, RevertToPointerRoot, CurrentTime);
    }
    if (data != nullptr) {
        XFree(data);
    }
    XSync(dpy_, False);
}

GameWindow::~GameWindow()
{
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
    }
}

Picture GameWindow::screenshot()
{
    return picture_read(false);
}

Picture GameWindow::screenshot_rgb()
{
    return picture_read(true);
}

Picture GameWindow::picture_read(bool rgb)
{
    Picture p;
    // The size and scale are those found when the window appeared; contents() asks for the present
    // size instead.
    p.w = width_ / scale_;
    p.h = height_ / scale_;
    p.index.assign(static_cast<std::size_t>(p.w) * p.h, -1);
    XImage* img = XGetImage(dpy_, win_, 0, 0, width_, height_, AllPlanes, ZPixmap);
    if (img == nullptr) {
        return p;  // the window has gone: every pixel reads -1
    }
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            // Samples the middle of each enlarged pixel: at scale 3, game column 10 is read at 10
            // * 3 + 1 = 31.
            unsigned long px = XGetPixel(img, x * scale_ + scale_ / 2, y * scale_ + scale_ / 2);
            const int r = channel(px, img->red_mask), g = channel(px, img->green_mask),
                      b = channel(px, img->blue_mask);
            // The same field holds either a packed 0xRRGGBB colour or a palette index, so a
            // picture must be compared with values of the kind it was read as.
            p.index[static_cast<std::size_t>(y) * p.w + x] = rgb ? (r << 16) | (g << 8) | b : nearest_index(r, g, b);
        }
    }
    XDestroyImage(img);
    return p;
}

namespace {

// One palette index per pixel of `w` x `h` pixels of the drawable `d`.
Picture pixels_of(Display* dpy, Drawable d, int w, int h)
{
    Picture p;
    p.w = w;
    p.h = h;
    p.index.assign(static_cast<std::size_t>(p.w) * p.h, -1);
    // An empty size skips the request and yields a picture without pixels, which is what
    // contents() returns when the window's attributes cannot be read, as size_now() starts from
    // zeros.
    XImage* img = w > 0 && h > 0 ? XGetImage(dpy, d, 0, 0, p.w, p.h, AllPlanes, ZPixmap) : nullptr;
    if (img == nullptr) {
        return p;
    }
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            unsigned long px = XGetPixel(img, x, y);
            p.index[static_cast<std::size_t>(y) * p.w + x] = nearest_index(
                channel(px, img->red_mask), channel(px, img->green_mask), channel(px, img->blue_mask));
        }
    }
    XDestroyImage(img);
    return p;
}

}  // namespace

Picture GameWindow::screen()
{
    return pixels_of(dpy_, DefaultRootWindow(dpy_), DisplayWidth(dpy_, DefaultScreen(dpy_)),
                     DisplayHeight(dpy_, DefaultScreen(dpy_)));
}

Picture GameWindow::contents()
{
    int w = 0, h = 0;
    size_now(w, h);
    return pixels_of(dpy_, win_, w, h);
}

void GameWindow::place_now(int& x, int& y)
{
    Window child;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
}

void GameWindow::size_now(int& w, int& h)
{
    XWindowAttributes attrs{};
    XGetWindowAttributes(dpy_, win_, &attrs);
    w = attrs.width;
    h = attrs.height;
}

bool GameWindow::enlarged_sharp()
{
    XImage* img = XGetImage(dpy_, win_, 0, 0, width_, height_, AllPlanes, ZPixmap);
    if (img == nullptr) {
        return false;
    }
    bool sharp = true;
    for (int y = 0; y < height_ && sharp; ++y) {
        for (int x = 0; x < width_ && sharp; ++x) {
            // Compares each pixel with the top left one of its block: at scale 3, column 7 is
            // checked against column 7 - 1 = 6. Any smoothing between game pixels makes a block
            // uneven and fails the test.
            sharp = XGetPixel(img, x, y) == XGetPixel(img, x - x % scale_, y - y % scale_);
        }
    }
    XDestroyImage(img);
    return sharp;
}

Picture GameWindow::wait_for(const std::function<bool(const Picture&)>& ready, int timeout_ms, int poll_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Picture last;
    bool last_ready = false;
    for (;;) {
        // A screenshot can catch the X server halfway through drawing a
        // frame: a picture counts once the next one is ready too. Not the
        // same picture: while players move, a busy machine may never take
        // two screenshots within one frame.
        Picture p = screenshot();
        bool now_ready = ready(p);
        // On timeout the latest picture is returned whether ready or not, so callers have to test
        // the result again.
        if ((now_ready && last_ready) || Clock::now() > deadline) {
            return p;
        }
        last = std::move(p);
        last_ready = now_ready;
        sleep_ms(poll_ms);
    }
}

Picture GameWindow::wait_for_exactly(const Picture& want, int timeout_ms)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        Picture p = screenshot();
        // One match is enough here, since the whole picture is compared and a half-drawn frame
        // would differ from it. There is no pause between attempts, so a picture shown only
        // briefly is less likely to be missed.
        if (p.index == want.index || Clock::now() > deadline) {
            return p;
        }
    }
}

// Queues a press and its release with delays that the X server keeps, the second counted from the
// first, so the timing does not depend on this process being scheduled.
void GameWindow::press_after(unsigned long keysym, int delay_ms, int hold_ms)
{
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    XTestFakeKeyEvent(dpy_, code, True, static_cast<unsigned long>(delay_ms));
    XTestFakeKeyEvent(dpy_, code, False, static_cast<unsigned long>(hold_ms));
}

void GameWindow::key_down(unsigned long keysym)
{
    // The last argument is a delay here, not a time stamp: CurrentTime is 0, so the event happens
    // at once.
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), True, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::key_up(unsigned long keysym)
{
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, keysym), False, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::press_keycode(unsigned int keycode, int hold_ms)
{
    XTestFakeKeyEvent(dpy_, keycode, True, CurrentTime);
    // Sent before the sleep; left in Xlib's buffer, the press would reach the server together with
    // the release and the key would not be held for `hold_ms`.
    XSync(dpy_, False);
    sleep_ms(hold_ms);
    XTestFakeKeyEvent(dpy_, keycode, False, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::press(unsigned long keysym, int hold_ms)
{
    key_down(keysym);
    sleep_ms(hold_ms);
    key_up(keysym);
}

void GameWindow::click_close_button()
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win_;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, so this works with or without a window manager.
    XSendEvent(dpy_, win_, False, NoEventMask, &ev);
    XSync(dpy_, False);
}

void GameWindow::focus_elsewhere()
{
    XSetInputFocus(dpy_, DefaultRootWindow(dpy_), RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::focus_back()
{
    XSetInputFocus(dpy_, win_, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

bool GameWindow::wait_for_focus(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        // The focus window itself, or one of its ancestors, is the game's.
        for (Window w = focus; w != None && w != PointerRoot;) {
            if (w == win_) {
                return true;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(dpy_, w, &root, &parent, &children, &count) == 0) {
                break;
            }
            if (children != nullptr) {
                XFree(children);
            }
            // Stops below the root, which is an ancestor of every window and can never be the
            // game's.
            w = parent == root ? None : parent;
        }
        // In this mode keys go to the window under the pointer, and find() has put the pointer
        // over the game.
        if (focus == PointerRoot) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        sleep_ms(10);
    }
}

void GameWindow::focus_other_window()
{
    // Made on first use and kept for later calls, in the bottom right corner of the screen. It is
    // mapped before it gets the focus, as X refuses the focus to a window that is not viewable.
    if (other_ == 0) {
        const int screen = DefaultScreen(dpy_);
        other_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), DisplayWidth(dpy_, screen) - 16,
                                     DisplayHeight(dpy_, screen) - 16, 16, 16, 0, 0, WhitePixel(dpy_, screen));
        XMapWindow(dpy_, other_);
        XSync(dpy_, False);
    }
    XSetInputFocus(dpy_, other_, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

void GameWindow::cover_and_uncover()
{
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    XSetWindowAttributes attrs{};
    // Keeps a window manager from framing or moving the cover, so it lies exactly over the game's
    // window.
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
    Window cover = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, width_, height_, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(dpy_, cover);
    XSync(dpy_, False);
    sleep_ms(20);
    // Removing the cover makes the server report the area beneath as exposed, which the game has
    // to answer by drawing it again.
    XDestroyWindow(dpy_, cover);
    XSync(dpy_, False);
}
