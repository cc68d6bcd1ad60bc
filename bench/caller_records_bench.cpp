// PLAYERS.DAT at 10k, 100k and 1M records: the look-up, a new caller's look-up and
// save, and a found caller's update, each beside a floor timed in the same iteration
// over the same file (open, read it in 256 KiB pieces, compare every name field with
// memcmp, close); the run of the real door from the title's ENTER to the main menu and
// its peak memory; and look-ups while 15 other nodes save new callers all the while,
// with how long each waited for a lock.
//
// The file's callers have varied names; the caller looked up has the last record. The
// files go to GW_RECORDS_BENCH_DIR where it is set (a network file system's mount, as in
//   tests/support/gluster_scratch.sh dist safe
//     sh -c 'GW_RECORDS_BENCH_DIR=$GW_GLUSTER_MOUNT exec "$0" "$@"' build/bench/caller_records_bench
// ), else to the temporary directory.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench_support.h"
#include "core/door.h"
#include "serial/recording_line.h"
#include "support/byte_caller.h"
#include "support/door_process.h"

namespace {

namespace fs = std::filesystem;
using Steady = gw::bench::Clock;

constexpr size_t kRecord = 43;
constexpr const char* kFound = "MARY READER";

std::string record(std::string name, const std::string& last = "1") {
    name.resize(30, ' ');
    std::string l = last;
    l.resize(3, ' ');
    return name + l + "01-02-1995";
}

// n - 1 callers of varied names (first letters all over the alphabet), then kFound.
std::string players_of(int64_t n) {
    static const char* first[] = {"ADA",   "BORIS", "CLARA", "DMITRI", "ELLEN", "FRANK",  "GRETA",
                                  "HUGO",  "IRIS",  "JONAS", "KARIN",  "LEON",  "MIRA",   "NILS",
                                  "OLGA",  "PETER", "QUINN", "ROSA",   "SVEN",  "TILDA",  "URS",
                                  "VERA",  "WALT",  "XENIA", "YUSUF",  "ZOE"};
    static const char* last[] = {"ABEL", "BRANDT", "CORVIN", "DORN", "EGGERT", "FALK", "GOLD"};
    std::string out;
    out.reserve(static_cast<size_t>(n) * kRecord);
    uint32_t x = 2463534242u;
    for (int64_t i = 1; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out += record(std::string(first[x % 26]) + " " + last[(x >> 8) % 7] + " " + std::to_string(i),
                      std::to_string(x % 100));
    }
    out += record(kFound, "7");
    return out;
}

void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One directory per size, made once and removed at exit.
struct RecordsDir {
    std::string dir;
    std::string bytes;
    std::string path() const { return dir + "/PLAYERS.DAT"; }
    void reset() const { spit(path(), bytes); }
    ~RecordsDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const RecordsDir& records_dir(int64_t n) {
    static std::map<int64_t, std::unique_ptr<RecordsDir>> dirs;
    auto& d = dirs[n];
    if (!d) {
        d = std::make_unique<RecordsDir>();
        const char* base = std::getenv("GW_RECORDS_BENCH_DIR");
        d->dir = (base && *base ? fs::path(base) : fs::temp_directory_path()) / ("gw-records-bench-" + std::to_string(getpid()) + "-" + std::to_string(n));
        fs::create_directories(d->dir);
        d->bytes = players_of(n);
        d->reset();
    }
    return *d;
}

// The floor: what any look-up must do at least.
int64_t floor_scan(const std::string& path) {
    static const std::string needle = record(kFound).substr(0, 30);
    constexpr size_t kPiece = (256 * 1024) / kRecord * kRecord;
    static std::vector<char> buf(kPiece);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t hits = 0;
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf.data(), kPiece, at);
        if (n <= 0) break;
        for (ssize_t r = 0; r + static_cast<ssize_t>(kRecord) <= n; r += kRecord)
            hits += std::memcmp(buf.data() + r, needle.data(), 30) == 0;
        at += n;
    }
    ::close(fd);
    return hits;
}

class NoWait final : public gw::InputWaiter {
public:
    void wait_for_input(int64_t) override {}
    void wait_for_keys(int64_t) override {}
    void pause(int64_t) override {}
};

