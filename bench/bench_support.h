// What the benchmarks that time the door from outside share: samples of a latency and
// the counters they report.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace gw::bench {

using Clock = std::chrono::steady_clock;

// One sample per answer, in microseconds: the iteration time is their sum, the counters
// their median, 99th percentile and maximum.
struct Sample {
    std::vector<double> us;
    void add(Clock::time_point t0) {
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    void report(benchmark::State& state) {
        if (us.empty()) return;
        double total = 0;
        for (double v : us) total += v;
        std::sort(us.begin(), us.end());
        state.SetIterationTime(total / 1e6);
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["max_us"] = us.back();
        state.counters["samples"] = static_cast<double>(us.size());
    }
};

// One sample per iteration, in milliseconds (a start, an exec): median and maximum.
struct Starts {
    std::vector<double> ms;
    void add(benchmark::State& state, Clock::time_point t0) {
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    void report(benchmark::State& state) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
};

// 19 rows of 80 cells, each cell placed and coloured on its own (as drawing programs save
// dense art), then Ctrl-Z and a SAUCE record: 64.7 KB.
inline std::string dense_screen() {
    std::string art;
    for (int row = 1; row <= 19; ++row) {
        for (int col = 1; col <= 80; ++col) {
            char cell[96];
            std::snprintf(cell, sizeof cell, "\x1b[0m\x1b[%d;%dH\x1b[0;%d;%d;3%d;4%dm\x1b[%d;3%dm\x1b[4%d;%dm%c",
                          row, col, (row + col) % 2 ? 1 : 5, col % 3 ? 22 : 1, (row * col) % 8,
                          (row + 2 * col) % 8, col % 2 ? 25 : 5, (row + col) % 8, (col + 3) % 8,
                          row % 2 ? 27 : 22, "\xb0\xb1\xb2\xdb"[(row + col) % 4]);
            art += cell;
        }
        art += "\x1b[0m\r\n";
    }
    art += '\x1a';
    std::string sauce = "SAUCE00" + std::string(121, ' ');
    art += sauce;
    return art;
}

}  // namespace gw::bench
