// What the benchmarks that time the door from outside share: samples of a latency and
// the counters they report.
#pragma once

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "support/byte_caller.h"
#include "support/door_process.h"
#include "support/loopback.h"

namespace gw::bench {

using Clock = std::chrono::steady_clock;

// A whole number from the environment, fallback when it is unset or not above 0.
inline int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
// The caller's think time between keys, GW_BENCH_THINK_MS (default 50).
inline int think_ms() { return env_int("GW_BENCH_THINK_MS", 50); }
inline void think() { std::this_thread::sleep_for(std::chrono::milliseconds(think_ms())); }

// A connected loopback TCP pair as a BBS has it after accept(): neither end has
// TCP_NODELAY; with delayed_acks the client end delays its ACKs (delay_acks() again after
// every read keeps it so). The client end goes to the caller, who closes it.
struct TcpPair {
    int client = -1, accepted = -1;
    explicit TcpPair(bool delayed_acks = true) {
        int port = 0;
        const int lfd = gw::test::listen_loopback(port);
        client = gw::test::connect_loopback(port);
        accepted = accept(lfd, nullptr, nullptr);
        close(lfd);
        if (delayed_acks) delay_acks();
    }
    ~TcpPair() {
        if (accepted >= 0) close(accepted);
    }
    TcpPair(const TcpPair&) = delete;
    TcpPair& operator=(const TcpPair&) = delete;
    void delay_acks() const {
        int off = 0;
        setsockopt(client, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
    }
    // Data segments sent so far from the accepted end (the door's).
    uint32_t data_segments_out() const {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (getsockopt(accepted, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return 0;
        return info.tcpi_data_segs_out;
    }
};

// Title screen, ENTER, the main menu drawn and quiet.
inline bool to_main_menu(gw::test::ByteCaller& caller) {
    if (!caller.wait_for("to Continue")) return false;
    caller.send("\r");
    if (!caller.wait_for("Make your selection:")) return false;
    caller.settle(300);
    return true;
}

// The door on the accepted end of a TCP pair, as fd:5.
struct DoorOnTcp {
    gw::test::NodeDir dir;
    TcpPair pair;
    std::unique_ptr<gw::test::DoorProcess> door;
    std::unique_ptr<gw::test::ByteCaller> caller;

    explicit DoorOnTcp(const std::function<void(const gw::test::NodeDir&)>& prepare = {}) {
        if (prepare) prepare(dir);
        const int accepted = pair.accepted, client = pair.client;
        door = std::make_unique<gw::test::DoorProcess>(
            dir, std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"}}, [=] {
                close(client);
                dup2(accepted, 5);
            });
        caller = std::make_unique<gw::test::ByteCaller>(pair.client, [this] { pair.delay_acks(); });
    }
    ~DoorOnTcp() {
        shutdown(pair.client, SHUT_RDWR);
        door->wait(10000);
    }
    bool to_main_menu() { return bench::to_main_menu(*caller); }
};

// One sample per answer, in microseconds: the iteration time is their sum, the counters
// their median, 99th percentile and maximum.
struct Sample {
    std::vector<double> us;
    // The time since t0, which is also returned.
    double add(Clock::time_point t0) {
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        return us.back();
    }
    double total() const {
        double sum = 0;
        for (double v : us) sum += v;
        return sum;
    }
    // The sample p percent of the way up the sorted samples (for the median, the upper
    // one of a middle pair); 0 with none.
    double percentile(size_t p) const {
        if (us.empty()) return 0;
        std::vector<double> sorted = us;
        const size_t i = std::min(sorted.size() - 1, sorted.size() * p / 100);
        const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(i);
        std::nth_element(sorted.begin(), at, sorted.end());
        return *at;
    }
    double median() const { return percentile(50); }
    void report(benchmark::State& state) {
        if (us.empty()) return;
        state.SetIterationTime(total() / 1e6);
        state.counters["median_us"] = median();
        state.counters["p99_us"] = percentile(99);
        state.counters["max_us"] = *std::max_element(us.begin(), us.end());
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
