#pragma once

// Inside the platform folder only: the library's lock on the X connection.

#include <allegro.h>
#include <xalleg.h>

// Holds the library's X lock for a scope, so that its input thread stays off
// the connection and its tables meanwhile. The lock may be taken again by
// the same thread (the library does so itself).
class XLockGuard {
public:
    XLockGuard() { lock(); }
    ~XLockGuard() { unlock(); }
    XLockGuard(const XLockGuard&) = delete;
    XLockGuard& operator=(const XLockGuard&) = delete;

private:
#if defined(__clang__)
#pragma clang diagnostic push
// The library's lock macros count on a volatile field, as C code may.
#pragma clang diagnostic ignored "-Wdeprecated-volatile"
#endif
    static void lock() { XLOCK(); }
    static void unlock() { XUNLOCK(); }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
};
