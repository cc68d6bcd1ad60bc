// The kit's shared record files: each call's meaning on a small file, and 16 nodes
// appending and updating at once while nodes are SIGKILLed at random.
#include <gatewick/records.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/harness.h"

namespace gw::test {
namespace {

constexpr size_t kSize = 8;

std::string rec(const std::string& s) {
    std::string r = s;
    r.resize(kSize, '.');
    return r;
}

struct RecordCalls : ::testing::Test {
    TestMachine tm;
    Door door{tm.machine};
    RecordFile file{"WALL.DAT", kSize};

    void SetUp() override { door.local_mode = true; }
    std::string bytes() const { return tm.read_file("WALL.DAT"); }
    RecordTest starts(char c) {
        return [c](std::string_view r) { return r[0] == c; };
    }
};

TEST_F(RecordCalls, AppendNumbersFromOneAndReadGivesThemInOrder) {
    EXPECT_TRUE(read_records(door, file).empty());  // created empty
    EXPECT_TRUE(tm.exists("WALL.DAT"));
    EXPECT_EQ(append_record(door, file, rec("a")), 1);
    EXPECT_EQ(append_record(door, file, rec("b")), 2);
    update_record(door, file, 1, rec("A"));
    EXPECT_EQ(read_records(door, file), (std::vector<std::string>{rec("A"), rec("b")}));
}

// A record cut short (a full disk, an editor) is never read and is the next append's place.
TEST_F(RecordCalls, IncompleteTailIsNotReadAndTheNextAppendTakesItsPlace) {
    tm.write_file("WALL.DAT", rec("a") + "xyz");
    EXPECT_EQ(read_records(door, file), std::vector<std::string>{rec("a")});
    EXPECT_EQ(find_record(door, file, starts('x')).number, 0);
    EXPECT_EQ(append_record(door, file, rec("b")), 2);
    EXPECT_EQ(bytes(), rec("a") + rec("b"));
}

// Nothing is written past the end of the file, nor a record of the wrong length.
TEST_F(RecordCalls, WritesThatWouldLeaveAHoleOrHalfARecordAreRefused) {
    tm.write_file("WALL.DAT", rec("a"));
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"update past the end", [&] { update_record(door, file, 2, rec("b")); }},
        {"update of record 0", [&] { update_record(door, file, 0, rec("b")); }},
        {"a short record", [&] { append_record(door, file, "abc"); }},
        {"a long update", [&] { update_record(door, file, 1, rec("a") + "!"); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(), DoorError) << c.what;
        EXPECT_EQ(bytes(), rec("a")) << c.what;
    }
}

TEST_F(RecordCalls, FindReadsFromTheGivenRecordAndCountsTheFile) {
    tm.write_file("WALL.DAT", rec("a1") + rec("b") + rec("a3"));
    FoundRecord f = find_record(door, file, starts('a'));
    EXPECT_EQ(f.number, 1);
    EXPECT_EQ(f.record, rec("a1"));
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(find_record(door, file, starts('a'), 2).number, 3);
    EXPECT_EQ(find_record(door, file, starts('z')).number, 0);
}

// The checked update writes only a record that still passes; a record number past the
// end, or a record changed, writes nothing.
TEST_F(RecordCalls, CheckedUpdateWritesOnlyWhatStillPasses) {
    tm.write_file("WALL.DAT", rec("a") + rec("b"));
    EXPECT_TRUE(update_record_if(door, file, 2, rec("b2"), starts('b')));
    EXPECT_FALSE(update_record_if(door, file, 1, rec("b3"), starts('b')));
    EXPECT_FALSE(update_record_if(door, file, 3, rec("b4"), starts('b')));
    EXPECT_EQ(bytes(), rec("a") + rec("b2"));
}

// put_record: one record per key. With a look-up given, the records it read are not read
// again (here the test changes one, which no node does, to show it), unless the file
// was replaced or cut since.
TEST_F(RecordCalls, PutFindsTheKeyAmongTheRecordsAddedSinceTheLookUp) {
    tm.write_file("WALL.DAT", rec("a") + rec("b"));
    const FoundRecord look = find_record(door, file, starts('k'));
    ASSERT_EQ(look.number, 0);
    auto make = [](std::string_view found) { return found.empty() ? rec("k-new") : rec("k-upd"); };

    tm.write_file("WALL.DAT", rec("k-old") + rec("b") + rec("c") + rec("k-2"));  // same file
    EXPECT_EQ(put_record(door, file, starts('k'), make, &look), 4);
    EXPECT_EQ(bytes(), rec("k-old") + rec("b") + rec("c") + rec("k-upd"));

    tm.write_file("WALL.NEW", rec("x") + rec("k-3") + rec("y"));  // renamed over it
    ASSERT_EQ(std::rename(tm.path("WALL.NEW").c_str(), tm.path("WALL.DAT").c_str()), 0);
    EXPECT_EQ(put_record(door, file, starts('k'), make, &look), 2);
    EXPECT_EQ(bytes(), rec("x") + rec("k-upd") + rec("y"));

    tm.write_file("WALL.DAT", rec("q"));
    EXPECT_EQ(put_record(door, file, starts('k'), make), 2);
    EXPECT_EQ(bytes(), rec("q") + rec("k-new"));
}

// --- 16 nodes, SIGKILLed at random ----------------------------------------------------

constexpr int kNodes = 16;
constexpr int kUpdates = 3;
constexpr size_t kWide = 32;
constexpr int kTargetAppends = 20000;

// "node gen k value", padded, ending in a line end: whole or not, at a glance.
std::string wide(int node, int gen, int k, int value) {
    char buf[kWide + 1];
    std::snprintf(buf, sizeof buf, "%02d %04d %06d %d", node, gen, k, value);
    std::string r = buf;
    r.resize(kWide - 1, ' ');
    return r + "\n";
}

// A node: appends records and updates each in place, telling the parent after each
// call returns ("A node gen k number", "U node gen k value"). Never returns.
[[noreturn]] void node_loop(TestMachine& tm, int node, int gen, int report) {
    RealClock clock;  // the nodes wait for each other's locks in real time
    Machine m{{.clock = clock, .screen = tm.screen, .console = tm.console, .line = tm.line,
               .waiter = tm.waiter},
              {.files = tm.files, .env = tm.machine.env}};
    Door door(m);
    door.local_mode = true;
    const RecordFile file{"SHARED.DAT", kWide};
    try {
        for (int k = 0;; ++k) {
            const int64_t n = append_record(door, file, wide(node, gen, k, 0));
            char line[64];
            int len = std::snprintf(line, sizeof line, "A %d %d %d %lld\n", node, gen, k, static_cast<long long>(n));
            (void)!::write(report, line, static_cast<size_t>(len));
            for (int v = 1; v <= kUpdates; ++v) {
                update_record(door, file, n, wide(node, gen, k, v));
                len = std::snprintf(line, sizeof line, "U %d %d %d %d\n", node, gen, k, v);
                (void)!::write(report, line, static_cast<size_t>(len));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "node %d: %s\n", node, e.what());
        ::_exit(1);
    }
}

struct Written {
    int64_t number = 0;
    int value = 0;  // the last update reported
};

TEST(SharedRecordsUnderKills, SixteenNodesKilledAtRandomLeaveEveryRecordWholeAndNoneLost) {
    TestMachine tm;
    tm.write_file("SHARED.DAT", "");
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);
    std::vector<pid_t> pids(kNodes, -1);
    std::vector<int> gens(kNodes, 0);
    auto start = [&](int node) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipe_fd[0]);
            node_loop(tm, node, gens[static_cast<size_t>(node)], pipe_fd[1]);
        }
        pids[static_cast<size_t>(node)] = pid;
    };
    for (int n = 0; n < kNodes; ++n) start(n);

    std::map<std::string, Written> reported;  // "node gen k" -> what the node said
    std::string pending;
    auto drain = [&](int timeout_ms) {
        pollfd p{pipe_fd[0], POLLIN, 0};
        while (::poll(&p, 1, timeout_ms) > 0) {
            char buf[65536];
            const ssize_t got = ::read(pipe_fd[0], buf, sizeof buf);
            if (got <= 0) break;
            pending.append(buf, static_cast<size_t>(got));
            timeout_ms = 0;
        }
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            char kind = 0;
            int node = 0, gen = 0, k = 0;
            long long x = 0;
            std::sscanf(pending.c_str(), "%c %d %d %d %lld", &kind, &node, &gen, &k, &x);
            Written& w = reported[std::to_string(node) + " " + std::to_string(gen) + " " + std::to_string(k)];
            if (kind == 'A') w.number = x;
            else w.value = static_cast<int>(x);
            pending.erase(0, nl + 1);
        }
    };

    std::mt19937 rng(20270104);
    int kills = 0;
    size_t appends = 0;
    while (appends < static_cast<size_t>(kTargetAppends)) {
        drain(static_cast<int>(rng() % 8));
        const int victim = static_cast<int>(rng() % kNodes);
        ::kill(pids[static_cast<size_t>(victim)], SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pids[static_cast<size_t>(victim)], &status, 0), pids[static_cast<size_t>(victim)]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "node " << victim << " ended on its own";
        ++kills;
        ++gens[static_cast<size_t>(victim)];
        start(victim);
        appends = 0;
        for (const auto& [key, w] : reported) appends += w.number != 0;
    }
    for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(pipe_fd[1]);
    drain(100);
    ::close(pipe_fd[0]);

    const std::string file = tm.read_file("SHARED.DAT");
    ASSERT_EQ(file.size() % kWide, 0u) << "a record cut short";
    std::map<std::string, std::pair<int64_t, int>> stored;  // key -> number, value
    for (size_t at = 0; at < file.size(); at += kWide) {
        int node = -1, gen = -1, k = -1, value = -1;
        const std::string r = file.substr(at, kWide);
        ASSERT_EQ(std::sscanf(r.c_str(), "%d %d %d %d", &node, &gen, &k, &value), 4) << "record " << at / kWide + 1;
        ASSERT_EQ(r, wide(node, gen, k, value)) << "record " << at / kWide + 1 << " is not whole";
        const std::string key = std::to_string(node) + " " + std::to_string(gen) + " " + std::to_string(k);
        EXPECT_EQ(stored.count(key), 0u) << key << " twice";
        stored[key] = {static_cast<int64_t>(at / kWide + 1), value};
    }
    int lost = 0;
    for (const auto& [key, w] : reported) {
        if (w.number == 0) continue;  // killed between the append and its report
        const auto it = stored.find(key);
        if (it == stored.end()) {
            ++lost;
            continue;
        }
        EXPECT_EQ(it->second.first, w.number) << key;
        // The update after the last one reported may have been written before the kill.
        EXPECT_TRUE(it->second.second == w.value || it->second.second == w.value + 1)
            << key << ": " << it->second.second << " after " << w.value;
    }
    EXPECT_EQ(lost, 0);
    RecordProperty("kills", std::to_string(kills));
    RecordProperty("records", std::to_string(stored.size()));
    std::printf("%d kills, %zu records, %zu reported appends, %d lost\n", kills, stored.size(), appends, lost);
}

}  // namespace
}  // namespace gw::test
