// The sysop's keys with the built door: F5 on the sysop's own terminal (a LOCAL run on
// a pseudo-terminal, drawn through a real terminal emulator), and a remote caller who
// sends the byte sequences of the sysop's keys and changes nothing with them.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

// The sysop's terminal: UTF-8, 80 x 25, with the alternate screen the view draws on.
class SysopTerminal {
public:
    SysopTerminal() {
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        vterm_output_set_callback(
            vt_, [](const char* s, size_t len, void* user) {
                static_cast<SysopTerminal*>(user)->replies_.append(s, len);
            },
            this);
    }
    ~SysopTerminal() { vterm_free(vt_); }
    SysopTerminal(const SysopTerminal&) = delete;
    SysopTerminal& operator=(const SysopTerminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int rows, int cols) {
        vterm_set_size(vt_, rows, cols);
        rows_ = rows;
    }
    std::string take_replies() { return std::exchange(replies_, {}); }

    // One cell as text, colours and attributes, so two views can be compared cell by cell.
    std::string cell_key(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        std::string key;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) key += std::to_string(c.chars[i]) + ",";
        if (!c.chars[0]) key += "32,";
        auto colour = [&key, this](VTermColor col) {
            vterm_screen_convert_color_to_rgb(screen_, &col);
            key += std::to_string(col.rgb.red) + "." + std::to_string(col.rgb.green) + "." +
                   std::to_string(col.rgb.blue) + ";";
        };
        colour(c.fg);
        colour(c.bg);
        key += std::to_string(c.attrs.bold) + std::to_string(c.attrs.blink) + std::to_string(c.attrs.reverse);
        return key;
    }
    // Rows from..to as cell keys.
    std::vector<std::string> cells(int from, int to) const {
        std::vector<std::string> out;
        for (int r = from; r <= to; ++r)
            for (int c = 1; c <= 80; ++c) out.push_back(cell_key(r, c));
        return out;
    }
    // The row's text in UTF-8.
    std::string row_text(int row) const {
        std::string out;
        for (int col = 1; col <= 80; ++col) {
            VTermScreenCell c{};
            vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
            uint32_t cp = c.chars[0] ? c.chars[0] : ' ';
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }
    std::string screen_text() const {
        std::string out;
        for (int r = 1; r <= rows_; ++r) out += row_text(r) + "\n";
        return out;
    }
    // The row (from 1) that shows text, or 0.
    int row_of(std::string_view text) const {
        for (int r = 1; r <= rows_; ++r)
            if (row_text(r).find(text) != std::string::npos) return r;
        return 0;
    }
    bool shows(std::string_view text) const { return screen_text().find(text) != std::string::npos; }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    std::string replies_;
    int rows_ = 25;
};

std::string names_of(const std::vector<OwnProcess>& processes) {
    std::string names;
    for (const OwnProcess& p : processes) names += p.name + " ";
    return names;
}

// Where the door's caller is: nowhere (a LOCAL run), on the slave of a pseudo-terminal as
// standard input/output and controlling terminal, or on an inherited socket (descriptor 5,
// standard input/output on /dev/null, no controlling terminal).
struct CallerEnd {
    int pty_slave = -1;
    int socket = -1;
};

