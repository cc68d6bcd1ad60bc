// The sysop's closing line: who, how the run ended, how long it took.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "door/exit.h"
#include "support/door_setup.h"

namespace gw::test {
namespace {

// Runs the whole door once per way a visit can end and compares the sysop's summary with the exact
// text expected. Each row's script only prepares the machine: drop file, setup file, and keys or a
// hang-up queued at set seconds. The test applies the row's start time, runs the script, then the
// door, so all input must be queued beforehand.
struct EndingCase {
    const char* name;
    std::function<void(TestMachine&)> script;
    const char* summary;
    std::optional<DateTime> start = std::nullopt;  // else the harness's
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// A caller who answers the ANSI query and reaches the title (SETUP.DAT present).
void caller_at_the_title(TestMachine& tm, int minutes = 60) {
    dorinfo_caller(tm, minutes);
    tm.write_file("SETUP.DAT", "\r\nunused\r\nunused\r\n");
    // A cursor position report, row 5 column 1. Without it the run ends as in the NoAnsiAnswer
    // row.
    tm.caller_sends("\x1b[5;1R", 0.5);
}

// Matching is exact, including "1 minute" against "0 minutes"; a run with no configuration has
// neither caller nor minutes.
const EndingCase kEndings[] = {
    {"Quit",
     [](TestMachine& tm) {
         caller_at_the_title(tm);
         tm.caller_sends("\r", 2);
         tm.caller_sends("Q", 4);
         tm.caller_sends("\r", 6);
     },
     "glimmerboards: JOHN DOE on node 1: quit, 0 minutes in the door"},
    {"SysopsF8",
     [](TestMachine& tm) {
         caller_at_the_title(tm);
         // 130 seconds is 2 minutes 10 seconds, told as 2 whole minutes.
         tm.sysop_presses(pc_key(0x42), 130);
     },
     "glimmerboards: JOHN DOE on node 1: sent back by the sysop (F8), 2 minutes in the door"},
    // From 23:59 to 00:01: the minutes count on over midnight.
    {"SysopsF8OverMidnight",
     [](TestMachine& tm) {
         caller_at_the_title(tm);
         // 23:59:00 plus 130 seconds is 00:01:10 in the next year.
         tm.sysop_presses(pc_key(0x42), 130);
     },
     "glimmerboards: JOHN DOE on node 1: sent back by the sysop (F8), 2 minutes in the door",
     DateTime{.year = 1996, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 0}},
    {"TimeUsedUp", [](TestMachine& tm) { caller_at_the_title(tm, 2); },
     "glimmerboards: JOHN DOE on node 1: time used up, 1 minute in the door"},
    {"Inactivity",
     [](TestMachine& tm) {
         // The default 60 minutes keep the time limit from ending the run before inactivity does.
         caller_at_the_title(tm);
         tm.sysop_presses(pc_key(0x48), 1);  // up: five minutes more, and nothing else
     },
     "glimmerboards: JOHN DOE on node 1: inactivity, 5 minutes in the door"},
    {"CarrierLost",
     [](TestMachine& tm) {
         caller_at_the_title(tm);
         tm.caller_hangs_up(3);
     },
     "glimmerboards: JOHN DOE on node 1: carrier lost, 0 minutes in the door"},
    {"NoAnsiAnswer", [](TestMachine& tm) { dorinfo_caller(tm); },
     "glimmerboards: JOHN DOE on node 1: refused: the terminal did not answer the ANSI query, "
     "0 minutes in the door"},
    {"FatalError",
     [](TestMachine& tm) {
         // caller_at_the_title would write SETUP.DAT, and error 53 would not come.
         dorinfo_caller(tm);
         tm.caller_sends("\x1b[5;1R", 0.5);  // and no SETUP.DAT
     },
     "glimmerboards: JOHN DOE on node 1: fatal error 53 at 0 (File not found), 0 minutes in the door"},
    {"NoConfiguration", [](TestMachine& tm) { tm.args = {}; },
     "glimmerboards: refused: no configuration file named"},
};

class RunSummary : public ::testing::TestWithParam<EndingCase> {};

TEST_P(RunSummary, SaysHowTheRunEnded) {
    TestMachine tm;
    if (GetParam().start) tm.set_start(*GetParam().start);
    GetParam().script(tm);
    auto r = run_door(tm);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(run_summary(*r.door), GetParam().summary);
}

// The row's name becomes the test's suffix, so names must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Endings, RunSummary, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
