// The door with a remote caller on an inherited socket: CPU used while the caller sits
// idle at the main menu, the time from a key to its echo, and the time from start to
// the ANSI probe.
#include <poll.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_support.h"
#include "support/byte_caller.h"
#include "support/door_process.h"

namespace {

using gw::bench::Clock;
using gw::test::ByteCaller;
using gw::test::DoorProcess;
using gw::test::NodeDir;

struct RemoteRun {
    NodeDir dir;
    int sv[2] = {-1, -1};
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<ByteCaller> caller;

    RemoteRun() {
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        int child_end = sv[1], our_end = sv[0];
        door = std::make_unique<DoorProcess>(dir, std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"}},
                                             [=] {
                                                 close(our_end);
                                                 dup2(child_end, 5);
                                             });
        close(sv[1]);
        caller = std::make_unique<ByteCaller>(sv[0]);
    }
    bool to_main_menu() { return gw::bench::to_main_menu(*caller); }
    ~RemoteRun() {
        caller.reset();  // hang up
        door->wait(20000);
    }
};

// CPU time of a process in nanoseconds, from the scheduler's own account
// (/proc/PID/schedstat), which is finer than the clock ticks of /proc/PID/stat.
double cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    in >> ns;
    return ns;
}

// Clock ticks of user + system time of a process.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close_paren = all.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(all.substr(close_paren + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    return utime + stime;
}

int idle_seconds() {
    const char* v = getenv("GW_BENCH_IDLE_SECONDS");
    return v ? std::max(1, atoi(v)) : 60;
}

void BM_IdleAtMainMenuCpu(benchmark::State& state) {
    for (auto _ : state) {
        RemoteRun run;
        if (!run.to_main_menu()) {
            state.SkipWithError("door did not reach the main menu");
            return;
        }
        int seconds = idle_seconds();
        long before = cpu_ticks(run.door->pid());
        double before_ns = cpu_ns(run.door->pid());
        auto t0 = Clock::now();
        // Stay connected and idle (the door's port refresh falls into the first minute).
        run.caller->settle(seconds * 1000);
        while (Clock::now() - t0 < std::chrono::seconds(seconds)) run.caller->settle(100);
        long after = cpu_ticks(run.door->pid());
        double after_ns = cpu_ns(run.door->pid());
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        double cpu_s = before_ns >= 0 && after_ns >= 0
                           ? (after_ns - before_ns) / 1e9
                           : static_cast<double>(after - before) /
                                 static_cast<double>(sysconf(_SC_CLK_TCK));
        state.SetIterationTime(wall);
        state.counters["cpu_ms_per_minute"] = cpu_s * 1000.0 * 60.0 / wall;
        state.counters["percent_of_core"] = 100.0 * cpu_s / wall;
        state.counters["idle_seconds"] = wall;
        state.counters["still_connected"] = run.door->running() ? 1 : 0;
    }
}
BENCHMARK(BM_IdleAtMainMenuCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_KeyToEcho(benchmark::State& state) {
    for (auto _ : state) {
        RemoteRun run;
        if (!run.to_main_menu()) {
            state.SkipWithError("door did not reach the main menu");
            return;
        }
        // x and z are no menu keys: the door only echoes them inside the bracket.
        gw::bench::Sample sample;
        for (int i = 0; i < 1000; ++i) {
            const char* key = (i % 2) ? "z" : "x";
            size_t mark = run.caller->size();
            auto t0 = Clock::now();
            run.caller->send(key);
            if (!run.caller->wait_for(key, mark, 5000)) {
                state.SkipWithError("no echo");
                return;
            }
            sample.add(t0);
        }
        sample.report(state);
    }
}
BENCHMARK(BM_KeyToEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartToProbe(benchmark::State& state) {
    gw::bench::Starts starts;
    for (auto _ : state) {
        RemoteRun run;
        if (!run.caller->wait_for("\x1b[6n")) {
            state.SkipWithError("no probe");
            return;
        }
        starts.add(state, run.door->started());
    }
    starts.report(state);
}
BENCHMARK(BM_StartToProbe)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
