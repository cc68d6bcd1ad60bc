// The built door waiting for a telnet caller (listen:): the caller who stays is served
// after a connection that only knocked, bad port numbers are refused in one line, and
// the sysop at the door's terminal sees the wait and can end it; so can the README's
// demonstration script's user, with Ctrl-C at its terminal.
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

std::string listen_spec(int port) { return "listen:127.0.0.1:" + std::to_string(port); }

std::string waiting_notice(int port) {
    return "Waiting for a telnet caller on 127.0.0.1:" + std::to_string(port);
}

// The door ended as a BBS needs it to: exit 0, DOOR.SYS written back, nothing of its
// session left.
void expect_clean_end(DoorProcess& door, const NodeDir& dir, int timeout_ms) {
    ASSERT_TRUE(door.wait(timeout_ms)) << "the door did not end; stderr: " << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    EXPECT_TRUE(dir.door_sys_written_back());
    EXPECT_TRUE(door.session_gone());
}

// A connection that opens and closes at once (a port scan, a health check) before the
// real caller: the door goes on waiting and the caller gets the visit.
TEST(Listener, ConnectAndCloseBeforeTheRealCaller) {
    NodeDir dir;
    DoorProcess door(dir, {{"GATEWICK_COM1", listen_spec(0)}}, {});
    const int port = announced_port([&door] { return door.stderr_text(); });
    ASSERT_GT(port, 0) << door.stderr_text();
    const int probe = connect_loopback(port);
    ASSERT_GE(probe, 0) << door.stderr_text();
    close(probe);
    usleep(200000);  // the door has seen it go
    ASSERT_TRUE(door.running()) << door.stderr_text();
    ASSERT_TRUE(loopback_listening(port)) << "the door stopped listening";
    RemoteCaller c(connect_loopback(port));
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    c.hang_up();
    expect_clean_end(door, dir, 20000);
    EXPECT_EQ(door.stderr_text().find("cannot open"), std::string::npos) << door.stderr_text();
}

// A port outside 1-65535 is never wrapped into another: one line says why, and the
// node is handed back at once with its drop file.
struct BadPort {
    const char* name;
    const char* spec;
};

const BadPort kBadPorts[] = {
    {"ListenAboveTheRange", "listen:65536"},
    {"ConnectAboveTheRange", "tcp:127.0.0.1:99999"},
};

class LineWithBadPort : public ::testing::TestWithParam<BadPort> {};

TEST_P(LineWithBadPort, IsRefusedInOneLine) {
    NodeDir dir;
    const std::string spec = GetParam().spec;
    const std::string port = spec.substr(spec.rfind(':') + 1);
    DoorProcess door(dir, {{"GATEWICK_COM1", spec}}, {});
    expect_clean_end(door, dir, 10000);
    EXPECT_EQ(door.stderr_text(), "glimmerboards: cannot open the caller's line COM1 (" + spec +
                                      "): port " + port + " is outside 1-65535\n");
}

INSTANTIATE_TEST_SUITE_P(Specs, LineWithBadPort, ::testing::ValuesIn(kBadPorts),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a view the waiting notice is a plain line on standard error, written when the
// wait begins.
TEST(Listener, NoticeWithoutAViewIsWrittenAtOnce) {
    NodeDir dir;
    DoorProcess door(dir, {{"GATEWICK_COM1", listen_spec(0)}}, {});
    const int port = announced_port([&door] { return door.stderr_text(); });
    ASSERT_GT(port, 0) << door.stderr_text();
    EXPECT_TRUE(loopback_listening(port)) << "announced before it listened";
    EXPECT_EQ(door.stderr_text(), waiting_notice(port) + "\n");
    kill(door.pid(), SIGTERM);
    expect_clean_end(door, dir, 10000);
}

// The sysop's keys at the terminal a listening door runs on (its view is drawn there):
// the notice shows while it waits, and F8 or Ctrl-C end the wait.
struct SysopStop {
    const char* name;
    const char* keys;
    const char* closing;  // in the closing line: how the run ended
};

const SysopStop kSysopStops[] = {
    {"F8", "\x1b[19~", "JOHN CALLER on node 1: sent back by the sysop (F8), "},
    // As SIGINT does: the line was never opened.
    {"CtrlC", "\x03", "): stopped while waiting for a caller, "},
};

class ListenerOnATerminal : public ::testing::TestWithParam<SysopStop> {};

TEST_P(ListenerOnATerminal, SysopEndsTheWait) {
    NodeDir dir;
    CallerPty sysop_pty;
    ASSERT_TRUE(sysop_pty.opened());
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}, {"GATEWICK_COM1", listen_spec(0)}},
                     sysop_pty.door_stdio());
    RemoteCaller sysop(sysop_pty.hand_over(), false, VtermCaller::Decodes::kUtf8);
    ASSERT_TRUE(sysop.wait_text(waiting_notice(0).substr(0, 40), 10000))
        << sysop.term.screen_text() << door.stderr_text();
    const int port = announced_port([&sysop] { return sysop.term.screen_text(); });
    ASSERT_GT(port, 0) << sysop.term.screen_text();
    ASSERT_TRUE(door.running());
    sysop.send(GetParam().keys);
    expect_clean_end(door, dir, 10000);
    EXPECT_FALSE(loopback_listening(port));
    EXPECT_TRUE(sysop.wait_bytes(GetParam().closing, 0, 5000))
        << sysop.term.received();
}

INSTANTIATE_TEST_SUITE_P(Keys, ListenerOnATerminal, ::testing::ValuesIn(kSysopStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The README's demonstration on a terminal of its own: Ctrl-C typed there while the door
// waits ends the door and the script, and the temporary door directory goes.
TEST(RemoteDemonstration, ListenerScriptCleansUpOnCtrlCTypedAtItsTerminal) {
    const int port = unused_port();
    const std::string script = (source_dir() / "demo/remote/run-listener.sh").string();
    const std::string port_text = std::to_string(port), binary = door_binary();
    int master = -1;
    winsize ws{25, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        unsetenv("GATEWICK_CONSOLE");
        execl("/bin/sh", "sh", script.c_str(), port_text.c_str(), binary.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    RemoteCaller term(master, false, VtermCaller::Decodes::kUtf8);
    const bool waiting = term.wait_text(waiting_notice(port), 10000);
    if (waiting) term.send("\x03");
    int status = 0;
    // Ten seconds for the script to end. Its terminal may close before it does (the
    // door has gone, the script still cleans up): then only its exit is left to wait for.
    // Once reaped, its pid is no longer this test's to ask about or to kill.
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until) {
        if (term.wait_closed(5)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the demonstration did not end:\n" << term.term.received();
    }
    term.wait_closed(1000);
    ASSERT_TRUE(waiting) << term.term.screen_text();
    const std::string& text = term.term.received();
    const size_t dir_at = text.find("Door directory: ");
    ASSERT_NE(dir_at, std::string::npos) << text;
    const std::string dir = text.substr(dir_at + 16, text.find_first_of("\r\n", dir_at) - dir_at - 16);
    EXPECT_FALSE(fs::exists(dir)) << text;
    EXPECT_NE(text.find("Removing " + dir), std::string::npos) << text;
    EXPECT_TRUE(WIFEXITED(status)) << status;
    if (dir.rfind("/tmp/glimmer-remote.", 0) == 0) fs::remove_all(dir);
}

}  // namespace
}  // namespace gw::test
