// Several nodes on one PLAYERS.DAT: processes that look up and save at the same time
// never lose or duplicate a record, on an empty file and on one whose look-ups take
// many pieces while the other nodes append.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "dropfiles_fixture.h"
#include "support/harness.h"

namespace gw::test {
namespace {

constexpr int kVisits = 40;
constexpr int kNewCallers = 150;

// The manual clock's date and time, but sleeps that really pass: the nodes wait for each
// other's locks in real time.
class SleepingClock final : public Clock {
public:
    explicit SleepingClock(ManualClock& base) : base_(base) {}
    DateTime now() const override { return base_.now(); }
    void sleep_ms(int64_t ms) override {
        ::usleep(static_cast<useconds_t>(ms * 1000));
        base_.advance_ms(ms);
    }
    int64_t monotonic_ms() const override { return base_.monotonic_ms(); }

private:
    ManualClock& base_;
};

void visit(TestMachine& tm, const std::string& name, int last_read) {
    SleepingClock clock(tm.clock);
    Machine m{{.clock = clock, .screen = tm.screen, .console = tm.console, .line = tm.line,
               .waiter = tm.waiter},
              {.files = tm.files, .env = tm.machine.env}};
    Door door(m);
    door.local_mode = true;  // the sysop's own visits: no caller's line to watch
    door.user_name = name;
    BillboardState bb;
    bb.players_path = "PLAYERS.DAT";
    find_caller_record(door, bb);
    bb.last_read = static_cast<int16_t>(last_read);
    save_caller_record(door, bb);
}

// One node: a stream of first-time callers (every save appends), then kVisits visits of
// its regular caller, each also saving the caller every node shares; last_read is the
// visit number.
void node(TestMachine& tm, int n) {
    for (int k = 0; k < kNewCallers; ++k) visit(tm, "New " + std::to_string(n) + "-" + std::to_string(k), 1);
    for (int v = 1; v <= kVisits; ++v) {
        visit(tm, "Caller " + std::to_string(n), v);
        visit(tm, "Shared Caller", v);
    }
}

std::string record(std::string name) {
    name.resize(30, ' ');
    return name + "1  01-02-1995";
}

struct NodesCase {
    const char* name;
    int nodes;
    int earlier;  // records in the file before the nodes start
};
void PrintTo(const NodesCase& c, std::ostream* os) { *os << c.name; }

class RecordsConcurrency : public ::testing::TestWithParam<NodesCase> {};

TEST_P(RecordsConcurrency, NodesSavingAtOnceKeepEveryRecordIntact) {
    const int kNodes = GetParam().nodes;
    TestMachine tm;
    std::string earlier;
    for (int i = 0; i < GetParam().earlier; ++i) earlier += record("Earlier " + std::to_string(i));
    tm.write_file("PLAYERS.DAT", earlier);
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> pids(static_cast<size_t>(kNodes));
    for (int n = 0; n < kNodes; ++n) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            (void)!::read(gate[0], &c, 1);  // all nodes start together when the gate closes
            int status = 0;
            try {
                node(tm, n);
            } catch (const std::exception&) {
                status = 1;
            }
            ::_exit(status);  // never run the parent's test machinery in the child
        }
        pids[static_cast<size_t>(n)] = pid;
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string file = tm.read_file("PLAYERS.DAT");
    ASSERT_EQ(file.size() % 43, 0u);
    ASSERT_TRUE(file.compare(0, earlier.size(), earlier) == 0) << "an earlier record was changed";
    file.erase(0, earlier.size());
    std::map<std::string, int> seen;
    for (size_t at = 0; at < file.size(); at += 43) {
        std::string rec = file.substr(at, 43);
        std::string name = rec.substr(0, 30);
        name.erase(name.find_last_not_of(' ') + 1);
        ++seen[name];
        EXPECT_EQ(rec.substr(33), "12-21-1996") << name;
        if (name.rfind("Caller ", 0) == 0) {
            EXPECT_EQ(rec.substr(30, 3), std::to_string(kVisits) + " ") << name;
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes * (kNewCallers + 1) + 1));
    for (int n = 0; n < kNodes; ++n) {
        EXPECT_EQ(seen["Caller " + std::to_string(n)], 1) << n;
        for (int k = 0; k < kNewCallers; ++k)
            EXPECT_EQ(seen["New " + std::to_string(n) + "-" + std::to_string(k)], 1) << n << "-" << k;
    }
    EXPECT_EQ(seen["Shared Caller"], 1);
}

// 15,000 earlier records: every look-up reads several pieces.
INSTANTIATE_TEST_SUITE_P(Nodes, RecordsConcurrency,
                         ::testing::Values(NodesCase{"eight_on_an_empty_file", 8, 0},
                                           NodesCase{"sixteen_on_a_long_file", 16, 15000},
                                           NodesCase{"thirty_two_on_a_long_file", 32, 15000}),
                         droptest::CaseName());

}  // namespace
}  // namespace gw::test
