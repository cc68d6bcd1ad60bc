// A caller's key flood against the built door on an inherited socket, at the title
// screen's ENTER prompt: the door's peak resident memory and how fast it takes the
// keys in, for keys it answers (a bell once the line is full) and keys it ignores.
// GW_BENCH_FLOOD_MB sets the flood's size (default 100).
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>
#include <linux/sockios.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench_support.h"
#include "support/byte_caller.h"
#include "support/door_process.h"

namespace {

using gw::bench::Clock;
using gw::test::ByteCaller;
using gw::test::DoorProcess;
using gw::test::NodeDir;

size_t flood_bytes() {
    const char* v = std::getenv("GW_BENCH_FLOOD_MB");
    return static_cast<size_t>(v ? std::max(1, std::atoi(v)) : 100) << 20;
}

// A field of /proc/PID/status in KiB (VmHWM: peak resident, VmRSS: resident now).
long status_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Bytes written on fd that the other end has not read yet.
int unread_by_peer(int fd) {
    int n = 0;
    return ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

void BM_KeyFlood(benchmark::State& state, char key) {
    const size_t total = flood_bytes();
    for (auto _ : state) {
        NodeDir dir;
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        const int child_end = sv[1], our_end = sv[0];
        DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, [=] {
            close(our_end);
            dup2(child_end, 5);
        });
        close(sv[1]);
        ByteCaller caller(sv[0]);
        if (!caller.wait_for("to Continue")) {
            state.SkipWithError("the door did not reach the title prompt");
            return;
        }
        caller.settle(300);
        const long start_kib = status_kib(door.pid(), "VmRSS");

        // The caller reads whatever comes back while it floods.
        std::atomic<bool> stop{false};
        std::atomic<size_t> answered{0};
        std::thread reader([&] {
            char buf[65536];
            while (!stop) {
                pollfd p{sv[0], POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0) break;
                if (n > 0) answered += static_cast<size_t>(n);
            }
        });
        const std::string keys(65536, key);
        const auto t0 = Clock::now();
        size_t sent = 0;
        while (sent < total && door.running()) {
            pollfd p{sv[0], POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) continue;
            const ssize_t n =
                send(sv[0], keys.data(), std::min(keys.size(), total - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        // Every key has been taken in by the door.
        while (unread_by_peer(sv[0]) > 0 && !door.wait(0)) usleep(1000);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const long peak_kib = status_kib(door.pid(), "VmHWM");
        const long end_kib = status_kib(door.pid(), "VmRSS");
        const bool alive = door.running();
        stop = true;
        reader.join();

        state.SetIterationTime(seconds);
        state.counters["flood_mib"] = static_cast<double>(sent) / (1 << 20);
        state.counters["mib_per_s"] = static_cast<double>(sent) / (1 << 20) / seconds;
        state.counters["rss_start_mib"] = start_kib / 1024.0;
        state.counters["rss_peak_mib"] = peak_kib / 1024.0;
        state.counters["rss_end_mib"] = end_kib / 1024.0;
        state.counters["answer_bytes"] = static_cast<double>(answered);
        state.counters["door_still_running"] = alive ? 1 : 0;
    }
}

// 'x' fills the ENTER prompt's 80 places, then every further one rings the caller's bell.
BENCHMARK_CAPTURE(BM_KeyFlood, AnsweredKeys, 'x')->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
// Ctrl-A is no key of the prompt: nothing is sent back.
BENCHMARK_CAPTURE(BM_KeyFlood, IgnoredKeys, '\x01')->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
