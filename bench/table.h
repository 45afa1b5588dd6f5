#pragma once

// The benchmark's table: one row per figure, its measured value beside its
// target, and the helpers that make the values.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// One row of the table; `met` says whether the value meets the target.
inline void row(const char* figure, const std::string& value, const char* target, bool met)
{
    std::printf("| %-56s | %-29s | %-14s | %-4s |\n", figure, value.c_str(), target, met ? "met" : "MISS");
}

inline std::string fmt(const char* format, double a, double b = 0, double c = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// The p-th percentile (0-100) of `v`, nearest rank; 0 for no values.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
