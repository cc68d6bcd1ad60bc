// What a caller on TCP feels: the built door is handed an accepted loopback TCP socket
// as fd:N, as many BBSes do it, without TCP_NODELAY; the caller's side delays its ACKs
// (TCP_QUICKACK off after every read) and thinks between keys as a person does.
//   BM_EchoServerFloor      a trivial echo server on the same kind of socket, the floor
//   BM_KeyToWholeAnswer     a key at the main menu to the last byte of its answer
//   BM_ScreenToWholeAnswer  N + ENTER in the viewer to the last byte of the next screen
//   BM_StartToTitle         start to the whole title screen, the caller answering at once,
//   BM_ExecTrueFloor        beside fork + exec of /bin/true
// Counters: median/p99 in microseconds (milliseconds for the start), and data segments
// the door's socket sent per answer (TCP_INFO; one per write for answers below the MSS).
// GW_BENCH_KEYS sets the number of keys (default 1000), GW_BENCH_THINK_MS the think time
// (default 50).
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/byte_caller.h"
#include "support/door_process.h"
#include "support/loopback.h"

namespace {

using gw::bench::Clock;
using gw::bench::env_int;
using gw::bench::think;
using gw::bench::Sample;
using gw::bench::Starts;
using gw::bench::DoorOnTcp;
using gw::bench::TcpPair;
using gw::test::ByteCaller;
using gw::test::DoorProcess;
using gw::test::NodeDir;

int keys() { return env_int("GW_BENCH_KEYS", 1000); }



void BM_EchoServerFloor(benchmark::State& state) {
    for (auto _ : state) {
        TcpPair pair;
        std::thread server([fd = pair.accepted] {
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) return;
                (void)!::write(fd, buf, static_cast<size_t>(n));
            }
        });
        ByteCaller caller(pair.client, [&pair] { pair.delay_acks(); });
        Sample s;
        for (int i = 0; i < keys(); ++i) {
            think();
            const size_t mark = caller.size();
            const auto t0 = Clock::now();
            caller.send("x");
            if (!caller.wait_size(mark + 1)) break;
            s.add(t0);
        }
        s.report(state);
        shutdown(pair.client, SHUT_RDWR);
        server.join();
    }
}
BENCHMARK(BM_EchoServerFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);


// One answer, learnt once: its length, then every later answer to the same key is
// complete when that many bytes have come.
size_t answer_length(ByteCaller& c, std::string_view key) {
    const size_t mark = c.size();
    c.send(key);
    c.settle(500);
    return c.size() - mark;
}

void BM_KeyToWholeAnswer(benchmark::State& state) {
    for (auto _ : state) {
        DoorOnTcp run;
        if (!run.to_main_menu()) {
            state.SkipWithError("the door did not reach the main menu");
            return;
        }
        // x is no menu key: its answer is the echo, the line end and the prompt placed again.
        const size_t length = answer_length(*run.caller, "x");
        Sample s;
        const uint32_t segments_before = run.pair.data_segments_out();
        for (int i = 0; i < keys(); ++i) {
            think();
            const size_t mark = run.caller->size();
            const auto t0 = Clock::now();
            run.caller->send("x");
            if (!run.caller->wait_size(mark + length)) {
                state.SkipWithError("an answer did not come whole");
                return;
            }
            s.add(t0);
        }
        s.report(state);
        state.counters["answer_bytes"] = static_cast<double>(length);
        state.counters["segments_per_key"] =
            static_cast<double>(run.pair.data_segments_out() - segments_before) / keys();
    }
}
BENCHMARK(BM_KeyToWholeAnswer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kScreens = 40;

void gallery(const NodeDir& dir) { dir.gallery_of_pictures(kScreens); }

void BM_ScreenToWholeAnswer(benchmark::State& state) {
    for (auto _ : state) {
        Sample s;
        uint32_t segments = 0;
        int screens = 0;
        for (int round = 0; screens < std::min(keys(), 200); ++round) {
            DoorOnTcp run(gallery);
            if (!run.to_main_menu()) {
                state.SkipWithError("the door did not reach the main menu");
                return;
            }
            run.caller->send("V");
            run.caller->wait_for("[B]eginning");
            run.caller->send("B");
            run.caller->wait_for("1 of 40");
            run.caller->settle(300);
            const uint32_t before = run.pair.data_segments_out();
            for (int i = 2; i <= kScreens && screens < std::min(keys(), 200); ++i, ++screens) {
                think();
                const size_t mark = run.caller->size();
                const auto t0 = Clock::now();
                run.caller->send("N\r");
                // The answer ends with the position and the prompt placed in its bracket.
                const std::string tail = std::to_string(i) + " of 40  ";
                if (!run.caller->wait_for(tail, mark) || !run.caller->wait_for("\x1b[22;11f", mark)) {
                    state.SkipWithError("a screen did not come whole");
                    return;
                }
                s.add(t0);
            }
            segments += run.pair.data_segments_out() - before;
        }
        s.report(state);
        state.counters["segments_per_screen"] = static_cast<double>(segments) / screens;
    }
}
BENCHMARK(BM_ScreenToWholeAnswer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartToTitle(benchmark::State& state) {
    Starts starts;
    for (auto _ : state) {
        DoorOnTcp run;
        if (!run.caller->wait_for("to Continue")) {
            state.SkipWithError("no title");
            return;
        }
        starts.add(state, run.door->started());
    }
    starts.report(state);
}
BENCHMARK(BM_StartToTitle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExecTrueFloor(benchmark::State& state) {
    Starts starts;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/true", "true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        starts.add(state, t0);
    }
    starts.report(state);
}
BENCHMARK(BM_ExecTrueFloor)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