// The door with the sysop's terminal on a pseudo-terminal. Without a caller it runs
// LOCAL with that terminal as its standard input and output and controlling terminal,
// the console left at its default. With a caller the sysop's terminal is named by
// GATEWICK_CONSOLE, as a sysop watching a node from another window would set it.
class LocalDoor {
public:
    explicit LocalDoor(const NodeDir& dir, CallerEnd caller = {}, std::string shell = "/bin/sh") {
        if (!pty_.opened()) throw std::runtime_error("openpty");
        const int slave = pty_.slave, master = pty_.master;
        adopt_orphans();
        termios t{};
        tcgetattr(slave, &t);
        initial_lflag_ = t.c_lflag;
        const int caller_slave = caller.pty_slave, caller_socket = caller.socket;
        const bool remote = caller_slave >= 0 || caller_socket >= 0;

        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (v.rfind("GATEWICK_", 0) == 0 || v.rfind("SHELL=", 0) == 0 || v.rfind("PS1=", 0) == 0 ||
                v.rfind("TERM=", 0) == 0 || v.rfind("ENV=", 0) == 0)
                continue;
            envs.emplace_back(v);
        }
        envs.emplace_back("SHELL=" + shell);
        envs.emplace_back("PS1=SHELL-READY> ");
        envs.emplace_back("TERM=xterm");
        if (remote) envs.emplace_back(std::string("GATEWICK_CONSOLE=") + ttyname(slave));
        if (caller_socket >= 0) envs.emplace_back("GATEWICK_COM1=fd:5");
        std::vector<char*> envp;
        for (auto& s : envs) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string arg0 = "glimmerboards", arg1 = remote ? "GW.CFG" : "LOCAL";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        std::string door = dir.door.string();
        std::string err = (dir.root / "door.stderr").string();
        const int errfd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int stdio = caller_socket >= 0 ? ::open("/dev/null", O_RDWR) : remote ? caller_slave : slave;
            if (caller_socket < 0) ioctl(stdio, TIOCSCTTY, 0);
            dup2(stdio, 0);
            dup2(stdio, 1);
            dup2(remote ? errfd : stdio, 2);
            if (slave > 2) close(slave);
            if (caller_slave > 2) close(caller_slave);
            close(master);
            if (caller_socket >= 0) {  // last: descriptor 5 may have been one of those
                dup2(caller_socket, 5);
                if (caller_socket != 5) close(caller_socket);
                if (stdio > 2 && stdio != 5) close(stdio);
            }
            if (chdir(door.c_str()) != 0) _exit(127);
            execve(GW_BINARY, argv, envp.data());
            _exit(127);
        }
        if (errfd >= 0) ::close(errfd);
        // The slave stays open in pty_ so the master reads no EIO between openers.
    }
    ~LocalDoor() {
        if (!exited_) {
            kill(-pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
        // Whatever the door's shell left (a failed test) goes too: this test's own
        // processes only, never another test's that has the terminal's number by now.
        for (const OwnProcess& p : processes()) kill(p.pid, SIGKILL);
    }

    SysopTerminal term;

    void send(std::string_view keys) const {
        while (!keys.empty()) {
            ssize_t n = ::write(pty_.master, keys.data(), keys.size());
            if (n <= 0) return;
            keys.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Shows what the door draws until pred holds (or the guard of 20 s passes).
    bool wait_for(const std::function<bool(const SysopTerminal&)>& pred, int timeout_ms = 20000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (pred(term)) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            pollfd p{pty_.master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[8192];
            ssize_t n = ::read(pty_.master, buf, sizeof buf);
            if (n <= 0) return pred(term);
            term.feed(std::string_view(buf, static_cast<size_t>(n)));
            std::string replies = term.take_replies();
            if (!replies.empty()) send(replies);
        }
    }
    bool wait_text(std::string_view text) {
        return wait_for([&](const SysopTerminal& t) { return t.shows(text); });
    }
    // Drains output until nothing arrives for quiet_ms (the view has drawn a frame).
    void settle(int quiet_ms = 300) {
        for (;;) {
            pollfd p{pty_.master, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) return;
            char buf[8192];
            ssize_t n = ::read(pty_.master, buf, sizeof buf);
            if (n <= 0) return;
            term.feed(std::string_view(buf, static_cast<size_t>(n)));
        }
    }
    bool wait_exit(int timeout_ms = 20000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            settle(20);
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                status_ = st;
                return true;
            }
        }
        return false;
    }
    int status() const { return status_; }
    pid_t pid() const { return pid_; }
    // The door's processes, its shell's (a session of its own on a terminal that is not
    // the door's) and their commands': everything this test started.
    std::vector<OwnProcess> processes() const { return own_processes(); }
    bool runs(std::string_view name) const {
        const std::vector<OwnProcess> found = processes();
        return std::any_of(found.begin(), found.end(), [&](const OwnProcess& p) { return p.name == name; });
    }
    // The sysop's terminal goes away (its window closed): the kernel hangs the door up.
    void close_terminal() {
        pty_.close_slave();
        ::close(pty_.take_master());
    }
    bool wait_gone(int timeout_ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                exited_ = true;
                status_ = st;
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    // The sysop makes the terminal window smaller or larger.
    void resize(int rows, int cols) {
        winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        ioctl(pty_.master, TIOCSWINSZ, &ws);
        term.resize(rows, cols);
    }
    tcflag_t initial_lflag() const { return initial_lflag_; }
    tcflag_t lflag_now() const {
        termios t{};
        tcgetattr(pty_.slave, &t);
        return t.c_lflag;
    }

private:
    CallerPty pty_;  // the sysop's terminal
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    tcflag_t initial_lflag_ = 0;
};

// Rows 1..23 of the caller's view as characters and colours.
std::vector<std::string> caller_cells(const VtermCaller& t) {
    std::vector<std::string> out;
    for (int r = 1; r <= 23; ++r)
        for (int c = 1; c <= 80; ++c)
            out.push_back(std::to_string(t.char_at(r, c)) + "/" + std::to_string(t.fg_at(r, c)) + "/" +
                          std::to_string(t.bg_at(r, c)) + "/" + std::to_string(t.blink_at(r, c)));
    return out;
}

TEST(SysopShellEndToEnd, F5DuringAVisitTellsTheCallerAndGivesThemTheirScreenBack) {
    NodeDir dir;
    CallerPty caller_pty;
    ASSERT_TRUE(caller_pty.opened());
    LocalDoor door(dir, {.pty_slave = caller_pty.slave});
    RemoteCaller caller(caller_pty.hand_over());

    ASSERT_TRUE(caller.wait_text("Press (ENTER) to Continue")) << slurp(dir.root / "door.stderr");
    caller.send("\r");
    ASSERT_TRUE(caller.wait_text("Make your selection")) << caller.term.screen_text();
    ASSERT_TRUE(door.wait_text("Make your selection")) << door.term.screen_text();
    caller.wait_for([](const VtermCaller&) { return false; }, 300);  // the menu fully drawn
    const std::vector<std::string> before = caller_cells(caller.term);
    const std::string before_text = caller.term.screen_text();

    door.send("\x1b[15~");  // F5 on the sysop's terminal
    ASSERT_TRUE(caller.wait_text("Sysop has exited to DOS ...")) << caller.term.screen_text();
    ASSERT_TRUE(door.wait_text("SHELL-READY>")) << door.term.screen_text();
    door.send("echo marker > marker.txt; exit\r");
    ASSERT_TRUE(caller.wait_text("I'm back. Thanks for waiting!")) << caller.term.screen_text();
    EXPECT_EQ(slurp(dir.door / "marker.txt"), "marker\n");
    // The shell was the sysop's alone: nothing of it went down the caller's line.
    EXPECT_EQ(caller.term.received().find("SHELL-READY"), std::string::npos);
    EXPECT_EQ(caller.term.received().find("echo marker"), std::string::npos);

    caller.send("\r");  // the caller answers the prompt
    ASSERT_TRUE(caller.wait_for([&](const VtermCaller& t) { return caller_cells(t) == before; }))
        << "before:\n" << before_text << "\nafter:\n" << caller.term.screen_text();

    caller.send("Q");
    ASSERT_TRUE(caller.wait_text("Thank you for playing!")) << caller.term.screen_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_text("Thank you for using")) << caller.term.screen_text();
    ASSERT_TRUE(door.wait_exit()) << door.term.screen_text();
    EXPECT_TRUE(WIFEXITED(door.status()) && WEXITSTATUS(door.status()) == 0);
    EXPECT_EQ(door.lflag_now(), door.initial_lflag());
    // The view has left its screen; the sysop's terminal says how the visit ended.
    EXPECT_TRUE(door.term.shows("glimmerboards: JOHN CALLER on node 1: quit, ")) << door.term.screen_text();
}

TEST(SysopShellEndToEnd, F5RunsTheShellOnTheSysopsTerminalAndRestoresTheScreen) {
    NodeDir dir;
    LocalDoor door(dir);
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    door.send("\r");
    ASSERT_TRUE(door.wait_text("Make your selection")) << door.term.screen_text();
    door.settle();
    const std::vector<std::string> before = door.term.cells(1, 23);
    const std::string before_text = door.term.screen_text();

    door.send("\x1b[15~");  // F5
    ASSERT_TRUE(door.wait_text("SHELL-READY>")) << door.term.screen_text();
    door.send("echo marker > marker.txt; exit\r");
    ASSERT_TRUE(door.wait_text("I'm back. Thanks for waiting!")) << door.term.screen_text();
    EXPECT_EQ(slurp(dir.door / "marker.txt"), "marker\n");

    door.send("\r");
    ASSERT_TRUE(door.wait_for([&](const SysopTerminal& t) { return t.cells(1, 23) == before; }))
        << "before:\n" << before_text << "after:\n" << door.term.screen_text();

    // The door carries on at its menu: Q leaves through the goodbye screen.
    door.send("Q");
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    door.send("\r");
    ASSERT_TRUE(door.wait_exit()) << door.term.screen_text();
    EXPECT_TRUE(WIFEXITED(door.status()) && WEXITSTATUS(door.status()) == 0);
    // The sysop's terminal is given back in its line mode.
    EXPECT_EQ(door.lflag_now(), door.initial_lflag());
    EXPECT_TRUE(door.term.shows("glimmerboards: SysOp on node 1: quit, ")) << door.term.screen_text();
}

TEST(SysopEndEndToEnd, ALocalRunEndsWhenItsTerminalGoesAway) {
    NodeDir dir;
    LocalDoor door(dir);
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    door.close_terminal();
    ASSERT_TRUE(door.wait_gone(5000)) << "the door outlived its terminal";
    EXPECT_TRUE(WIFEXITED(door.status()) && WEXITSTATUS(door.status()) == 0) << door.status();
}

TEST(SysopEndEndToEnd, F8InALocalRunEndsWithALineSayingSo) {
    NodeDir dir;
    LocalDoor door(dir);
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    door.send("\x1b[19~");  // F8
    ASSERT_TRUE(door.wait_exit()) << door.term.screen_text();
    EXPECT_TRUE(WIFEXITED(door.status()) && WEXITSTATUS(door.status()) == 0);
    EXPECT_FALSE(door.term.shows("Press (ENTER)")) << "the view's screen was left behind";
    EXPECT_TRUE(door.term.shows("glimmerboards: SysOp on node 1: sent back by the sysop (F8), "))
        << door.term.screen_text();
}

// The usual terminal of 80 x 24: the view keeps the status bar in sight, leaving out the
// top rows, and says so on the last row.
TEST(SysopViewEndToEnd, An80x24TerminalKeepsTheStatusBar) {
    NodeDir dir;
    LocalDoor door(dir);
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    ASSERT_EQ(door.term.row_of("HOME=Help"), 25) << door.term.screen_text();
    door.resize(24, 80);
    door.send("\r");
    ASSERT_TRUE(door.wait_for([](const SysopTerminal& t) {
        return t.row_of("HOME=Help") == 23 && t.row_of("Not shown: rows 1-2 (terminal 80x24") == 24;
    })) << door.term.screen_text();
    EXPECT_EQ(door.term.row_of("SysOp"), 22) << door.term.screen_text();  // the status bar's first row
    ASSERT_TRUE(door.wait_text("Make your selection")) << door.term.screen_text();
    EXPECT_EQ(door.term.row_of("Make your selection"), 16 - 2) << door.term.screen_text();
}

// The sysop's shell starts as a shell started from a login would: no signal ignored or
// blocked that its user relies on (the door ignores SIGPIPE and, while the shell runs,
// blocks the signals that end the run and ignores the terminal's stop signals), and a
// shell that stops itself is continued, not left holding the sysop's console.
TEST(SysopShellEndToEnd, TheShellGetsDefaultSignalsAndIsContinuedWhenItStopsItself) {
    NodeDir dir;
    const fs::path probe = dir.root / "probe-shell", state = dir.root / "probe-shell.state";
    // Perl (always there on Debian) leaves the mask and dispositions it was started with
    // as they are, where a shell such as dash clears its mask first; bash passes a
    // blocked signal on to every command it runs.
    spit(probe,
         "#!/usr/bin/perl\n"
         "open(my $in, '<', \"/proc/$$/status\") or die;\n"
         "my @state = grep { /^Sig(Ign|Blk):/ } <$in>;\n"
         "kill 'STOP', $$;\n"
         "open(my $out, '>', \"$0.part\") or die;\n"
         "print $out @state, \"continued\\n\";\n"
         "close($out);\n"
         "rename(\"$0.part\", \"$0.state\");\n");
    fs::permissions(probe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    LocalDoor door(dir, {}, probe.string());
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    door.send("\x1b[15~");  // F5
    ASSERT_TRUE(door.wait_text("I'm back. Thanks for waiting!")) << "the shell was left stopped: "
                                                                 << door.term.screen_text();
    const std::string seen = slurp(state);
    ASSERT_NE(seen.find("continued\n"), std::string::npos) << seen;
    auto mask = [&seen](const std::string& field) {
        const size_t at = seen.find(field + ":\t");
        return at == std::string::npos ? ~0ull : std::stoull(seen.substr(at + field.size() + 2), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0u) << seen;
    // The signals a shell's user sends or meets: Ctrl-C, Ctrl-\, Ctrl-Z, a hang-up, kill,
    // a pipe whose reader has gone (yes | head), and job control.
    const unsigned long long ignored = mask("SigIgn");
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        EXPECT_EQ(ignored & (1ull << (sig - 1)), 0u) << strsignal(sig) << " ignored: " << seen;
    // The door carries on where it was.
    door.send("\r");
    EXPECT_TRUE(door.wait_for([](const SysopTerminal& t) {
        return !t.shows("I'm back") && t.shows("Press (ENTER) to Continue");
    })) << door.term.screen_text();
}

// How a run ends while the sysop's shell runs a long command: by a signal to the door,
// or by the caller hanging up (0).
struct ShellEndCase {
    const char* name;
    bool remote;         // a caller on an inherited socket; else a LOCAL run
    int signal;          // sent to the door; 0: the caller's socket closes instead
    const char* reason;  // how the sysop's closing line says the run ended
};

void PrintTo(const ShellEndCase& c, std::ostream* os) { *os << c.name; }

class ShellEnd : public ::testing::TestWithParam<ShellEndCase> {};

TEST_P(ShellEnd, EndsTheRunAtOnceWithTheShellHungUp) {
    const ShellEndCase& sc = GetParam();
    NodeDir dir;
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    ASSERT_EQ(fcntl(line.caller, F_SETFD, FD_CLOEXEC), 0);  // the door gets only its own end
    LocalDoor door(dir, sc.remote ? CallerEnd{.socket = line.door} : CallerEnd{});
    std::unique_ptr<RemoteCaller> caller;
    if (sc.remote) caller = std::make_unique<RemoteCaller>(line.hand_over());
    auto enter = [&] { sc.remote ? caller->send("\r") : door.send("\r"); };

    if (caller) {
        ASSERT_TRUE(caller->wait_for(at_title_prompt)) << slurp(dir.root / "door.stderr");
    }
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    enter();
    ASSERT_TRUE(door.wait_text("Make your selection")) << door.term.screen_text();
    door.send("\x1b[15~");  // F5
    ASSERT_TRUE(door.wait_text("SHELL-READY>")) << door.term.screen_text();
    door.send("sleep 600\r");
    ASSERT_TRUE(door.wait_for([&](const SysopTerminal&) { return door.runs("sleep"); }))
        << door.term.screen_text();

    if (sc.signal != 0)
        kill(door.pid(), sc.signal);
    else
        caller->hang_up();
    ASSERT_TRUE(door.wait_exit(10000)) << "the shell held the node:\n" << door.term.screen_text();
    EXPECT_TRUE(WIFEXITED(door.status()) && WEXITSTATUS(door.status()) == 0) << door.status();
    if (sc.remote) {
        EXPECT_TRUE(dir.door_sys_written_back()) << dir.door_sys();
    }
    // The shell and its command were hung up with the run; the terminal is given back.
    EXPECT_TRUE(door.wait_for([&](const SysopTerminal&) { return door.processes().empty(); }, 5000))
        << "left running: " << names_of(door.processes());
    EXPECT_EQ(door.lflag_now(), door.initial_lflag());
    const std::string who = sc.remote ? "JOHN CALLER" : "SysOp";
    EXPECT_TRUE(door.term.shows("glimmerboards: " + who + " on node 1: " + sc.reason)) << door.term.screen_text();
}

INSTANTIATE_TEST_SUITE_P(
    DuringTheShell, ShellEnd,
    ::testing::Values(ShellEndCase{"LocalSigterm", false, SIGTERM, "stopped by SIGTERM"},
                      ShellEndCase{"LocalSighup", false, SIGHUP, "the terminal hung up"},
                      ShellEndCase{"RemoteSigterm", true, SIGTERM, "stopped by SIGTERM"},
                      ShellEndCase{"RemoteSigquit", true, SIGQUIT, "stopped by SIGQUIT"},
                      ShellEndCase{"RemoteSigint", true, SIGINT, "stopped by SIGINT"},
                      ShellEndCase{"RemoteSighup", true, SIGHUP, "carrier lost"},
                      ShellEndCase{"CallerHangsUp", true, 0, "carrier lost"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C typed in the shell on the door's own terminal interrupts the shell's command,
// never the run: the shell has the terminal's foreground.
TEST(SysopShellEndToEnd, CtrlCInTheShellInterruptsItsCommandNotTheRun) {
    NodeDir dir;
    LocalDoor door(dir);
    ASSERT_TRUE(door.wait_text("Press (ENTER) to Continue")) << door.term.screen_text();
    door.send("\x1b[15~");  // F5
    ASSERT_TRUE(door.wait_text("SHELL-READY>")) << door.term.screen_text();
    door.send("sleep 600\r");
    ASSERT_TRUE(door.wait_for([&](const SysopTerminal&) { return door.runs("sleep"); }));
    door.send("\x03");
    ASSERT_TRUE(door.wait_for([&](const SysopTerminal&) { return !door.runs("sleep"); }));
    door.send("exit\r");
    ASSERT_TRUE(door.wait_text("I'm back. Thanks for waiting!")) << door.term.screen_text();
    EXPECT_FALSE(door.wait_exit(300)) << "the interrupt ended the run";
}

// The ANSI sequences a caller's terminal sends for the keys the sysop uses locally.
constexpr std::array<std::string_view, 20> kSysopKeySequences = {
    "\x1b[A",  "\x1b[B",  "\x1b[C",   "\x1b[D",   "\x1b[H",   "\x1b[1~",  "\x1bOH",
    "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
    "\x1bOR",  "\x1bOS",  "\x1bx",    "\x1bn",    "\x1bX",    "\x1bN",
};

TEST(SysopKeysEndToEnd, TheCallersKeySequencesChangeNothing) {
    NodeDir dir;
    std::map<int, std::string> before;  // level, toggles and local display as the BBS wrote them
    for (int line : {6, 7, 8, 9, 15}) before[line] = dir.door_sys_line(line);
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {}, pty.door_stdio());
    RemoteCaller caller(pty.hand_over());
    const int start_minute = wall_minute();

    ASSERT_TRUE(caller.wait_text("Press (ENTER) to Continue")) << door.stderr_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_text("Make your selection")) << caller.term.screen_text();

    // Each sequence on its own; the printable bytes after ESC are ordinary keys to the
    // menu ("C" of the right arrow opens the company screen, whose prompt ENTER ends).
    for (std::string_view keys : kSysopKeySequences) {
        const size_t mark = caller.received_size();
        caller.send(keys);
        caller.send("\r");
        // A bell-free round trip: the menu redraws or the prompt waits; either way the
        // door has taken the bytes once something new arrived or a short quiet passed.
        caller.wait_for([&](const VtermCaller& t) { return t.received().size() > mark; }, 500);
        ASSERT_TRUE(door.running()) << "ended after " << keys.substr(1) << ": " << caller.term.screen_text();
        EXPECT_FALSE(caller.term.shows("Sysop CHAT")) << keys.substr(1);
        EXPECT_FALSE(caller.term.shows("Sysop has exited")) << keys.substr(1);
        EXPECT_FALSE(caller.term.shows("Thank you for using")) << keys.substr(1);
    }
    // Back to the menu if a sequence opened the company screen, then quit.
    caller.send("\r");
    ASSERT_TRUE(caller.wait_text("Make your selection")) << caller.term.screen_text();
    caller.send("Q");
    ASSERT_TRUE(caller.wait_text("Thank you for playing!")) << caller.term.screen_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_text("Thank you for using")) << caller.term.screen_text();
    ASSERT_TRUE(door.wait(20000)) << caller.term.screen_text();
    EXPECT_TRUE(door.exited_normally_with(0));

    // Level, toggles and local display unchanged; time only as the clock used it.
    const int elapsed = minutes_since(start_minute);
    for (const auto& [line, text] : before) EXPECT_EQ(dir.door_sys_line(line), text) << "line " << line;
    const int left = std::stoi(dir.door_sys_line(19));
    EXPECT_LE(left, dir.minutes);
    EXPECT_GE(left, dir.minutes - elapsed - 1);
}

}  // namespace
}  // namespace gw::test
