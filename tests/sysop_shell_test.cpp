// The sysop's shell runner on a pseudo-terminal: the shell runs on the sysop's terminal,
// gets nothing of the door's descriptors, and the terminal and view are given back.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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
    shell.run();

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
    shell.run();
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
    shell.run();
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(slurp(out), "closed\n");
}

TEST(HostShell, ExitStatusIsReportedAndAnUnopenableTerminalRunsNothing) {
    {
        Pty pty;
        pty.type("exit 3\n");
        HostShell shell(pty.slave_path, nullptr, env_of({{"SHELL", "/bin/sh"}}));
        shell.run();
        EXPECT_EQ(shell.last_status(), 3);
    }
    RecordingView view;
    HostShell nowhere("/nonexistent/tty", &view, env_of({}));
    nowhere.run();
    EXPECT_EQ(nowhere.last_status(), -1);
    EXPECT_TRUE(view.events.empty());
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
        shell.run();
        EXPECT_EQ(shell.last_status(), -1) << console;
        EXPECT_TRUE(view.events.empty()) << console;
    }
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(victim));
}

}  // namespace
}  // namespace gw
