// The built door's start-up as BBSes and sysops set it up: a drop file that gives a remote
// caller port 0 (the line named on the command line is taken, or the run is refused at
// once); a door directory, or records directory, the BBS's user may not write (refused
// before the caller sees anything, the line saying what to run).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/door_user.h"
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

// With --line fd:5 the caller on that socket is asked the door's first question, and the
// hang-up ends the run with TRIBBS.SYS written back, port 0 still; without it the run is
// refused at once with one line, and the caller's socket closes without a byte.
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
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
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

// --- directories the door's user may not write ------------------------------------------

struct DirectoryCase {
    const char* name;
    // Sets the door directory up; returns the directory the line names and what it
    // says cannot be done there.
    std::function<std::pair<fs::path, std::string>(const NodeDir&)> set_up;
};
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

const DirectoryCase kDirectoryCases[] = {
    // The README's cp -r as root, and a BBS that runs as its own user: the kit's own file.
    {"door_directory_of_another_user",
     [](const NodeDir& dir) { return std::pair(dir.door, std::string("create GATEWK.ERR")); }},
    // The caller records the sysop restored as root.
    {"records_file_of_another_user",
     [](const NodeDir& dir) {
         give_to_nobody(dir.door);
         (void)::chown(dir.players().c_str(), 0, 0);
         return std::pair(dir.door, std::string("write PLAYERS.DAT"));
     }},
    // SETUP.DAT keeps the records in a directory of their own, root's.
    {"records_directory_of_another_user",
     [](const NodeDir& dir) {
         const fs::path records = dir.root / "records";
         fs::create_directories(records);
         fs::permissions(records, fs::perms(0755));
         give_to_nobody(dir.door);
         spit(dir.door / "SETUP.DAT", records.string() + "/\r\nunused\r\nunused\r\n");
         return std::pair(records, std::string("create PLAYERS.DAT"));
     }},
};

class UnwritableDirectory : public ::testing::TestWithParam<DirectoryCase> {};

// The door run as nobody (a BBS's own user) is refused at once: the caller's line gets
// nothing, not even the ANSI check, and the one line names the user, the file, the
// directory and the chown to run. Nothing is written anywhere.
TEST_P(UnwritableDirectory, IsRefusedBeforeTheCallerSeesAnythingWithTheChownToRun) {
    const DirectoryCase& c = GetParam();
    if (!tests_run_as_root()) GTEST_SKIP() << "needs root to run the door as another user";
    const ReachableBinary binary;
    if (binary.path().empty()) GTEST_SKIP() << "no copy of the door binary nobody can run";
    NodeDir dir;
    const auto [where, what] = c.set_up(dir);
    const std::string drop = dir.door_sys();

    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    const std::function<void()> on_line = line.door_on_fd5();
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}},
                     [on_line] {
                         on_line();
                         become_nobody();
                     },
                     {"GW.CFG"}, binary.path());
    RemoteCaller caller(line.hand_over());
    ASSERT_TRUE(door.wait(10000)) << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    // Beside it, only that the log file in that same directory cannot be written either.
    const std::string refusal = "glimmerboards: cannot start: nobody, the user the door runs as, cannot " + what +
                                " in " + where.string() + " (Permission denied); give the directory to that "
                                "user: chown -R nobody " + where.string() + "\n";
    const std::string log_line =
        "glimmerboards: cannot write the log file " + (dir.door / "GATEWK.LOG").string() + ": Permission denied\n";
    std::string err = door.stderr_text();
    EXPECT_TRUE(err.starts_with(refusal)) << err;
    if (err.starts_with(refusal)) err.erase(0, refusal.size());
    EXPECT_EQ(err, what == "create GATEWK.ERR" ? log_line : "");
    EXPECT_TRUE(caller.wait_closed(5000));
    EXPECT_EQ(caller.term.received(), "");
    EXPECT_FALSE(fs::exists(find_nocase(dir.door, "GATEWK.ERR")));
    EXPECT_EQ(dir.door_sys(), drop);
}

INSTANTIATE_TEST_SUITE_P(Directories, UnwritableDirectory, ::testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
