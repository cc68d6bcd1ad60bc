// What the benchmarks that time the door from outside share: samples of a latency and
// the counters they report.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

}  // namespace gw::bench
