// The built door's start-up as BBSes and sysops set it up: a drop file that gives a remote
// caller port 0 (the line named on the command line is taken, or the run is refused at
// once).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

bool has(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

// TRIBBS.SYS for John Smith at 2400 bps on port 0 (line 12), as BBSes write it for a
// caller who is not on a serial port of theirs.
const std::string kTribbsPortZero =
    "42\r\nJOHN SMITH\r\npw\r\n25\r\nN\r\nY\r\n40\r\n555-1234\r\nSPRINGFIELD\r\n01/01/70\r\n2\r\n0\r\n"
    "2400\r\n2400\r\nK\r\nY\r\nTRI BBS\r\nJANE SYSOP\r\n";

struct PortZeroCase {
    const char* name;
    std::vector<std::string> line;  // the options naming the caller's line
};
void PrintTo(const PortZeroCase& c, std::ostream* os) { *os << c.name; }

class PortZero : public ::testing::TestWithParam<PortZeroCase> {};

// With --line fd:5 the caller on that socket is asked the door's first question, and the hang-up ends the
// run with TRIBBS.SYS written back, port 0 still; without it the run is refused at once
// with one line, and the caller's socket closes without a byte.
TEST_P(PortZero, TheNamedLineIsTakenElseTheRunIsRefusedAtOnce) {
    const PortZeroCase& c = GetParam();
    NodeDir dir;
    fs::remove(dir.node / "DOOR.SYS");
    const fs::path drop = dir.node / "TRIBBS.SYS";
    spit(drop, kTribbsPortZero);
    std::vector<std::string> args = {"GW.CFG", "--dropfile", drop.string()};
    args.insert(args.end(), c.line.begin(), c.line.end());
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {}, line.door_on_fd5(), args);
    RemoteCaller caller(line.hand_over());
    const auto started = std::chrono::steady_clock::now();
    if (!c.line.empty()) {
        // The BBS says the caller has no ANSI graphics: the door asks.
        ASSERT_TRUE(caller.wait_text("Does your system support ANSI graphics?"))
            << caller.term.screen_text() << door.stderr_text();
        caller.hang_up();
        ASSERT_TRUE(door.wait(10000)) << door.stderr_text();
        EXPECT_TRUE(door.exited_normally_with(0));
        EXPECT_EQ(door.stderr_text(), "");
        const std::string back = slurp(drop);
        EXPECT_TRUE(has(back, "\r\n2\r\n0\r\n2400\r\n")) << back;
        return;
    }
    ASSERT_TRUE(door.wait(10000)) << door.stderr_text();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_EQ(door.stderr_text(), "glimmerboards: cannot start: the drop file " + drop.string() +
                                      " gives a remote caller port 0, and no line is named for one: name "
                                      "the caller's line with --line (or GATEWICK_COM1), e.g. --line stdio "
                                      "or --line fd:N\n");
    EXPECT_TRUE(caller.wait_closed(5000));
    EXPECT_EQ(caller.term.received(), "");
    EXPECT_EQ(slurp(drop), kTribbsPortZero);
}

INSTANTIATE_TEST_SUITE_P(Lines, PortZero,
                         ::testing::Values(PortZeroCase{"line_named", {"--line", "fd:5"}},
                                           PortZeroCase{"no_line_named", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
