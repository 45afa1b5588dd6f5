#include "turn_latency.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
    int dx = 0, dy = 0;
    bool operator==(const Step&) const = default;
};

constexpr Step up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};

unsigned long keysym_of(Step s)
{
    return s == up ? XK_Up : s == down ? XK_Down : s == left ? XK_Left : XK_Right;
}

// Follows the point in the window: where its head is, which way it moves and
// how far it has come since its last turn. Only pixels ahead of the head, in
// its own direction or the one just asked for, can be its next position; the
// pixels it has passed are remembered, so that nothing behind counts.
class HeadTracker {
public:
    HeadTracker(Display* dpy, Window win, int scale, int start_x, int start_y)
        : x(start_x), y(start_y), dpy_(dpy), win_(win), scale_(scale)
    {
        visited_.insert({x, y});
    }

    int x = 160, y = 120;
    Step moving;
    int since_turn = 0;

    // Reads the pixels around the head and follows it as far as it has
    // gone; true when it has taken a step in direction `asked`.
    bool follow(Step asked)
    {
        bool turned = false;
        for (;;) {
            read_around_head();
            bool moved = false;
            while (true) {
                Step next;
                if (asked != Step{} && fresh_lit(x + asked.dx, y + asked.dy)) {
                    next = asked;
                } else if (moving != Step{} && fresh_lit(x + moving.dx, y + moving.dy)) {
                    next = moving;
                } else {
                    break;
                }
                if (next != moving) {
                    since_turn = 0;
                    turned = turned || next == asked;
                }
                moving = next;
                x += next.dx;
                y += next.dy;
                ++since_turn;
                visited_.insert({x, y});
                moved = true;
                if (std::abs(x - area_x_ - radius) >= radius || std::abs(y - area_y_ - radius) >= radius) {
                    break;  // out of the pixels read: read again around the new head
                }
            }
            if (!moved || (std::abs(x - area_x_ - radius) < radius && std::abs(y - area_y_ - radius) < radius)) {
                return turned;
            }
        }
    }

private:
    static constexpr int radius = 6;

    void read_around_head()
    {
        area_x_ = x - radius;
        area_y_ = y - radius;
        lit_.assign((2 * radius + 1) * (2 * radius + 1), false);
        XImage* img = XGetImage(dpy_, win_, area_x_ * scale_, area_y_ * scale_, (2 * radius + 1) * scale_,
                                (2 * radius + 1) * scale_, AllPlanes, ZPixmap);
        if (img == nullptr) {
            return;
        }
        for (int j = 0; j <= 2 * radius; ++j) {
            for (int i = 0; i <= 2 * radius; ++i) {
                unsigned long px = XGetPixel(img, i * scale_ + scale_ / 2, j * scale_ + scale_ / 2);
                auto level = [px](unsigned long mask) {
                    return mask == 0 ? 0UL : ((px & mask) >> __builtin_ctzl(mask)) * 255 / (mask >> __builtin_ctzl(mask));
                };
                // The default palette's yellow, (255, 255, 85).
                lit_[j * (2 * radius + 1) + i] =
                    level(img->red_mask) > 200 && level(img->green_mask) > 200 && level(img->blue_mask) < 150;
            }
        }
        XDestroyImage(img);
    }

    bool fresh_lit(int px, int py) const
    {
        int i = px - area_x_, j = py - area_y_;
        if (i < 0 || j < 0 || i > 2 * radius || j > 2 * radius) {
            return false;
        }
        return lit_[j * (2 * radius + 1) + i] && visited_.count({px, py}) == 0;
    }

    Display* dpy_;
    Window win_;
    int scale_;
    int area_x_ = 0, area_y_ = 0;
    std::vector<bool> lit_;
    std::set<std::pair<int, int>> visited_;
};

// The path: a square wave of two-pixel runs along the band and five-pixel
// strokes up from its base, band after band 16 pixels lower, turning back at
// either side of the map.
class Route {
public:
    explicit Route(const LatencyField& field) : field_(field), base_(field.y) {}

    // The direction to ask for next, once run_done says so.
    Step next(const HeadTracker& head)
    {
        to_next_band_ = false;
        if (head.moving == Step{}) {
            return across_;
        }
        if (head.moving.dy != 0) {
            return across_;
        }
        if ((across_ == right && head.x > field_.right) || (across_ == left && head.x < field_.left)) {
            to_next_band_ = true;
            return down;
        }
        return head.y > base_ - 2 ? up : down;
    }

