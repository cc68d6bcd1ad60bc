// Refusals reach a person wherever the door was started: typed at a terminal, with
// standard error sent to a file beside standard output, or with standard error on a
// terminal nobody reads (then the sysop's log file has it). Each is one line, once.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The three refusals a newcomer meets first, and the line each gives.
struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const NodeDir&)> setup;
    std::function<std::string(const NodeDir&)> line;
};

const Refusal kRefusals[] = {
    {"missing_configuration", {"nosuch.cfg"}, [](const NodeDir&) {},
     [](const NodeDir& d) {
         return "glimmerboards: cannot read the configuration file " + (d.door / "nosuch.cfg").string() +
                ": No such file or directory (error 53 at 210)";
     }},
    {"drop_file_of_no_known_format", {"GW.CFG"},
     [](const NodeDir& d) {
         spit(d.door / "GW.CFG", (d.node / "door.xyz").string() + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
     },
     [](const NodeDir& d) {
         return "glimmerboards: cannot use the drop file " + (d.node / "door.xyz").string() +
                ": its name ends in none of ";
     }},
    {"missing_drop_file", {"GW.CFG"},
     [](const NodeDir& d) {
         fs::remove(d.node / "DOOR.SYS");
         spit(d.door / "GW.CFG", (d.node / "door.sys").string() + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
     },
     // The lower-case name as the configuration spells it.
     [](const NodeDir& d) {
         return "glimmerboards: cannot read the drop file " + (d.node / "door.sys").string() +
                ": No such file or directory (error 53 at 30)";
     }},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<Refusal> {};

// Typed at a shell: the terminal is standard input, output and error, and the session's
// controlling terminal. The line is there after the door has gone, once.
TEST_P(Refused, TypedAtATerminal) {
    const Refusal& c = GetParam();
    NodeDir dir;
    c.setup(dir);
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}}, pty.door_terminal(), c.args);
    RemoteCaller terminal(pty.hand_over(), false);
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    terminal.wait_closed(5000);
    const std::string& seen = terminal.term.received();
    const std::string line = c.line(dir);
    EXPECT_EQ(occurrences(seen, line), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "glimmerboards: "), 1u) << seen;  // one line, not two
}

