// The sysop's shell runner on a pseudo-terminal: the shell runs on the sysop's terminal,
// gets nothing of the door's descriptors, and the terminal and view are given back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_shell.h"

namespace gw {
namespace {

namespace fs = std::filesystem;

struct RecordingView : HostView {
    std::vector<std::string> events;
    void refresh() override { events.push_back("refresh"); }
    void restore() override { events.push_back("restore"); }
    void suspend() override { events.push_back("suspend"); }
    void resume() override { events.push_back("resume"); }
};

struct Pty {
    int master = -1, slave = -1;
    std::string slave_path;
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        slave_path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    void type(const std::string& s) const { ASSERT_EQ(::write(master, s.data(), s.size()), (ssize_t)s.size()); }
};

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "gw-shell-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

EnvFn env_of(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(HostShell, RunsTheShellOnTheConsoleTerminalBetweenSuspendAndResume) {
    Pty pty;
    TempDir dir;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    cfmakeraw(&before);  // the view keeps its terminal raw; the shell may change modes
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);

    const fs::path out = dir.path / "out";
    pty.type("stty sane; echo marker > '" + out.string() + "'; exit\n");
    RecordingView view;
    HostShell shell(pty.slave_path, &view, env_of({{"SHELL", "/bin/sh"}}));
    shell.run({});

    EXPECT_EQ(shell.last_status(), 0);
    EXPECT_EQ(slurp(out), "marker\n");
    EXPECT_EQ(view.events, (std::vector<std::string>{"suspend", "resume"}));
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// A view that leaves the alternate screen on suspend, as the real one does.
struct ScreenLeavingView : HostView {
    int fd;
    explicit ScreenLeavingView(int fd) : fd(fd) {}
    void refresh() override {}
    void restore() override {}
    void suspend() override { ASSERT_EQ(::write(fd, "<left>", 6), 6); }
    void resume() override {}
};

std::string drain(int fd) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    while (::poll(&p, 1, 200) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(HostShell, TheTerminalIsClearedAfterTheViewLeftAndBeforeTheShellStarts) {
    Pty pty;
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
    cfmakeraw(&raw);  // no echo of the typed line ahead of the door's own output
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &raw), 0);
    pty.type("printf shell-ran; exit\n");
    ScreenLeavingView view(pty.slave);
    HostShell shell(pty.slave_path, &view, env_of({{"SHELL", "/bin/sh"}}));
    shell.run({});
    ASSERT_EQ(shell.last_status(), 0);

    const std::string seen = drain(pty.master);
    const size_t left = seen.find("<left>");
    const size_t clear = seen.find("\x1b[H\x1b[2J");
    const size_t ran = seen.find("shell-ran");
    ASSERT_NE(left, std::string::npos) << seen;
    ASSERT_NE(clear, std::string::npos) << seen;
    ASSERT_NE(ran, std::string::npos) << seen;
    EXPECT_LT(left, clear);
    EXPECT_LT(clear, ran);
}

TEST(HostShell, ShellPathComesFromShellElseBinSh) {
    struct Case {
        std::optional<std::string> shell;
        std::string expected;
    };
    const Case cases[] = {
        {"/bin/sh", "/bin/sh"},
        {std::nullopt, "/bin/sh"},
        {"", "/bin/sh"},
        {"sh", "/bin/sh"},                  // relative: not looked up on PATH
        {"/nonexistent/shell", "/bin/sh"},  // missing
        {"/etc", "/bin/sh"},                // not a file
        {"/etc/passwd", "/bin/sh"},         // not executable
        {"/bin/sh -c 'rm -rf /'", "/bin/sh"},  // never split into words
    };
    if (access("/bin/bash", X_OK) == 0) {
        HostShell bash("stdio", nullptr, env_of({{"SHELL", "/bin/bash"}}));
        EXPECT_EQ(bash.shell_path(), "/bin/bash");
    }
    for (const Case& c : cases) {
        std::map<std::string, std::string> vars;
        if (c.shell) vars["SHELL"] = *c.shell;
        HostShell shell("stdio", nullptr, env_of(vars));
        EXPECT_EQ(shell.shell_path(), c.expected) << (c.shell ? *c.shell : "(unset)");
    }
}

TEST(HostShell, TheDoorsOtherDescriptorsStayOutOfTheShell) {
    Pty pty;
    TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // inherited by default: stands for the caller's line
    const fs::path out = dir.path / "out";
    pty.type("if [ -e /proc/$$/fd/" + std::to_string(fds[1]) + " ]; then echo leaked; else echo closed; fi > '" +
             out.string() + "'; exit\n");
    HostShell shell(pty.slave_path, nullptr, env_of({{"SHELL", "/bin/sh"}}));
    shell.run({});
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(slurp(out), "closed\n");
}

TEST(HostShell, ExitStatusIsReportedAndAnUnopenableTerminalRunsNothing) {
    {
        Pty pty;
        pty.type("exit 3\n");
        HostShell shell(pty.slave_path, nullptr, env_of({{"SHELL", "/bin/sh"}}));
        shell.run({});
        EXPECT_EQ(shell.last_status(), 3);
    }
    RecordingView view;
    HostShell nowhere("/nonexistent/tty", &view, env_of({}));
    nowhere.run({});
    EXPECT_EQ(nowhere.last_status(), -1);
    EXPECT_TRUE(view.events.empty());
}

// The run must end while the shell runs a long command: the shell's group is hung up
// and run returns; a shell that ignores the hang-up is killed after a moment. Either way
// nothing of its group is left, and the terminal and the view are given back.
TEST(HostShell, AWatchThatSaysTheRunMustEndHangsTheShellUp) {
    struct Case {
        const char* name;
        const char* prelude;  // what the shell does before the long command
        int status;           // how the shell ended
    };
    const Case cases[] = {
        {"hang-up", "", 128 + SIGHUP},
        {"hang-up caught", "trap 'echo caught' HUP; ", 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        Pty pty;
        TempDir dir;
        termios before{};
        ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
        cfmakeraw(&before);
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);
        const fs::path group_file = dir.path / "group", job_file = dir.path / "job";
        pty.type(std::string(c.prelude) + "echo $$ > '" + group_file.string() + "'; sh -c 'echo $$ > " +
                 job_file.string() + "; exec sleep 600'\n");

        int wake[2];
        ASSERT_EQ(::pipe(wake), 0);
        // The "hang-up" arrives once the long command runs.
        std::thread caller([&] {
            for (int i = 0; i < 500 && slurp(job_file).empty(); ++i) usleep(10000);
            usleep(100000);
            (void)!::write(wake[1], "x", 1);
        });
        int asked = 0;
        auto hung_up = [&] {
            ++asked;
            pollfd p{wake[0], POLLIN, 0};
            return ::poll(&p, 1, 0) == 1;
        };
        RecordingView view;
        HostShell shell(pty.slave_path, &view, env_of({{"SHELL", "/bin/sh"}}));
        shell.run({.descriptors = [&] { return std::vector<pollfd>{{wake[0], POLLIN, 0}}; },
                   .must_end = hung_up});
        caller.join();
        ::close(wake[0]);
        ::close(wake[1]);

        EXPECT_EQ(shell.last_status(), c.status) << c.name;
        EXPECT_GE(asked, 1) << c.name;
        EXPECT_EQ(view.events, (std::vector<std::string>{"suspend", "resume"})) << c.name;
        const pid_t group = static_cast<pid_t>(std::atoi(slurp(group_file).c_str()));
        const pid_t job = static_cast<pid_t>(std::atoi(slurp(job_file).c_str()));
        ASSERT_GT(group, 1) << c.name;
        ASSERT_GT(job, 1) << c.name;
        // Ended (gone, or a zombie waiting for init): the command is given a moment to die.
        auto ended = [](pid_t pid) {
            for (int i = 0; i < 300; ++i) {
                const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
                const size_t close = stat.rfind(')');
                if (close == std::string::npos || stat.compare(close, 3, ") Z") == 0) return true;
                usleep(10000);
            }
            return false;
        };
        EXPECT_TRUE(ended(group)) << c.name << ": the shell outlived the hang-up";
        EXPECT_TRUE(ended(job)) << c.name << ": the shell's command outlived the hang-up";
        termios after{};
        ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
    }
}

TEST(HostShell, OnlyATerminalGetsAShell) {
    // A headless console, and a console path naming a plain file (whose lines a shell
    // would otherwise take as commands), run nothing.
    TempDir dir;
    const fs::path script = dir.path / "none";
    const fs::path victim = dir.path / "victim";
    {
        std::ofstream out(script);
        out << "echo ran > '" << victim.string() << "'\n";
    }
    const fs::path here = fs::current_path();
    fs::current_path(dir.path);
    for (const std::string& console : {std::string("none"), script.string()}) {
        RecordingView view;
        HostShell shell(console, &view, env_of({{"SHELL", "/bin/sh"}}));
        shell.run({});
        EXPECT_EQ(shell.last_status(), -1) << console;
        EXPECT_TRUE(view.events.empty()) << console;
    }
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(victim));
}

}  // namespace
}  // namespace gw
