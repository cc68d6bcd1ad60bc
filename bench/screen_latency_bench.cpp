// ENTER -> the whole next screen, as a caller on loopback TCP feels it, beside its floor in
// the same run: a sized echo, a process of its own that answers the same two keys ("N" and
// ENTER) with as many bytes as the door's answer, in one write, on the same kind of
// connection. The samples alternate between the two, so both see the same machine.
//   Screen3KB   the demo's SUNSET.ANS (3.4 KB)
//   Screen6KB   the demo's LIGHTHSE.ANS (5.7 KB)
//   Screen64KB  a 19-line screen of dense colour with a SAUCE record, 64.7 KB
// The gallery is the one screen 40 times over; the caller delays its ACKs (TCP_QUICKACK
// off after every read) and thinks between keys. Counters: the door's and the floor's
// median and p90 in microseconds, and the ratio of the medians.
// GW_BENCH_KEYS sets the samples per screen (default 100), GW_BENCH_THINK_MS the think
// time (default 50).
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
using gw::bench::DoorOnTcp;
using gw::bench::Sample;
using gw::bench::TcpPair;
using gw::test::ByteCaller;
using gw::test::DoorProcess;
using gw::test::NodeDir;

int samples() { return env_int("GW_BENCH_KEYS", 100); }

constexpr int kScreens = 40;


// The gallery: one screen as S1 .. S40.
void gallery_of(const NodeDir& dir, const std::string& screen) {
    std::string catalogue;
    for (int i = 1; i <= kScreens; ++i) {
        std::string name = "S" + std::to_string(i);
        gw::test::spit(dir.door / (name + ".ANS"), screen);
        name.resize(8, ' ');
        catalogue += name;
    }
    catalogue.resize(800, ' ');
    gw::test::spit(gw::test::find_nocase(dir.door, "ANSIINFO.DAT"), catalogue);
}

// The door on the accepted end of a TCP pair as fd:5, brought to screen 1 of the viewer.
struct DoorInViewer : DoorOnTcp {
    int shown = 1;

    explicit DoorInViewer(const std::string& screen)
        : DoorOnTcp([&screen](const NodeDir& dir) { gallery_of(dir, screen); }) {}
    bool to_first_screen() { return to_main_menu() && to_viewer(0); }
    // V at the main menu, then B once the view box's prompt waits (row 13, column 15).
    bool to_viewer(size_t mark) {
        caller->send("V");
        if (!caller->wait_for("\x1b[13;15f", mark)) return false;
        caller->send("B");
        if (!caller->wait_for("1 of 40", mark)) return false;
        caller->settle(200);
        shown = 1;
        return true;
    }
    // N + ENTER to the next screen's last bytes (the position and the prompt placed in its
    // bracket); back to the first after the last. The answer's length, 0 on failure.
    size_t next_screen() {
        const size_t mark = caller->size();
        if (shown == kScreens) {
            caller->send("Q\r");
            if (!caller->wait_for("Make your selection:", mark)) return 0;
            caller->settle(100);
            if (!to_viewer(caller->size())) return 0;
            return next_screen();
        }
        ++shown;
        caller->send("N\r");
        const std::string tail = std::to_string(shown) + " of 40  ";
        if (!caller->wait_for(tail, mark) || !caller->wait_for("\x1b[22;11f", mark)) return 0;
        return caller->size() - mark;
    }
};

// The floor: a process of its own that answers every two bytes with `answer` bytes in
// one write, on the accepted end of its own TCP pair (TCP_NODELAY, as the door's).
struct SizedEcho {
    TcpPair pair;
    pid_t pid = -1;
    std::unique_ptr<ByteCaller> caller;

    explicit SizedEcho(size_t answer) {
        const int fd = pair.accepted, other = pair.client;
        pid = fork();
        if (pid == 0) {
            close(other);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const std::string out(answer, 'x');
            char in[64];
            size_t got = 0;
            for (;;) {
                const ssize_t n = read(fd, in, sizeof in);
                if (n <= 0) _exit(0);
                for (got += static_cast<size_t>(n); got >= 2; got -= 2)
                    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(0);
            }
        }
        close(pair.accepted);
        pair.accepted = -1;
        caller = std::make_unique<ByteCaller>(pair.client, [this] { pair.delay_acks(); });
    }
    ~SizedEcho() {
        shutdown(pair.client, SHUT_RDWR);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool answer(size_t length) {
        const size_t mark = caller->size();
        caller->send("N\r");
        return caller->wait_size(mark + length);
    }
};

void BM_ScreenToWholeScreen(benchmark::State& state, const std::string& screen) {
    for (auto _ : state) {
        DoorInViewer door(screen);
        if (!door.to_first_screen()) {
            state.SkipWithError("the door did not reach the viewer");
            return;
        }
        // The answer's length, learnt once; the floor sends as much.
        const size_t length = door.next_screen();
        if (length == 0) {
            state.SkipWithError("a screen did not come whole");
            return;
        }
        SizedEcho echo(length);
        Sample door_us, floor_us;
        for (int i = 0; i < samples(); ++i) {
            think();
            auto t0 = Clock::now();
            if (door.next_screen() == 0) {
                state.SkipWithError("a screen did not come whole");
                return;
            }
            door_us.add(t0);
            think();
            t0 = Clock::now();
            if (!echo.answer(length)) {
                state.SkipWithError("the sized echo did not answer");
                return;
            }
            floor_us.add(t0);
        }
        state.SetIterationTime(door_us.total() / 1e6);
        state.counters["answer_bytes"] = static_cast<double>(length);
        state.counters["door_median_us"] = door_us.median();
        state.counters["door_p90_us"] = door_us.percentile(90);
        state.counters["floor_median_us"] = floor_us.median();
        state.counters["floor_p90_us"] = floor_us.percentile(90);
        state.counters["ratio_median"] = door_us.median() / floor_us.median();
    }
}

std::string demo_screen(const char* name) { return gw::test::slurp(gw::test::source_dir() / "demo" / name); }

BENCHMARK_CAPTURE(BM_ScreenToWholeScreen, Screen3KB, demo_screen("SUNSET.ANS"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScreenToWholeScreen, Screen6KB, demo_screen("LIGHTHSE.ANS"))
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScreenToWholeScreen, Screen64KB, gw::bench::dense_screen())
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