// glimmerboards ... >log 2>&1: standard error is standard output's own file.
TEST_P(Refused, StandardErrorIntoTheFileOfStandardOutput) {
    const Refusal& c = GetParam();
    NodeDir dir;
    c.setup(dir);
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    const std::string log = (dir.root / "log").string();
    const int s = pty.slave, m = pty.master;
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}}, [s, m, log] {
        ioctl(s, TIOCSCTTY, 0);
        dup2(s, 0);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) close(fd);
        if (s > 2) close(s);
        if (m > 2) close(m);
    }, c.args);
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    const std::string text = slurp(log);
    EXPECT_EQ(text.rfind(c.line(dir), 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Standard error on a terminal nobody reads (a BBS that starts doors on a pty and keeps
// no log of it): the sysop's log file, named by --log or GATEWICK_LOG, else GATEWK.LOG in
// the door directory, has the line, with the date and time in front and no node (none is
// known before the drop file is read).
TEST_P(Refused, FoundInTheSysopsLogFile) {
    const Refusal& c = GetParam();
    for (const char* way : {"--log", "GATEWICK_LOG", "GATEWK.LOG"}) {
        SCOPED_TRACE(way);
        NodeDir dir;
        c.setup(dir);
        CallerPty unread;
        ASSERT_TRUE(unread.opened());
        const bool named = std::string_view(way) != "GATEWK.LOG";
        const std::string log = (named ? dir.root / "sysop.log" : dir.door / "GATEWK.LOG").string();
        std::vector<std::string> args = c.args;
        std::map<std::string, std::string> env;
        if (std::string_view(way) == "--log") {
            args.push_back("--log");
            args.push_back(log);
        } else if (named) {
            env["GATEWICK_LOG"] = log;
        }
        DoorProcess door(dir, env, unread.door_terminal(), args);
        ASSERT_TRUE(door.wait(30000));
        EXPECT_TRUE(door.exited_normally_with(0));
        const std::string text = slurp(log);
        // "YYYY-MM-DD HH:MM:SS " and the line.
        ASSERT_GT(text.size(), 20u) << text;
        EXPECT_EQ(text[4], '-');
        EXPECT_EQ(text[13], ':');
        EXPECT_EQ(text.substr(20).rfind(c.line(dir), 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A fatal error in a LOCAL run at the sysop's terminal: the view gives the terminal back,
// then the one plain line; the closing line would only say it again.
TEST(RefusalOnce, FatalErrorOfALocalRun) {
    NodeDir dir;
    fs::remove(find_nocase(dir.door, "SETUP.DAT"));
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}}, pty.door_terminal(), {"LOCAL"});
    RemoteCaller terminal(pty.hand_over(), false);
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    terminal.wait_closed(5000);
    const std::string& seen = terminal.term.received();
    const size_t given_back = seen.rfind("\x1b[?1049l");
    const size_t told = seen.find("glimmerboards: ");
    ASSERT_NE(given_back, std::string::npos) << seen;
    ASSERT_NE(told, std::string::npos) << seen;
    EXPECT_LT(given_back, told);
    EXPECT_EQ(occurrences(seen, "glimmerboards: "), 1u) << seen.substr(given_back);
    EXPECT_NE(seen.find("(error 53 at 0)", told), std::string::npos) << seen.substr(told);
}

// Standard error on a terminal whose buffer is full and that nobody reads (a view drawn
// there earlier filled it): the refusal's line is given up there after a moment, never
// holding the node; the sysop's log file has it.
TEST(RefusalLog, AFullTerminalOnStandardErrorNeverHoldsTheDoor) {
    NodeDir dir;
    CallerPty unread;
    ASSERT_TRUE(unread.opened());
    // Fill the terminal's buffer from its own side, as an unread view would.
    const int flags = fcntl(unread.slave, F_GETFL);
    fcntl(unread.slave, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(unread.slave, block.data(), block.size()) > 0) {
    }
    fcntl(unread.slave, F_SETFL, flags);
    const std::string log = (dir.root / "sysop.log").string();
    const int s = unread.slave, m = unread.master;
    DoorProcess door(dir, {}, [s, m] {
        dup2(s, 2);
        if (s > 2) close(s);
        if (m > 2) close(m);
    }, {"nosuch.cfg", "--log", log});
    ASSERT_TRUE(door.wait(15000)) << "the door waited on its standard error";
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_NE(slurp(log).find("cannot read the configuration file"), std::string::npos);
}

// A process that holds a terminal's lock as another door's view does (a record lock of
// its own on the terminal), until it is dropped.
class ViewHolder {
public:
    explicit ViewHolder(const std::string& terminal) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(terminal.c_str(), O_WRONLY | O_NOCTTY);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char got = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &got, 1);
            ::pause();
            ::_exit(0);
        }
        char got = 0;
        holds_ = pid_ > 0 && ::read(ready[0], &got, 1) == 1 && got == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ViewHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ViewHolder(const ViewHolder&) = delete;
    ViewHolder& operator=(const ViewHolder&) = delete;
    bool holds() const { return holds_; }

private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

// Nodes started from one console: standard error is the terminal another door's view
// holds. The refusal's line is not drawn over that view; the system log and the sysop's
// log file have it.
TEST(RefusalLog, NothingOntoATerminalAnotherDoorsViewHolds) {
    NodeDir dir;
    CallerPty console;
    ASSERT_TRUE(console.opened());
    const ViewHolder held(ttyname(console.slave));
    ASSERT_TRUE(held.holds());
    const std::string log = (dir.root / "sysop.log").string();
    const int s = console.slave, m = console.master;
    DoorProcess door(dir, {}, [s, m] {
        dup2(s, 2);
        if (s > 2) close(s);
        if (m > 2) close(m);
    }, {"nosuch.cfg", "--log", log});
    RemoteCaller watcher(console.hand_over(), false);
    ASSERT_TRUE(door.wait(15000));
    watcher.wait_closed(1000);
    EXPECT_EQ(watcher.term.received(), "");
    EXPECT_NE(slurp(log).find("cannot read the configuration file"), std::string::npos);
}

// The caller on standard input/output through two pipes, standard error into the pipe
// of standard output (a BBS that runs the door with 2>&1): once the visit has begun,
// the line of a fatal error goes to the error log and the sysop's log, never down the
// caller's pipe.
TEST(RefusalLog, NothingOntoTheCallersOutputPipeOnceTheVisitHasBegun) {
    NodeDir dir;
    fs::remove(dir.first_gallery_screen());  // the caller's first screen is missing
    int keys[2], screen[2];
    ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(screen, O_CLOEXEC), 0);
    const std::string log = (dir.root / "sysop.log").string();
    const int in = keys[0], out = screen[1];
    DoorProcess door(dir, {{"GATEWICK_CHARSET", "cp437"}}, [in, out] {
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
    }, {"GW.CFG", "--log", log});
    ::close(keys[0]);
    ::close(screen[1]);
    RemoteCaller caller(screen[0], false);
    auto type = [&](std::string_view k) { ASSERT_EQ(::write(keys[1], k.data(), k.size()), (ssize_t)k.size()); };
    ASSERT_TRUE(caller.wait_bytes("\x1b[6n")) << caller.term.received();
    type("\x1b[12;40R");
    ASSERT_TRUE(caller.wait_for(at_title_prompt)) << caller.term.screen_text();
    type("\r");
    ASSERT_TRUE(caller.wait_for(at_main_menu)) << caller.term.screen_text();
    type("V");
    ASSERT_TRUE(caller.wait_text("[B]eginning")) << caller.term.screen_text();
    type("B");
    ASSERT_TRUE(door.wait(20000)) << caller.term.screen_text();
    ::close(keys[1]);
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    caller.wait_closed(5000);
    EXPECT_NE(slurp(find_nocase(dir.door, "GATEWK.ERR")).find(" 53 "), std::string::npos)
        << slurp(find_nocase(dir.door, "GATEWK.ERR"));
    const std::string logged = slurp(log);
    EXPECT_NE(logged.find("glimmerboards: fatal error"), std::string::npos) << logged;
    // The caller saw the fatal report's banner, not the sysop's line (whose end is the
    // error and its place; a pipe's line may leave the door's name out).
    EXPECT_EQ(caller.term.received().find("(error 53 at "), std::string::npos) << caller.term.received();
    EXPECT_EQ(caller.term.received().find("glimmerboards: "), std::string::npos) << caller.term.received();
}

// The sysop's log file is added to, never written over: what it held stays, and each
// run's line comes after it, whole (runs and nodes share the file).
TEST(RefusalLog, EachRunsLineIsAddedToTheLogFile) {
    NodeDir dir;
    const std::string log = (dir.root / "sysop.log").string();
    const std::string earlier =
        "2026-12-24 23:59:59 node 7 glimmerboards: a line of an earlier run, longer than the next one will be, "
        "so that a line written over it would leave its end behind\n";
    spit(log, earlier);
    for (int run = 1; run <= 2; ++run) {
        DoorProcess door(dir, {}, {}, {"nosuch.cfg", "--log", log});
        ASSERT_TRUE(door.wait(30000)) << run;
    }
    const std::string text = slurp(log);
    EXPECT_EQ(text.rfind(earlier, 0), 0u) << text;
    const std::string line = "glimmerboards: cannot read the configuration file " + (dir.door / "nosuch.cfg").string() +
                             ": No such file or directory (error 53 at 210)\n";
    EXPECT_EQ(occurrences(text, line), 2u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// A log file in a directory that does not exist: the refusal still reaches standard error,
// and so does why the log has not got it.
TEST(RefusalLog, AnUnwritableLogIsNoReasonToFail) {
    NodeDir dir;
    DoorProcess door(dir, {}, {}, {"nosuch.cfg", "--log", "/nonexistent-gw-dir/sysop.log"});
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_EQ(door.stderr_text(), "glimmerboards: cannot read the configuration file " +
                                      (dir.door / "nosuch.cfg").string() +
                                      ": No such file or directory (error 53 at 210)\n"
                                      "glimmerboards: cannot write the log file /nonexistent-gw-dir/sysop.log: "
                                      "No such file or directory\n");
}

// The system log: the door tells it every refusal, tagged with its command. Where no log
// daemon listens, a datagram socket of the test's own stands at /dev/log.
TEST(RefusalLog, TheSystemLogHasTheLine) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may stand in for /dev/log";
    struct stat st {};
    if (::lstat("/dev/log", &st) == 0) GTEST_SKIP() << "a system log already listens at /dev/log";
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    NodeDir dir;
    DoorProcess door(dir, {}, {}, {"nosuch.cfg"});
    const bool ended = door.wait(30000);
    // Doors of other tests running meanwhile may log too: this door's message is the one
    // with its pid.
    const std::string tag = " glimmerboards[" + std::to_string(door.pid()) + "]: ";
    std::string message;
    for (pollfd p{sock, POLLIN, 0}; message.find(tag) == std::string::npos && ::poll(&p, 1, 5000) > 0;) {
        char buf[2048];
        const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        if (n > 0) message.assign(buf, static_cast<size_t>(n));
    }
    ::close(sock);
    ::unlink("/dev/log");
    ASSERT_TRUE(ended);
    // "<11>Dec 25 10:30:00 glimmerboards[pid]: cannot read ..." (user.err).
    EXPECT_EQ(message.rfind("<11>", 0), 0u) << message;
    EXPECT_NE(message.find(tag + "cannot read the configuration file " +
                           (dir.door / "nosuch.cfg").string()),
              std::string::npos)
        << message;
}

// What a newcomer types first, and what the real door answers: one line each.
struct Typed {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;  // standard output, the start of it
    std::string err;  // standard error, whole
};

const Typed kTyped[] = {
    {"dash_h", {"-h"}, {}, "Usage: glimmerboards CONFIG", ""},
    {"dash_capital_v", {"-V"}, {}, "ANSI Glimmerboards Version ", ""},
    {"help_then_more", {"--help", "extra"}, {}, "",
     "glimmerboards: cannot start: --help takes nothing after it, not \"extra\" (glimmerboards "
     "--help lists the options)\n"},
    {"option_before_the_configuration", {"--dropfile", "x", "GW.CFG"}, {}, "",
     "glimmerboards: cannot start: the configuration file comes first, before the options "
     "(--dropfile) (glimmerboards --help lists the options)\n"},
    {"charset_variable_unknown", {"GW.CFG"}, {{"GATEWICK_CHARSET", "latin1"}}, "",
     "glimmerboards: cannot start: GATEWICK_CHARSET takes auto, cp437 or utf-8, not \"latin1\" "
     "(glimmerboards --help lists the options)\n"},
    {"charset_variable_as_the_option_refuses", {"GW.CFG"}, {{"GATEWICK_CHARSET", "utf8"}}, "",
     "glimmerboards: cannot start: GATEWICK_CHARSET takes auto, cp437 or utf-8, not \"utf8\" "
     "(glimmerboards --help lists the options)\n"},
    {"local_without_the_sysops_terminal", {"LOCAL"}, {{"GATEWICK_CONSOLE", "none"}}, "",
     "glimmerboards: cannot start: a LOCAL run needs the sysop's terminal, and there is none\n"},
};

void PrintTo(const Typed& c, std::ostream* os) { *os << c.name; }

class TypedAtTheShell : public ::testing::TestWithParam<Typed> {};

TEST_P(TypedAtTheShell, OneAnswer) {
    const Typed& c = GetParam();
    NodeDir dir;
    const std::string out = (dir.root / "out").string();
    DoorProcess door(dir, c.env, [out] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        if (fd > 1) close(fd);
    }, c.args);
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    const std::string text = slurp(out);
    if (c.out.empty()) {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_EQ(text.rfind(c.out, 0), 0u) << text;
    }
    EXPECT_EQ(door.stderr_text(), c.err);
    // Nothing was opened as a configuration file, so no error log was begun.
    EXPECT_FALSE(fs::exists(find_nocase(dir.door, "GATEWK.ERR")));
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedAtTheShell, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
