// The game's own handling of the signals that ask a program to end, and of
// a standard output that has gone away.

#include "platform/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/display.h"

namespace {

constexpr int end_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t end_signal_count = sizeof end_signals / sizeof end_signals[0];

// Written by the handler, which may run on any thread that does not block
// the signal; a lock-free atomic is safe there.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

bool inherited_ignored[end_signal_count] = {};
sigset_t mask_before_hold;

extern "C" void on_end_signal(int number)
{
    // The first signal is the one that ended the run.
    int none = 0;
    received.compare_exchange_strong(none, number);
}

}  // namespace

void hold_end_signals()
{
    sigset_t held;
    sigemptyset(&held);
    for (std::size_t i = 0; i < end_signal_count; ++i) {
        sigaddset(&held, end_signals[i]);
        struct sigaction now {};
        sigaction(end_signals[i], nullptr, &now);
        inherited_ignored[i] = now.sa_handler == SIG_IGN;
    }
    pthread_sigmask(SIG_BLOCK, &held, &mask_before_hold);
}

void take_over_end_signals()
{
    for (std::size_t i = 0; i < end_signal_count; ++i) {
        struct sigaction action {};
        action.sa_handler = inherited_ignored[i] ? SIG_IGN : on_end_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(end_signals[i], &action, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

int end_signal_received()
{
    return received;
}

void protect_console_output()
{
    // A standard descriptor left closed would be handed to the next file or
    // socket opened, the X connection among them, and console lines would
    // then be written into it. /dev/null takes its place.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
    // A reader that has gone away (`trails | head -1`) makes a write fail
    // with EPIPE instead of ending the game; the line is simply lost.
    signal(SIGPIPE, SIG_IGN);
}

int ending_signal()
{
    return end_signal_received();
}
