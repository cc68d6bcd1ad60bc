// Nothing holds a node: a caller who holds XOFF or stops reading, a sysop's terminal
// nobody reads, the signals a BBS or service manager sends, the idle refresh on a
// terminal line, an overlong telnet subnegotiation, a BBS port that never accepts.
// Each runs the built door as a BBS would.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/fake_time.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The door ended as it should: exit code 0, DOOR.SYS written back, nothing left running.
void expect_clean_end(DoorProcess& door, const NodeDir& dir, int within_ms) {
    ASSERT_TRUE(door.wait(within_ms)) << "the node is still held; stderr: " << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    EXPECT_TRUE(dir.door_sys_written_back()) << dir.door_sys();
    EXPECT_TRUE(door.session_gone());
}

constexpr const char* kF8 = "\x1b[19~";

// Runs that wait out the door's own limits do it on the door's clocks made this many
// times as fast as real time.
constexpr int kFaster = 10;

// A caller on an inherited socket, the sysop watching on a terminal of its own; the
// caller has gone on to the main menu.
struct WatchedNode {
    NodeDir dir;
    SysopConsole sysop;
    InheritedSocket line;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<RemoteCaller> caller;

    explicit WatchedNode(int pictures = 0) {
        if (pictures > 0) dir.gallery_of_pictures(pictures);
        door = std::make_unique<DoorProcess>(
            dir,
            std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"},
                                               {"GATEWICK_CONSOLE", sysop.device()}},
            line.door_on_fd5());
        caller = std::make_unique<RemoteCaller>(line.hand_over());
    }
    bool at_menu() {
        if (!caller->wait_for(at_title_prompt)) return false;
        caller->send("\r");
        return caller->wait_for(at_main_menu);
    }
};

TEST(HeldNode, XoffHeldThenF8EndsTheRunWithinSeconds) {
    WatchedNode node;
    RemoteCaller& c = *node.caller;
    ASSERT_TRUE(node.at_menu()) << c.term.screen_text() << node.door->stderr_text();
    // XOFF, and a key whose answer is now held: the door must not sit in its output.
    c.send("\x13" "V");
    usleep(500000);
    const auto pressed = Clock::now();
    node.sysop.press(kF8);
    expect_clean_end(*node.door, node.dir, 10000);
    EXPECT_LT(seconds_since(pressed), 6.0);
    EXPECT_EQ(c.term.received().find("[B]eginning"), std::string::npos) << "XOFF was not kept";
}

TEST(HeldNode, CallerWhoNeverReadsIsSentBackAtTheTimeLimit) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime (package faketime) is not installed";
    NodeDir dir;
    dir.minutes = 2;
    dir.write_door_sys();
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    // The door's clock starts 40 s before a whole minute.
    DoorProcess door(dir, faster_clock_env(kFaster, "2026-12-21 11:59:20"), pty.door_stdio());
    RemoteCaller c(pty.hand_over());
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    // From here on nothing is read: the caller's terminal fills and stays full.
    c.send("\rVB");
    for (int i = 0; i < 40; ++i) c.send("N\r");
    // The limit strikes at that minute, seen at the half-minute refresh that comes with it;
    // the farewell that cannot go out is given up after a few seconds of the door's.
    usleep(40 * 1000000 / kFaster / 2);
    ASSERT_TRUE(door.running()) << "the door ended before the time limit";
    expect_clean_end(door, dir, 100000 / kFaster);
    const int left = std::stoi(dir.door_sys_line(19));
    EXPECT_LE(left, 1);
}

