// The sysop's log with the built door: every line in GATEWK.LOG in the door directory
// unless another file (or none) is named, also where the machine runs no system log;
// each line whole, also on a full disk after another node's cut line; control
// characters from a configuration file or the command line escaped; a log that cannot
// be written said once; standard error without the door's name where a program that
// names it reads the line (a pipe); an unusable GATEWICK_CONSOLE said once, the run
// going on headless.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/door_setup.h"
#include "support/door_user.h"
#include "support/mount_namespace.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

// The text cut at each line end: "a\n" is "a" and the empty rest after it.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// A log file's line after its "YYYY-MM-DD HH:MM:SS " ("no stamp: ..." when it has none).
std::string after_stamp(const std::string& line) {
    static constexpr std::string_view kForm = "0000-00-00 00:00:00 ";
    bool stamped = line.size() > kForm.size();
    for (size_t i = 0; stamped && i < kForm.size(); ++i)
        stamped = kForm[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == kForm[i];
    return stamped ? line.substr(kForm.size()) : "no stamp: " + line;
}

std::string missing_configuration(const NodeDir& dir) {
    return "glimmerboards: cannot read the configuration file " + (dir.door / "nosuch.cfg").string() +
           ": No such file or directory (error 53 at 210)";
}

// In the door's process: a /dev of its own, without the system log.
void without_a_system_log() {
    if (!own_mount_namespace() || !mount_small_tmpfs("/dev", "mode=755")) ::_exit(125);
}

// --- where the lines land -----------------------------------------------------------------

// A machine without a system log (a container, a small VPS): the refusal is in
// GATEWK.LOG in the door directory, with no --log, as on standard error.
TEST(DoorDirectoryLog, HasTheRefusalWhereTheMachineRunsNoSystemLog) {
    NodeDir dir;
    const std::string unavailable = mount_namespace_unavailable(dir.root / "probe");
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    DoorProcess door(dir, {}, without_a_system_log, {"nosuch.cfg"});
    ASSERT_TRUE(door.wait(30000));
    ASSERT_TRUE(door.exited_normally_with(0)) << "the door's namespace could not be made";
    const std::vector<std::string> logged = lines_of(slurp(dir.door / "GATEWK.LOG"));
    ASSERT_EQ(logged.size(), 2u) << slurp(dir.door / "GATEWK.LOG");  // the line and its end
    EXPECT_EQ(after_stamp(logged[0]), missing_configuration(dir));
    EXPECT_EQ(logged[1], "");
    EXPECT_EQ(door.stderr_text(), missing_configuration(dir) + "\n");
}

// "none" (any case, --log or GATEWICK_LOG) keeps no file; standard error has the line.
TEST(DoorDirectoryLog, NoneKeepsNoFile) {
    const std::vector<std::pair<std::map<std::string, std::string>, std::vector<std::string>>> ways = {
        {{}, {"nosuch.cfg", "--log", "none"}},
        {{{"GATEWICK_LOG", "NONE"}}, {"nosuch.cfg"}},
    };
    for (const auto& [env, args] : ways) {
        SCOPED_TRACE(env.empty() ? "--log none" : "GATEWICK_LOG=NONE");
        NodeDir dir;
        DoorProcess door(dir, env, {}, args);
        ASSERT_TRUE(door.wait(30000));
        EXPECT_EQ(door.stderr_text(), missing_configuration(dir) + "\n");
        EXPECT_FALSE(fs::exists(dir.door / "GATEWK.LOG"));
        EXPECT_FALSE(fs::exists(dir.door / "none"));
    }
}

// --- whole lines ----------------------------------------------------------------------------

// The log on a file system that is full, whose last line another node's door left cut:
// the door's line does not fit and nothing of it is written (the file stays as it was,
// and why is said once); once there is room, the cut line is ended before the next.
TEST(DoorDirectoryLog, ALineThatDoesNotFitIsNotWrittenInPart) {
    NodeDir dir;
    const std::string unavailable = mount_namespace_unavailable(dir.root / "probe");
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    const fs::path disk = dir.root / "disk";
    fs::create_directories(disk);
    const std::string disk_dir = disk.string(), log = (disk / "GW.LOG").string(), fill = (disk / "fill").string();
    const std::string when_full = (dir.root / "log-when-full").string();
    const std::string when_freed = (dir.root / "log-when-freed").string();
    // Another node's lines, the last cut three bytes short of the end of a page: any line
    // more needs space the disk does not have.
    const std::string earlier = "2026-12-25 10:30:00 node 2 glimmerboards: an earlier line\n";
    std::string before;
    while (before.size() + 2 * earlier.size() < 4096) before += earlier;
    std::string cut = "2026-12-25 10:30:01 node 2 glimmerboards: a line the full disk cut ";
    cut.resize(4096 - 3 - before.size(), '.');
    const std::string old_text = before + cut;

    // In the door's process: the small disk, filled; two doors, one while it is full and
    // one after room was made, and a copy of the log after each.
    auto copy_file = [](const char* from, const char* to) {
        const int in = ::open(from, O_RDONLY | O_CLOEXEC);
        const int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        char buf[8192];
        for (ssize_t n; in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0;)
            if (::write(out, buf, static_cast<size_t>(n)) != n) break;
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    };
    auto full_disk_then_room = [=] {
        if (!own_mount_namespace() || !mount_small_tmpfs(disk_dir.c_str(), "size=64k")) ::_exit(125);
        const int l = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (l < 0 || ::write(l, old_text.data(), old_text.size()) != static_cast<ssize_t>(old_text.size())) ::_exit(124);
        ::close(l);
        static const char kBlock[4096] = {};
        const int f = ::open(fill.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        while (f >= 0 && ::write(f, kBlock, sizeof kBlock) > 0) {
        }
        if (f >= 0) ::close(f);
        for (const std::string* copy : {&when_full, &when_freed}) {
            const pid_t run = ::fork();
            if (run == 0) return;  // this one goes on to be the door
            int status = 0;
            ::waitpid(run, &status, 0);
            copy_file(log.c_str(), copy->c_str());
            ::unlink(fill.c_str());
        }
        ::_exit(0);
    };
    DoorProcess doors(dir, {}, full_disk_then_room, {"nosuch.cfg", "--log", log});
    ASSERT_TRUE(doors.wait(60000));
    ASSERT_TRUE(doors.exited_normally_with(0)) << "the small disk could not be made: " << doors.exit_status();

    EXPECT_EQ(slurp(when_full), old_text);
    const std::string freed = slurp(when_freed);
    ASSERT_EQ(freed.substr(0, old_text.size() + 1), old_text + "\n");
    const std::vector<std::string> added = lines_of(freed.substr(old_text.size() + 1));
    ASSERT_EQ(added.size(), 2u) << freed.substr(old_text.size());
    EXPECT_EQ(after_stamp(added[0]), missing_configuration(dir));
    EXPECT_EQ(added[1], "");

    const std::string err = doors.stderr_text();
    EXPECT_EQ(count_of(err, missing_configuration(dir) + "\n"), 2u) << err;
    EXPECT_EQ(count_of(err, "glimmerboards: cannot write the log file " + log + ": No space left on device\n"), 1u)
        << err;
    EXPECT_EQ(lines_of(err).size(), 4u) << err;
}

// --- escaped paths and values -----------------------------------------------------------

struct Escaping {
    const char* name;
    std::function<std::vector<std::string>(const NodeDir&)> set_up;  // the command line
    std::function<std::string(const NodeDir&)> line;                 // the line, escaped
};

const Escaping kEscapings[] = {
    // A drop-file path in the configuration file with sequences a terminal acts on.
    {"path_from_the_configuration_file",
     [](const NodeDir& d) {
         spit(d.door / "GW.CFG", (d.node / "\x1b[2J\x1b]2;owned\x07" "door.sys").string() +
                                     "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
         return std::vector<std::string>{"GW.CFG"};
     },
     [](const NodeDir& d) {
         return "glimmerboards: cannot read the drop file " + d.node.string() +
                "/\\x1B[2J\\x1B]2;owned\\x07door.sys: No such file or directory (error 53 at 30)";
     }},
    // A configuration path on the command line that would forge a second log line.
    {"path_from_the_command_line",
     [](const NodeDir&) {
         return std::vector<std::string>{"no\x1b[31mcfg\n2026-12-25 10:30:00 node 9 glimmerboards: forged"};
     },
     [](const NodeDir& d) {
         return "glimmerboards: cannot read the configuration file " + d.door.string() +
                "/no\\x1B[31mcfg\\x0A2026-12-25 10:30:00 node 9 glimmerboards: forged: No such file or "
                "directory (error 53 at 210)";
     }},
    // A value on the command line, quoted in the line.
    {"value_of_an_option", [](const NodeDir&) { return std::vector<std::string>{"GW.CFG", "--charset", "x\ry"}; },
     [](const NodeDir&) {
         return std::string("glimmerboards: cannot start: --charset takes auto, cp437 or utf-8, not \"x\\x0Dy\" "
                            "(glimmerboards --help lists the options)");
     }},
};

void PrintTo(const Escaping& c, std::ostream* os) { *os << c.name; }

class Escaped : public ::testing::TestWithParam<Escaping> {};

TEST_P(Escaped, InTheLogFileAndOnStandardError) {
    const Escaping& c = GetParam();
    NodeDir dir;
    DoorProcess door(dir, {}, {}, c.set_up(dir));
    ASSERT_TRUE(door.wait(30000));
    const std::string logged = slurp(dir.door / "GATEWK.LOG");
    const std::vector<std::string> lines = lines_of(logged);
    ASSERT_EQ(lines.size(), 2u) << logged;
    EXPECT_EQ(after_stamp(lines[0]), c.line(dir));
    EXPECT_EQ(door.stderr_text(), c.line(dir) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, Escaped, ::testing::ValuesIn(kEscapings),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a log that cannot be written ------------------------------------------------------

struct Unwritable {
    const char* name;
    std::function<std::string(const NodeDir&)> log;  // the log file the door cannot write
    bool named;                                      // by --log (else the door directory's)
};

const Unwritable kUnwritables[] = {
    {"named_log_in_a_missing_directory", [](const NodeDir&) { return std::string("/nonexistent-gw-dir/sysop.log"); },
     true},
    {"door_directory_the_door_may_not_write",
     [](const NodeDir& d) { return (d.door / "GATEWK.LOG").string(); }, false},
};

void PrintTo(const Unwritable& c, std::ostream* os) { *os << c.name; }

class UnwritableLog : public ::testing::TestWithParam<Unwritable> {};

// Three lines for the sysop (the refusal, a view asked for and not drawn, and in the door
// directory also the error log that cannot be written), and the log that has none of
// them: said once, naming it and why, on standard error.
TEST_P(UnwritableLog, IsSaidOnce) {
    const Unwritable& c = GetParam();
    NodeDir dir;
    const std::string log = c.log(dir);
    std::vector<std::string> args = {"nosuch.cfg"};
    if (c.named) args.insert(args.end(), {"--log", log});
    std::function<void()> as_user;
    std::string binary = door_binary();
    ReachableBinary reachable;
    std::string why = "No such file or directory";
    if (!c.named) {
        why = "Permission denied";
        if (tests_run_as_root()) {
            // The door directory stays root's; the door runs as nobody.
            if (reachable.path().empty()) GTEST_SKIP() << "no copy of the door binary nobody can run";
            binary = reachable.path();
            as_user = become_nobody;
        } else {
            ASSERT_EQ(::chmod(dir.door.c_str(), 0555), 0);
        }
    }
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", "ttty"}}, as_user, args, binary);
    ASSERT_TRUE(door.wait(30000));
    ::chmod(dir.door.c_str(), 0755);
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    const std::string err = door.stderr_text();
    EXPECT_EQ(count_of(err, "glimmerboards: cannot write the log file " + log + ": " + why + "\n"), 1u) << err;
    EXPECT_EQ(count_of(err, missing_configuration(dir) + "\n"), 1u) << err;
    EXPECT_EQ(count_of(err, "glimmerboards: running headless: GATEWICK_CONSOLE takes"), 1u) << err;
    EXPECT_EQ(lines_of(err).size(), c.named ? 4u : 5u) << err;
    EXPECT_FALSE(fs::exists(log));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableLog, ::testing::ValuesIn(kUnwritables),
                         [](const auto& info) { return std::string(info.param.name); });

// The system log hears every line, and once that the log file cannot be written. It is a
// socket of the test's own standing at /dev/log in the door's namespace.
TEST(SystemLog, HearsEveryLineAndTheUnwritableLogOnce) {
    NodeDir dir;
    const std::string unavailable = mount_namespace_unavailable(dir.root / "probe");
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    const std::string socket_path = (dir.root / "log.sock").string();
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    auto system_log_of_ours = [socket_path] {
        if (!own_mount_namespace() || !mount_small_tmpfs("/dev", "mode=755") ||
            !bind_file(socket_path.c_str(), "/dev/log"))
            ::_exit(125);
    };
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", "ttty"}}, system_log_of_ours,
                     {"nosuch.cfg", "--log", "/nonexistent-gw-dir/sysop.log"});
    ASSERT_TRUE(door.wait(30000));
    ASSERT_TRUE(door.exited_normally_with(0)) << "the door's namespace could not be made";
    std::vector<std::string> heard;
    for (pollfd p{sock, POLLIN, 0}; ::poll(&p, 1, 200) > 0;) {
        char buf[2048];
        const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        if (n > 0) heard.emplace_back(buf, static_cast<size_t>(n));
    }
    ::close(sock);
    // "<11>Dec 25 10:30:00 glimmerboards[pid]: cannot ..." (user.err; user.notice <13>).
    const std::string tag = " glimmerboards[" + std::to_string(door.pid()) + "]: ";
    std::string all;
    for (const std::string& m : heard) all += m + "\n";
    ASSERT_EQ(heard.size(), 3u) << all;
    EXPECT_EQ(count_of(all, tag + missing_configuration(dir).substr(15) + "\n"), 1u) << all;
    EXPECT_EQ(count_of(all, tag + "cannot write the log file /nonexistent-gw-dir/sysop.log: No such file or directory\n"),
              1u)
        << all;
    EXPECT_EQ(count_of(all, tag + "running headless: GATEWICK_CONSOLE takes"), 1u) << all;
}

// --- standard error ---------------------------------------------------------------------

struct ErrorStream {
    const char* name;
    int kind;              // 0: a file, 1: a pipe, 2: a stream socket
    bool with_the_command; // the line begins "glimmerboards: "
};

const ErrorStream kErrorStreams[] = {
    {"file", 0, true},
    {"pipe_a_program_reads", 1, false},
    {"socket", 2, true},
};

void PrintTo(const ErrorStream& c, std::ostream* os) { *os << c.name; }

class StandardError : public ::testing::TestWithParam<ErrorStream> {};

// A person reading standard error directly (a terminal, a file) sees which program
// speaks; a program reading a pipe (Synchronet's log) puts that name in front itself.
// The log file always has it.
TEST_P(StandardError, NamesTheDoorWhereNoProgramDoes) {
    const ErrorStream& c = GetParam();
    NodeDir dir;
    int ends[2] = {-1, -1};
    if (c.kind == 1) {
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    } else if (c.kind == 2) {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    }
    const int writer = ends[1];
    DoorProcess door(dir, {}, [writer] {
        if (writer >= 0) ::dup2(writer, 2);
    }, {"nosuch.cfg"});
    std::string err;
    if (writer >= 0) {
        ::close(ends[1]);
        char buf[4096];
        for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
        ::close(ends[0]);
    }
    ASSERT_TRUE(door.wait(30000));
    if (writer < 0) err = door.stderr_text();
    const std::string line = missing_configuration(dir);
    EXPECT_EQ(err, (c.with_the_command ? line : line.substr(std::string_view("glimmerboards: ").size())) + "\n");
    EXPECT_EQ(after_stamp(lines_of(slurp(dir.door / "GATEWK.LOG"))[0]), line);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardError, ::testing::ValuesIn(kErrorStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// --- an unusable GATEWICK_CONSOLE ------------------------------------------------------

struct UnusableConsole {
    const char* name;
    std::string value;   // GATEWICK_CONSOLE
    std::string reason;  // after "running headless: "
};

const std::string kCannotBeUsed = "cannot be used: ";

std::vector<UnusableConsole> unusable_consoles() {
    return {
        {"missing_terminal", "/dev/pts/999", "GATEWICK_CONSOLE=/dev/pts/999 " + kCannotBeUsed + "No such file or directory"},
        {"regular_file", "/etc/passwd",
         "GATEWICK_CONSOLE=/etc/passwd " + kCannotBeUsed +
             (tests_run_as_root() ? "it is not a terminal" : "Permission denied")},
        {"null_device", "/dev/null", "GATEWICK_CONSOLE=/dev/null " + kCannotBeUsed + "it is not a terminal"},
        {"typo", "ttty", "GATEWICK_CONSOLE takes tty, none or the path of a terminal, not \"ttty\""},
        {"tty_without_a_controlling_terminal", "tty",
         "GATEWICK_CONSOLE=tty " + kCannotBeUsed + "the door has no controlling terminal"},
        // The value is the pseudo-terminal's name, set by the test.
        {"terminal_the_door_may_not_open", "", "Permission denied"},
    };
}

void PrintTo(const UnusableConsole& c, std::ostream* os) { *os << c.name; }

class UnusableConsoleIs : public ::testing::TestWithParam<UnusableConsole> {};

// The caller's visit goes on without the sysop's view; the sysop is told once, on
// standard error (before the visit), in the log file (and the system log).
TEST_P(UnusableConsoleIs, SaidOnceAndTheRunGoesOnHeadless) {
    UnusableConsole c = GetParam();
    if (c.value == "/dev/pts/999" && fs::exists(c.value)) GTEST_SKIP() << "this machine has a /dev/pts/999";
    NodeDir dir;
    CallerPty watched;  // the terminal the door may not open
    ReachableBinary reachable;
    std::string binary = door_binary();
    std::function<void()> as_user;
    if (c.value.empty()) {
        ASSERT_TRUE(watched.opened());
        c.value = ttyname(watched.slave);
        c.reason = "GATEWICK_CONSOLE=" + c.value + " " + kCannotBeUsed + c.reason;
        if (tests_run_as_root()) {
            if (reachable.path().empty()) GTEST_SKIP() << "no copy of the door binary nobody can run";
            ASSERT_EQ(::chmod(c.value.c_str(), 0600), 0);
            give_to_nobody(dir.door);
            give_to_nobody(dir.node);
            binary = reachable.path();
            as_user = become_nobody;
        } else {
            ASSERT_EQ(::chmod(c.value.c_str(), 0), 0);
        }
    }
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    const std::function<void()> on_fd5 = line.door_on_fd5();
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}, {"GATEWICK_CONSOLE", c.value}}, [on_fd5, as_user] {
        on_fd5();
        if (as_user) as_user();
    }, {"GW.CFG"}, binary);
    RemoteCaller caller(line.hand_over());
    ASSERT_TRUE(caller.wait_for(at_title_prompt)) << caller.term.screen_text() << door.stderr_text();
    caller.hang_up();
    ASSERT_TRUE(door.wait(20000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_TRUE(dir.door_sys_written_back());
    const std::string said = "glimmerboards: running headless: " + c.reason;
    EXPECT_EQ(door.stderr_text(), said + "\n");
    const std::vector<std::string> logged = lines_of(slurp(dir.door / "GATEWK.LOG"));
    ASSERT_EQ(logged.size(), 2u) << slurp(dir.door / "GATEWK.LOG");
    EXPECT_EQ(after_stamp(logged[0]), "node 1 " + said);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusableConsoleIs, ::testing::ValuesIn(unusable_consoles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