    // Whether the head has run far enough to be asked to turn.
    bool run_done(const HeadTracker& head) const
    {
        if (head.moving == Step{}) {
            return true;
        }
        if (head.moving.dy == 0) {
            return head.since_turn >= 2;
        }
        if (head.moving == up) {
            return head.y <= base_ - 5;
        }
        return head.y >= base_;
    }

    // Called once the head has turned the way next() asked.
    void turned()
    {
        if (to_next_band_) {
            base_ += 16;
            across_ = across_ == right ? left : right;
        }
    }

    bool room_left() const { return base_ < 225; }

private:
    LatencyField field_;
    int base_ = 120;
    Step across_ = right;
    bool to_next_band_ = false;
};

double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

TurnLatency measure_turn_latency(GameWindow& window, int presses, unsigned seed, int tap_ms, const Steer& steer,
                                 const LatencyField& field)
{
    TurnLatency result;
    auto press = [&](unsigned long keysym, bool down) {
        if (steer) {
            steer(keysym, down);
        } else if (down) {
            window.key_down(keysym);
        } else {
            window.key_up(keysym);
        }
    };
    Display* dpy = window.display();
    int damage_event = 0, damage_error = 0;
    XDamageQueryExtension(dpy, &damage_event, &damage_error);
    Damage damage = XDamageCreate(dpy, window.window(), XDamageReportNonEmpty);
    XSync(dpy, False);

    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase_ms(0.0, 1000.0 / 30.0);
    HeadTracker head(dpy, window.window(), window.scale(), field.x, field.y);
    Route route(field);
    std::vector<Clock::time_point> frames;

    // Waits up to `timeout_ms` for the window to change and takes every
    // damage in, noting when each frame arrived; `seen` gets the arrival of
    // the latest frame. False when nothing changed.
    auto wait_damage = [&](int timeout_ms, Clock::time_point& seen) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            bool got = false;
            while (XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type == damage_event + XDamageNotify) {
                    auto t = Clock::now();
                    XDamageSubtract(dpy, damage, None, None);
                    // The first damage of the last frame taken in.
                    if (!got || ms_between(seen, t) > 12.0) {
                        seen = t;
                    }
                    got = true;
                    if (frames.empty() || ms_between(frames.back(), t) > 12.0) {
                        frames.push_back(t);
                    }
                }
            }
            if (got) {
                return true;
            }
            int left_ms = static_cast<int>(ms_between(Clock::now(), deadline));
            if (left_ms <= 0) {
                return false;
            }
            pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&pfd, 1, left_ms);
        }
    };

    while (static_cast<int>(result.ms.size()) + result.taps_lost < presses) {
        if (!route.room_left()) {
            result.error = "the map ran out of room";
            break;
        }
        // Let the point run its course, then wait a random part of a frame.
        Clock::time_point seen;
        while (!route.run_done(head)) {
            if (!wait_damage(1000, seen)) {
                result.error = "the window stopped changing";
                break;
            }
            head.follow(Step{});
        }
        if (!result.error.empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(phase_ms(rng)));
        Step to = route.next(head);

        auto pressed = Clock::now();
        press(keysym_of(to), true);
        if (tap_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(tap_ms));
            press(keysym_of(to), false);
        }
        bool turned = false;
        int frames_after = 0;
        while (!turned) {
            if (!wait_damage(1000, seen)) {
                break;
            }
            turned = head.follow(to);
            if (tap_ms > 0 && !turned && ++frames_after >= 5) {
                break;
            }
        }
        if (tap_ms > 0 && !turned) {
            // Lost: held down now until the head turns, so the route goes on.
            ++result.taps_lost;
            press(keysym_of(to), true);
            while (!turned && wait_damage(1000, seen)) {
                turned = head.follow(to);
            }
            press(keysym_of(to), false);
            if (turned) {
                route.turned();
                continue;
            }
        }
        if (tap_ms == 0) {
            press(keysym_of(to), false);
        }
        if (!turned) {
            result.error = "a press was not seen to turn the point";
            break;
        }
        result.ms.push_back(ms_between(pressed, seen));
        result.seen_at.push_back(std::chrono::duration<double>(seen.time_since_epoch()).count());
        route.turned();
    }
    if (frames.size() > 2) {
        result.fps = (frames.size() - 1) / (ms_between(frames.front(), frames.back()) / 1000.0);
    }
    XDamageDestroy(dpy, damage);
    XSync(dpy, False);
    return result;
}