TEST(HeldNode, SysopViewNobodyReadsNeverHoldsTheCaller) {
    WatchedNode node(40);  // the sysop's terminal is never read
    RemoteCaller& c = *node.caller;
    ASSERT_TRUE(node.at_menu()) << c.term.screen_text() << node.door->stderr_text();
    c.send("V");
    ASSERT_TRUE(c.wait_text("[B]eginning"));
    c.send("B");
    for (int i = 1; i <= 40; ++i) {
        const std::string shown = std::to_string(i) + " of 40";
        ASSERT_TRUE(c.wait_for([&](const VtermCaller& t) {
            return t.find_col(22, shown) == 28 && t.shows("Picture " + std::to_string(i));
        }, 10000)) << "screen " << i << ":\n" << c.term.screen_text();
        if (i < 40) c.send("N\r");
    }
    c.send("Q\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    c.hang_up();
    expect_clean_end(*node.door, node.dir, 10000);
}

struct StopCase {
    const char* name;
    int signal;
    bool on_pty;   // the caller on the door's controlling terminal (stdio), else a socket
    bool ends;     // SIGINT from the caller's own terminal is ignored
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsTheRunAsALostCarrierDoes) {
    const StopCase& sc = GetParam();
    NodeDir dir;
    CallerPty pty;
    InheritedSocket line;
    ASSERT_TRUE(pty.opened() && line.opened());
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<RemoteCaller> c;
    if (sc.on_pty) {
        door = std::make_unique<DoorProcess>(dir, std::map<std::string, std::string>{},
                                             pty.door_stdio());
        c = std::make_unique<RemoteCaller>(pty.take_master());
        pty.close_slave();
    } else {
        door = std::make_unique<DoorProcess>(
            dir, std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
        c = std::make_unique<RemoteCaller>(line.hand_over());
    }
    ASSERT_TRUE(c->wait_for(at_title_prompt)) << c->term.screen_text() << door->stderr_text();
    c->send("\r");
    ASSERT_TRUE(c->wait_for(at_main_menu)) << c->term.screen_text();
    kill(door->pid(), sc.signal);
    if (!sc.ends) {
        EXPECT_FALSE(door->wait(1500)) << "the caller's own interrupt ended the door";
        c->send("Q");
        ASSERT_TRUE(c->wait_text("Thank you for playing!")) << c->term.screen_text();
        c->send("\r");
    }
    expect_clean_end(*door, dir, 10000);
    if (sc.ends) {
        EXPECT_EQ(c->term.received().find("Thank you for using"), std::string::npos);
    }
    if (sc.on_pty) {
        termios t{};
        ASSERT_EQ(tcgetattr(c->fd(), &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON) << "the caller's terminal was left raw";
        EXPECT_TRUE(t.c_lflag & ECHO);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopCase{"TermOnAPty", SIGTERM, true, true},
                                           StopCase{"QuitOnAPty", SIGQUIT, true, true},
                                           StopCase{"IntOnASocket", SIGINT, false, true},
                                           StopCase{"IntFromTheCallersTerminal", SIGINT, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The idle refresh comes after 50 seconds without a key; ENTER pressed while it runs is
// still ENTER, and nothing is echoed by the terminal driver.
TEST(HeldNode, EnterDuringTheIdleRefreshOnATerminalLine) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime (package faketime) is not installed";
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, faster_clock_env(kFaster), pty.door_stdio());
    RemoteCaller c(pty.hand_over());
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    const size_t mark = c.received_size();
    const auto idle_from = Clock::now();
    // Into the refresh window: 51.5 s of the door's clock.
    c.wait_for([](const VtermCaller&) { return false; }, 51500 / kFaster);
    ASSERT_GT(seconds_since(idle_from) * kFaster, 51.0);
    EXPECT_EQ(c.received_size(), mark) << "the refresh showed the caller something";
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu, 6000)) << "ENTER was lost:\n" << c.term.screen_text();
    EXPECT_EQ(c.term.received().substr(mark).find("\r\n\x1b[1;37;40m\x1b[2J"), std::string::npos);
    c.hang_up();
    expect_clean_end(door, dir, 10000);
}

TEST(HeldNode, OverlongTelnetSubnegotiationNeverBecomesKeys) {
    NodeDir dir;
    DoorProcess door(dir, {{"GATEWICK_COM1", "listen:127.0.0.1:0"}}, {});
    const int port = announced_port([&door] { return door.stderr_text(); });
    ASSERT_GT(port, 0) << door.stderr_text();
    ASSERT_TRUE(wait_loopback_listening(port)) << door.stderr_text();
    RemoteCaller c(connect_loopback(port));
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    // A terminal-type subnegotiation of 20,000 bytes holding Q (quit) throughout.
    c.send("\xff\xfa\x18" + std::string(20000, 'Q') + "\xff\xf0");
    c.wait_for([](const VtermCaller&) { return false; }, 1000);
    EXPECT_EQ(c.term.received().find("Thank you for playing!"), std::string::npos);
    c.send("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.hang_up();
    expect_clean_end(door, dir, 10000);
}

TEST(HeldNode, ConnectBackToAPortThatNeverAcceptsGivesUp) {
    NodeDir dir;
    int port = 0;
    const int lfd = listen_loopback(port);
    ASSERT_GE(lfd, 0);
    ASSERT_EQ(listen(lfd, 0), 0);
    // Fill the backlog: later connections get no answer at all.
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = loopback_address(port);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    usleep(200000);
    const auto started = Clock::now();
    DoorProcess door(dir, {{"GATEWICK_COM1", "tcp:127.0.0.1:" + std::to_string(port)}}, {});
    expect_clean_end(door, dir, 20000);
    EXPECT_GT(seconds_since(started), 9.0);
    EXPECT_LT(seconds_since(started), 14.0);
    EXPECT_NE(door.stderr_text().find("no answer within 10 s"), std::string::npos)
        << door.stderr_text();
    for (int fd : fillers) close(fd);
    close(lfd);
}

}  // namespace
}  // namespace gw::test
