// A caller's key flood against the built door on an inherited loopback TCP connection, at
// the title screen's ENTER prompt, beside its floor in the same run: an echo server (a
// process of its own on the same kind of connection) that sends back, for every key, as
// many bytes as the door answers it with (none for ignored keys, one for a plain echo).
// Reported: keys taken in per second (MiB/s), CPU seconds per MiB of keys, the door's peak
// resident memory, and the ratios door/floor.
//   AnsweredKeys  'x' fills the prompt's 80 places, then every further one rings the bell
//   IgnoredKeys   Ctrl-A is no key of the prompt: nothing is sent back
// GW_BENCH_FLOOD_MB sets the flood's size (default 100). GW_BENCH_STRACE=FILE runs the door
// under `strace -c -o FILE` (the system calls of one flood, e.g. polls per read).
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "support/byte_caller.h"
#include "support/door_process.h"
#include "support/loopback.h"

namespace {

using gw::bench::Clock;
using gw::bench::TcpPair;
using gw::test::DoorProcess;
using gw::test::NodeDir;

size_t flood_bytes() {
    const char* v = std::getenv("GW_BENCH_FLOOD_MB");
    return static_cast<size_t>(v ? std::max(1, std::atoi(v)) : 100) << 20;
}

// User + system CPU seconds a process has used (/proc/PID/stat).
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::atol(f.c_str());
        if (i == 15) {
            stime = std::atol(f.c_str());
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int queued(int fd, unsigned long request) {
    int n = 0;
    return ioctl(fd, request, &n) == 0 ? n : -1;
}


struct FloodResult {
    double seconds = 0, cpu = 0;
    size_t sent = 0, answered = 0;
    long peak_kib = -1;
    bool alive = false;
};

// Floods the caller's end with total bytes of key while a reader takes whatever comes
// back; done when every key has been read by the far end's program.
FloodResult flood(TcpPair& pair, pid_t peer, char key, size_t total, const std::function<bool()>& peer_running) {
    FloodResult r;
    std::atomic<bool> stop{false};
    std::atomic<size_t> answered{0};
    std::thread reader([&] {
        static char buf[1 << 20];
        while (!stop) {
            pollfd p{pair.client, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(pair.client, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) break;
            if (n > 0) answered += static_cast<size_t>(n);
        }
    });
    const std::string keys(65536, key);
    const double cpu0 = cpu_seconds(peer);
    const auto t0 = Clock::now();
    while (r.sent < total && peer_running()) {
        pollfd p{pair.client, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        const ssize_t n = send(pair.client, keys.data(), std::min(keys.size(), total - r.sent),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) r.sent += static_cast<size_t>(n);
    }
    // Taken in: nothing left in flight, nothing unread on the far end's socket.
    while (peer_running() && (queued(pair.client, SIOCOUTQ) > 0 || queued(pair.accepted, SIOCINQ) > 0))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = cpu_seconds(peer) - cpu0;
    r.peak_kib = gw::test::peak_resident_kb(peer);
    r.alive = peer_running();
    // What is still on its way back counts too.
    for (size_t last = ~size_t{0}; last != answered;) {
        last = answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.answered = answered;
    stop = true;
    reader.join();
    return r;
}

// The floor: a process of its own that sends back per bytes for every byte it reads, on
// the accepted end of a pair whose accepted end stays open here too, so its unread bytes
// can be asked (as the door's).
FloodResult floor_flood(char key, size_t total, size_t per) {
    TcpPair pair(false);
    const int fd = pair.accepted, other = pair.client;
    const pid_t pid = fork();
    if (pid == 0) {
        close(other);
        static char in[4096];
        std::string out(sizeof in * std::max<size_t>(per, 1), 'x');
        for (;;) {
            const ssize_t n = read(fd, in, sizeof in);
            if (n <= 0) _exit(0);
            for (size_t left = static_cast<size_t>(n) * per, at = 0; left > 0;) {
                const ssize_t w = write(fd, out.data() + at, left);
                if (w <= 0) _exit(0);
                left -= static_cast<size_t>(w);
                at += static_cast<size_t>(w);
            }
        }
    }
    FloodResult r = flood(pair, pid, key, total, [pid] { return waitpid(pid, nullptr, WNOHANG) == 0; });
    shutdown(pair.client, SHUT_RDWR);
    close(pair.client);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return r;
}

// The door at its title prompt on the accepted end, as fd:5.
FloodResult door_flood(benchmark::State& state, char key, size_t total) {
    NodeDir dir;
    TcpPair pair(false);
    const int accepted = pair.accepted, caller = pair.client;
    std::string binary = gw::test::door_binary();
    std::vector<std::string> args = {"GW.CFG"};
    if (const char* trace = std::getenv("GW_BENCH_STRACE"); trace && *trace) {
        args = {"-c", "-o", std::string(trace) + "." + (key == 'x' ? "answered" : "ignored"), binary, "GW.CFG"};
        binary = "/usr/bin/strace";
    }
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, [=] {
        close(caller);
        dup2(accepted, 5);
    }, args, binary);
    gw::test::ByteCaller probe(dup(pair.client));
    if (!probe.wait_for("to Continue")) {
        state.SkipWithError("the door did not reach the title prompt");
        return {};
    }
    probe.settle(300);
    // Under strace the door is the tracer's child.
    pid_t pid = door.pid();
    if (binary == "/usr/bin/strace") {
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        children >> pid;
    }
    FloodResult r = flood(pair, pid, key, total, [&] { return door.running() && !door.wait(0); });
    shutdown(pair.client, SHUT_RDWR);
    close(pair.client);
    door.wait(10000);
    return r;
}

void report(benchmark::State& state, const FloodResult& door, const FloodResult& floor) {
    const double mib = static_cast<double>(door.sent) / (1 << 20);
    const double floor_mib = static_cast<double>(floor.sent) / (1 << 20);
    state.SetIterationTime(door.seconds);
    state.counters["flood_mib"] = mib;
    state.counters["door_mib_per_s"] = mib / door.seconds;
    state.counters["floor_mib_per_s"] = floor_mib / floor.seconds;
    state.counters["throughput_floor_over_door"] = (floor_mib / floor.seconds) / (mib / door.seconds);
    state.counters["door_cpu_s_per_mib"] = door.cpu / mib;
    state.counters["floor_cpu_s_per_mib"] = floor.cpu / floor_mib;
    state.counters["door_answer_mib_per_s"] = static_cast<double>(door.answered) / (1 << 20) / door.seconds;
    state.counters["floor_answer_mib_per_s"] = static_cast<double>(floor.answered) / (1 << 20) / floor.seconds;
    state.counters["door_rss_peak_mib"] = static_cast<double>(door.peak_kib) / 1024.0;
    state.counters["door_still_running"] = door.alive ? 1 : 0;
}

void BM_KeyFlood(benchmark::State& state, char key) {
    const size_t total = flood_bytes();
    for (auto _ : state) {
        const FloodResult door = door_flood(state, key, total);
        if (door.sent == 0) return;
        // The floor answers each key with as many bytes as the door did.
        const size_t per = static_cast<size_t>(static_cast<double>(door.answered) / static_cast<double>(door.sent) + 0.5);
        const FloodResult floor = floor_flood(key, total, per);
        state.counters["answer_bytes_per_key"] = static_cast<double>(door.answered) / static_cast<double>(door.sent);
        report(state, door, floor);
    }
}

BENCHMARK_CAPTURE(BM_KeyFlood, AnsweredKeys, 'x')->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_KeyFlood, IgnoredKeys, '\x01')->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The plain echo server, one byte back for every key: the line's own speed.
void BM_EchoServerFloor(benchmark::State& state) {
    const size_t total = flood_bytes();
    for (auto _ : state) {
        const FloodResult floor = floor_flood('x', total, 1);
        const double mib = static_cast<double>(floor.sent) / (1 << 20);
        state.SetIterationTime(floor.seconds);
        state.counters["mib_per_s"] = mib / floor.seconds;
        state.counters["cpu_s_per_mib"] = floor.cpu / mib;
    }
}
BENCHMARK(BM_EchoServerFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
