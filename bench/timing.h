// The clock and the spread of a figure, for the benchmarks that time whole
// runs side by side themselves.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

// Seconds on the monotonic clock.
inline double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Spread {
    double Median, Min, Max;
};

inline Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}