// The real clock, counting what the door sleeps (it sleeps only while it waits for a lock).
class CountingClock final : public gw::Clock {
public:
    gw::DateTime now() const override { return real_.now(); }
    void sleep_ms(int64_t ms) override {
        auto t0 = Steady::now();
        real_.sleep_ms(ms);
        slept_us += std::chrono::duration<double, std::micro>(Steady::now() - t0).count();
    }
    int64_t monotonic_ms() const override { return real_.monotonic_ms(); }
    double slept_us = 0;

private:
    gw::RealClock real_;
};

// A node of its own: the door's machine over a directory, a caller whose line stays up.
struct Node {
    CountingClock clock;
    gw::PcScreen screen;
    gw::AnsiConsole console{screen};
    gw::RecordingLine line;
    gw::DosFiles files;
    NoWait waiter;
    gw::Machine machine{
        {.clock = clock, .screen = screen, .console = console, .line = line, .waiter = waiter},
        {.files = files}};

    explicit Node(const std::string& dir) : files(dir, nullptr) {}

    gw::BillboardState look_up(const std::string& name) {
        gw::Door door(machine);
        door.user_name = name;
        gw::BillboardState bb;
        bb.players_path = "PLAYERS.DAT";
        gw::find_caller_record(door, bb);
        return bb;
    }
    void save(gw::BillboardState& bb, int16_t last_read) {
        gw::Door door(machine);
        bb.last_read = last_read;
        gw::save_caller_record(door, bb);
    }
};

double us_since(Steady::time_point t0) { return std::chrono::duration<double, std::micro>(Steady::now() - t0).count(); }

// Per iteration: the floor, then the operation, then (untimed) what puts the file back;
// the iteration's time is the operation's.
template <class Op, class Reset>
void beside_floor(benchmark::State& state, const RecordsDir& d, Op op, Reset reset) {
    gw::bench::Sample floor_us, op_us;
    for (auto _ : state) {
        auto t0 = Steady::now();
        benchmark::DoNotOptimize(floor_scan(d.path()));
        floor_us.add(t0);
        t0 = Steady::now();
        op();
        const double us = op_us.add(t0);
        state.SetIterationTime(us / 1e6);
        reset();
    }
    state.counters["floor_us"] = floor_us.median();
    state.counters["op_us"] = op_us.median();
    state.counters["x_floor"] = op_us.median() / floor_us.median();
}

void BM_LookUp(benchmark::State& state) {
    const RecordsDir& d = records_dir(state.range(0));
    Node node(d.dir);
    beside_floor(state, d, [&] {
        gw::BillboardState bb = node.look_up("Mary Reader");
        if (!bb.record_found) state.SkipWithError("not found");
    }, [] {});
}

void BM_NewCallerLookUpAndSave(benchmark::State& state) {
    const RecordsDir& d = records_dir(state.range(0));
    Node node(d.dir);
    const off_t size = static_cast<off_t>(d.bytes.size());
    beside_floor(state, d, [&] {
        gw::BillboardState bb = node.look_up("New Caller");
        node.save(bb, 1);
        if (bb.record_number != state.range(0) + 1) state.SkipWithError("not appended");
    }, [&] { (void)!::truncate(d.path().c_str(), size); });  // the next caller is new again
}

void BM_UpdateFoundCaller(benchmark::State& state) {
    const RecordsDir& d = records_dir(state.range(0));
    Node node(d.dir);
    gw::BillboardState bb = node.look_up("Mary Reader");
    int16_t last = 0;
    beside_floor(state, d, [&] { node.save(bb, static_cast<int16_t>(++last % 100)); }, [] {});
    d.reset();
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_LookUp)->Apply(sizes);
BENCHMARK(BM_NewCallerLookUpAndSave)->Apply(sizes);
BENCHMARK(BM_UpdateFoundCaller)->Apply(sizes);

