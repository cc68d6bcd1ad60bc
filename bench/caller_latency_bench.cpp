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

#include "support/door_process.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
using gw::test::DoorProcess;
using gw::test::NodeDir;

int env_int(const char* name, int fallback) {
    const char* v = getenv(name);
    return v && atoi(v) > 0 ? atoi(v) : fallback;
}
int keys() { return env_int("GW_BENCH_KEYS", 1000); }
int think_ms() { return env_int("GW_BENCH_THINK_MS", 50); }

// A connected loopback TCP pair as a BBS has it after accept(): neither end has
// TCP_NODELAY; the client end keeps delaying its ACKs.
struct TcpPair {
    int client = -1, accepted = -1;
    TcpPair() {
        int port = 0;
        const int lfd = gw::test::listen_loopback(port);
        client = gw::test::connect_loopback(port);
        accepted = accept(lfd, nullptr, nullptr);
        close(lfd);
        delay_acks();
    }
    ~TcpPair() {
        if (client >= 0) close(client);
        if (accepted >= 0) close(accepted);
    }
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

// The caller: reads (ACKs delayed), answers the cursor probes truthfully for a
// byte-per-glyph terminal that is at row 1.
class Caller {
public:
    explicit Caller(const TcpPair& pair) : pair_(pair), fd_(pair.client) {}
    bool wait_size(size_t size, int timeout_ms = 10000) {
        auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got_.size() < size) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) > 0 && !read_once()) return false;
        }
        return true;
    }
    bool wait_for(std::string_view text, size_t from = 0, int timeout_ms = 10000) {
        auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got_.find(text, from) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) > 0 && !read_once()) return false;
        }
        return true;
    }
    void settle(int quiet_ms) {
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, quiet_ms) > 0)
            if (!read_once()) return;
    }
    void send(std::string_view s) { (void)!::write(fd_, s.data(), s.size()); }
    size_t size() const { return got_.size(); }
    const std::string& got() const { return got_; }

private:
    bool read_once() {
        char buf[65536];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        pair_.delay_acks();
        const size_t before = got_.size();
        got_.append(buf, static_cast<size_t>(n));
        for (size_t at = got_.find("\x1b[6n", before >= 3 ? before - 3 : 0); at != std::string::npos;
             at = got_.find("\x1b[6n", at + 1)) {
            if (at < answered_) continue;
            // The second query follows the two-byte character: a CP437 terminal is at column 3.
            send(probes_++ == 0 ? "\x1b[1;1R" : "\x1b[1;3R");
            answered_ = at + 1;
        }
        return true;
    }
    const TcpPair& pair_;
    int fd_;
    std::string got_;
    size_t answered_ = 0;
    int probes_ = 0;
};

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
        state.counters["samples"] = static_cast<double>(us.size());
    }
};

void think() { std::this_thread::sleep_for(std::chrono::milliseconds(think_ms())); }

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
        Caller caller(pair);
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

// The door on the accepted end of a TCP pair, as fd:5.
struct DoorOnTcp {
    NodeDir dir;
    TcpPair pair;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<Caller> caller;

    explicit DoorOnTcp(const std::function<void(const NodeDir&)>& prepare = {}) {
        if (prepare) prepare(dir);
        const int accepted = pair.accepted, client = pair.client;
        door = std::make_unique<DoorProcess>(
            dir, std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"}}, [=] {
                close(client);
                dup2(accepted, 5);
            });
        caller = std::make_unique<Caller>(pair);
    }
    ~DoorOnTcp() {
        shutdown(pair.client, SHUT_RDWR);
        door->wait(10000);
    }
    bool to_main_menu() {
        if (!caller->wait_for("to Continue")) return false;
        caller->send("\r");
        if (!caller->wait_for("Make your selection:")) return false;
        caller->settle(300);
        return true;
    }
};

// One answer, learnt once: its length, then every later answer to the same key is
// complete when that many bytes have come.
size_t answer_length(Caller& c, std::string_view key) {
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

void gallery(const NodeDir& dir) {
    std::string catalogue;
    for (int i = 1; i <= kScreens; ++i) {
        std::string name = "PIC" + std::to_string(i);
        std::string art;
        for (int row = 1; row <= 18; ++row)
            art += "\x1b[1;3" + std::to_string(1 + (i + row) % 7) + "m" + std::string(78, '\xdb') + "\r\n";
        art += "\x1b[0mPicture " + std::to_string(i) + "\r\n";
        gw::test::spit(dir.door / (name + ".ANS"), art);
        name.resize(8, ' ');
        catalogue += name;
    }
    catalogue.resize(800, ' ');
    gw::test::spit(gw::test::find_nocase(dir.door, "ANSIINFO.DAT"), catalogue);
}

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
    std::vector<double> ms;
    for (auto _ : state) {
        DoorOnTcp run;
        if (!run.caller->wait_for("to Continue")) {
            state.SkipWithError("no title");
            return;
        }
        const double t =
            std::chrono::duration<double, std::milli>(Clock::now() - run.door->started()).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_StartToTitle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExecTrueFloor(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/true", "true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_ExecTrueFloor)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
