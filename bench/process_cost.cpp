#include "process_cost.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

struct Counts {
    double cpu_ns = 0;
    double runs = 0;
};

// By thread id; thread ids grow in the order threads are started.
std::map<long, Counts> read_counts(pid_t pid)
{
    std::map<long, Counts> counts;
    std::error_code ec;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream f(task.path() / "schedstat");
        Counts c;
        double waiting_ns = 0;
        if (f >> c.cpu_ns >> waiting_ns >> c.runs) {
            counts[std::stol(task.path().filename().string())] = c;
        }
    }
    return counts;
}

}  // namespace

ProcessCost measure_process_cost(pid_t pid, double seconds, const std::function<void(double)>& meanwhile)
{
    auto before = read_counts(pid);
    auto t0 = std::chrono::steady_clock::now();
    // The counts last seen of every thread, so that one that ends meanwhile
    // (a sound device's thread, gone when the device closes) still counts,
    // up to the last look before its end.
    std::map<long, Counts> after;
    if (meanwhile) {
        for (double t = 0; t < seconds; t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()) {
            meanwhile(t);
            for (const auto& [tid, c] : read_counts(pid)) {
                after[tid] = c;
            }
        }
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    for (const auto& [tid, c] : read_counts(pid)) {
        after[tid] = c;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    ProcessCost cost;
    int started = 0;
    for (const auto& [tid, end] : after) {
        Counts start = before.count(tid) != 0 ? before.at(tid) : Counts{};
        ThreadCost t;
        t.cpu_percent = 100.0 * (end.cpu_ns - start.cpu_ns) * 1e-9 / elapsed;
        t.wakeups_per_second = (end.runs - start.runs) / elapsed;
        std::string name = tid == pid ? "main" : "thread " + std::to_string(++started);
        cost.threads[name] = t;
        cost.cpu_percent += t.cpu_percent;
        cost.wakeups_per_second += t.wakeups_per_second;
    }
    return cost;
}