// The built door, its caller on an inherited socket, PLAYERS.DAT of n records with the
// caller (JOHN CALLER) last: ENTER at the title to the main menu, and the door's peak
// memory at the menu (the whole run so far).
void BM_DoorEnterToMainMenu(benchmark::State& state) {
    std::string bytes = records_dir(state.range(0)).bytes;
    bytes.replace(bytes.size() - kRecord, kRecord, record("JOHN CALLER", "2"));
    std::vector<double> peaks;
    for (auto _ : state) {
        gw::test::NodeDir dir;
        spit(dir.players().string(), bytes);
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            state.SkipWithError("socketpair");
            return;
        }
        const int ours = sv[0], theirs = sv[1];
        gw::test::DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, [=] { dup2(theirs, 5); });
        ::close(theirs);
        gw::test::ByteCaller caller(ours);
        if (!caller.wait_for("to Continue")) {
            state.SkipWithError("no title");
            return;
        }
        caller.settle(100);
        const size_t mark = caller.size();
        const auto t0 = Steady::now();
        caller.send("\r");
        if (!caller.wait_for("Make your selection:", mark, 60000)) {
            state.SkipWithError("no main menu");
            return;
        }
        state.SetIterationTime(us_since(t0) / 1e6);
        peaks.push_back(static_cast<double>(gw::test::peak_resident_kb(door.pid())));
    }
    state.counters["peak_rss_kb"] = *std::max_element(peaks.begin(), peaks.end());
}
BENCHMARK(BM_DoorEnterToMainMenu)->Apply(sizes)->Iterations(5);

// 15 other nodes on the same file save new callers (look-up and save, again and again)
// while this one looks a caller up: how long its look-ups take and wait for locks, and
// the most any saver waited.
void BM_LookUpWhileFifteenNodesSave(benchmark::State& state) {
    constexpr int kSavers = 15;
    const RecordsDir& base = records_dir(state.range(0));
    const std::string dir = base.dir + "-busy";
    fs::create_directories(dir);
    spit(dir + "/PLAYERS.DAT", base.bytes);

    int stop[2], results[2];
    if (::pipe(stop) != 0 || ::pipe(results) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    std::vector<pid_t> savers;
    for (int k = 0; k < kSavers; ++k) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(stop[1]);
            ::close(results[0]);
            double most_us = 0, saves = 0;
            try {
                Node node(dir);
                pollfd p{stop[0], POLLIN, 0};
                for (int i = 0; ::poll(&p, 1, 0) == 0; ++i) {
                    node.clock.slept_us = 0;
                    gw::BillboardState bb = node.look_up("Saver " + std::to_string(k) + "-" + std::to_string(i));
                    node.save(bb, 1);
                    most_us = std::max(most_us, node.clock.slept_us);
                    ++saves;
                }
            } catch (...) {
                most_us = -1;
            }
            double out[2] = {most_us, saves};
            (void)!::write(results[1], out, sizeof out);
            ::_exit(0);
        }
        savers.push_back(pid);
    }
    ::close(stop[0]);
    ::close(results[1]);
    ::usleep(200000);  // the savers under way

    Node node(dir);
    std::vector<double> lookup_us, wait_us;
    for (auto _ : state) {
        node.clock.slept_us = 0;
        const auto t0 = Steady::now();
        gw::BillboardState bb = node.look_up("Mary Reader");
        const double us = us_since(t0);
        state.SetIterationTime(us / 1e6);
        if (!bb.record_found) state.SkipWithError("not found");
        lookup_us.push_back(us);
        wait_us.push_back(node.clock.slept_us);
    }
    ::close(stop[1]);
    double saver_most_us = 0, saves = 0;
    for (int k = 0; k < kSavers; ++k) {
        double in[2] = {0, 0};
        if (::read(results[0], in, sizeof in) == sizeof in) {
            if (in[0] < 0) state.SkipWithError("a saver failed");
            saver_most_us = std::max(saver_most_us, in[0]);
            saves += in[1];
        }
    }
    ::close(results[0]);
    for (pid_t pid : savers) ::waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::sort(lookup_us.begin(), lookup_us.end());
    std::sort(wait_us.begin(), wait_us.end());
    state.counters["lookup_median_ms"] = lookup_us[lookup_us.size() / 2] / 1000;
    state.counters["lookup_max_ms"] = lookup_us.back() / 1000;
    state.counters["lookups_that_waited"] =
        static_cast<double>(wait_us.end() - std::upper_bound(wait_us.begin(), wait_us.end(), 0.0));
    state.counters["lookup_lock_wait_max_ms"] = wait_us.back() / 1000;
    state.counters["saver_lock_wait_max_ms"] = saver_most_us / 1000;
    state.counters["saves"] = saves;
}
BENCHMARK(BM_LookUpWhileFifteenNodesSave)
    ->Arg(100000)->Arg(1000000)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
