#pragma once

// What a running process costs the machine, from the scheduler's own counts
// in /proc/PID/task/*/schedstat: nanoseconds on a processor and the number of
// times each thread was put on one, which for a thread that sleeps between
// short bursts is the number of times it woke the processor.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

struct ThreadCost {
    // Share of one core, percent, and wake-ups a second.
    double cpu_percent = 0;
    double wakeups_per_second = 0;
};

struct ProcessCost {
    double cpu_percent = 0;
    double wakeups_per_second = 0;
    // By thread, keyed by its place among the process's threads: "main" for
    // the thread that runs main(), then "thread 1", "thread 2"... in the
    // order they were started.
    std::map<std::string, ThreadCost> threads;
};

// Sleeps `seconds` and returns what `pid` cost meanwhile. A thread started
// during the interval counts from its start. With `meanwhile`, that is
// called over and over instead of sleeping, with the seconds since the
// start, and must itself wait a little each time (a benchmark that presses
// keys during the measurement); the threads are looked at after each call,
// and one that ends meanwhile (a sound device's thread) counts up to the
// last look. Without it, a thread that ended is not counted.
ProcessCost measure_process_cost(pid_t pid, double seconds, const std::function<void(double)>& meanwhile = {});
