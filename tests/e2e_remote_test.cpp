// A whole visit of a remote caller, run the way a BBS runs the door, once for every
// kind of line: stdio on a pseudo-terminal, an inherited socket, connect-back TCP, the
// telnet listener reached by the real telnet client, and a terminal device path.
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

constexpr int kEnd = 26;

// What the caller's terminal shows for a gallery screen file: the file from the
// top left of a cleared screen.
void draw_reference_screen(const fs::path& file, VtermCaller& t) {
    std::string bytes = slurp(file);
    if (auto z = bytes.find(static_cast<char>(kEnd)); z != std::string::npos) bytes.resize(z);
    t.feed("\x1b[2J\x1b[H");
    t.feed(bytes);
}

bool shows_at(const VtermCaller& t, int row, int col, std::string_view text) {
    return t.find_col(row, text) == col;
}

// The main menu is drawn and its prompt waits in the bracket: the door has flushed
// keys typed ahead, so a key sent now is read.
bool menu_waiting(const VtermCaller& v) {
    return v.find_col(16, "Make your selection: [") > 0 && shows_at(v, 10, 29, "[V]iew") &&
           v.find_col(22, "Command:") == 0 && v.cursor_row() == 16 && v.cursor_col() >= 51 &&
           v.cursor_col() <= 52;
}

// The caller answers the probe, reads the title, the main menu and the first gallery
// screen, and quits; the door says goodbye and ends.
void full_visit(RemoteCaller& c, const NodeDir& dir, DoorProcess& door) {
    int start_minute = wall_minute();
    ASSERT_TRUE(c.wait_bytes("\x1b[6n")) << "no ANSI probe; stderr: " << door.stderr_text();

    // Title screen.
    ASSERT_TRUE(c.wait_text("Have something to advertise, put it in ANSI!"))
        << c.term.screen_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
    const VtermCaller& t = c.term;
    int slogan = t.find_col(14, "Have something");
    ASSERT_GT(slogan, 0) << t.screen_text();
    EXPECT_EQ(t.fg_at(14, slogan), 10);
    EXPECT_EQ(t.bg_at(14, slogan), 0);
    int version = t.find_col(10, "Version 2.1");
    ASSERT_GT(version, 0) << t.screen_text();
    EXPECT_EQ(t.fg_at(10, version), 14);
    EXPECT_EQ(t.find_row("Press (ENTER) to Continue"), 23);
    EXPECT_EQ(t.fg_at(23, t.find_col(23, "Press")), 12);

    // Main menu.
    c.send("\r");
    ASSERT_TRUE(c.wait_for(menu_waiting)) << t.screen_text();
    EXPECT_TRUE(shows_at(t, 10, 29, "[V]iew ANSI Glimmerboards")) << t.row_text(10);
    EXPECT_TRUE(shows_at(t, 11, 29, "[M]essage from the sysop")) << t.row_text(11);
    EXPECT_TRUE(shows_at(t, 12, 29, "[I]nstructions"));
    EXPECT_TRUE(shows_at(t, 13, 29, "[C]ompany information"));
    EXPECT_TRUE(shows_at(t, 14, 29, "[Q]uit back to the BBS"));
    EXPECT_EQ(t.fg_at(10, 29), 4);   // red bracket
    EXPECT_EQ(t.fg_at(10, 30), 11);  // bright cyan key
    EXPECT_EQ(t.fg_at(10, 32), 14);  // yellow text
    EXPECT_EQ(t.bg_at(10, 30), 7);
    int title = t.find_col(8, "M a i n  M e n u");
    ASSERT_GT(title, 0) << t.row_text(8);
    EXPECT_EQ(t.fg_at(8, title), 9);
    EXPECT_EQ(t.bg_at(8, title), 7);
    EXPECT_EQ(t.char_at(16, 50), '[');
    EXPECT_EQ(t.char_at(16, 52), ']');

    // The gallery from the beginning: the first screen as the file draws it.
    c.send("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << t.screen_text();
    EXPECT_EQ(t.find_row("[B]eginning"), 9);
    c.send("B");
    ASSERT_TRUE(c.wait_for([](const VtermCaller& v) {
        return shows_at(v, 22, 1, "Command: [") && v.find_col(22, "[N]ext  [P]rior  [Q]uit") == 55 &&
               v.find_col(22, " of ") > 0;
    })) << t.screen_text();
    EXPECT_EQ(t.fg_at(22, 1), 15);
    EXPECT_EQ(t.fg_at(22, 10), 4);
    EXPECT_TRUE(shows_at(t, 22, 22, "ANSI:"));
    EXPECT_EQ(t.fg_at(22, 22), 14);
    EXPECT_TRUE(shows_at(t, 22, 28, "1 of ")) << t.row_text(22);
    EXPECT_EQ(t.fg_at(22, 28), 15);
    VtermCaller ref;
    draw_reference_screen(dir.first_gallery_screen(), ref);
    for (int row = 1; row <= 19; ++row) {
        EXPECT_EQ(t.row_text(row), ref.row_text(row)) << "row " << row;
        for (int col = 1; col <= 80; ++col) {
            if (ref.char_at(row, col) == ' ' && ref.bg_at(row, col) == 0) continue;
            EXPECT_EQ(t.fg_at(row, col), ref.fg_at(row, col)) << row << "," << col;
            EXPECT_EQ(t.bg_at(row, col), ref.bg_at(row, col)) << row << "," << col;
        }
    }

    // Back to the menu, quit, goodbye, farewell.
    c.send("Q\r");
    ASSERT_TRUE(c.wait_for(menu_waiting)) << t.screen_text();
    c.send("Q");
    ASSERT_TRUE(c.wait_text("Thank you for playing!")) << t.screen_text();
    int thanks = t.find_row("Thank you for playing!");
    EXPECT_EQ(thanks, 9);
    EXPECT_EQ(t.fg_at(thanks, t.find_col(thanks, "Thank")), 14);
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue"));
    c.send("\r");
    ASSERT_TRUE(c.wait_text("Please wait while Test Harbour BBS reloads.")) << t.screen_text();
    int bye = t.find_row("Thank you for using ANSI Glimmerboards");
    ASSERT_GT(bye, 0) << t.screen_text();
    EXPECT_EQ(t.fg_at(bye, t.find_col(bye, "Thank")), 14);
    int wait_row = t.find_row("Please wait while");
    EXPECT_EQ(t.fg_at(wait_row, t.find_col(wait_row, "Please")), 11);

    EXPECT_TRUE(c.wait_closed()) << "the door kept the line";
    ASSERT_TRUE(door.wait(10000));
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    int elapsed = minutes_since(start_minute);

    // DOOR.SYS comes back, CR LF, with the minutes left.
    EXPECT_TRUE(dir.door_sys_written_back());
    EXPECT_EQ(dir.door_sys_line(1), "COM1:");
    EXPECT_EQ(dir.door_sys_line(10), "JOHN CALLER");
    int left = std::stoi(dir.door_sys_line(19));
    EXPECT_LE(left, dir.minutes);
    EXPECT_GE(left, dir.minutes - elapsed - 1);
    EXPECT_TRUE(door.session_gone());
    // The viewing from the beginning stored screen 1 in the caller's own record.
    std::string players = dir.players_bytes();
    ASSERT_EQ(players.size(), 86u);
    EXPECT_EQ(players.substr(0, 43), NodeDir::record("MARY READER", "4"));
    EXPECT_EQ(players.substr(43, 33), NodeDir::record("JOHN CALLER", "1").substr(0, 33));
}

TEST(RemoteVisit, StdioOnAPseudoTerminal) {
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {}, pty.door_stdio());
    RemoteCaller caller(pty.hand_over());
    full_visit(caller, dir, door);
}

TEST(RemoteVisit, InheritedSocket) {
    NodeDir dir;
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
    RemoteCaller caller(line.hand_over());
    full_visit(caller, dir, door);
}

TEST(RemoteVisit, ConnectBackTcp) {
    NodeDir dir;
    int port = 0;
    int lfd = listen_loopback(port);
    DoorProcess door(dir, {{"GATEWICK_COM1", "tcp:127.0.0.1:" + std::to_string(port)}}, {});
    pollfd p{lfd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << door.stderr_text();
    int conn = accept(lfd, nullptr, nullptr);
    close(lfd);
    ASSERT_GE(conn, 0);
    RemoteCaller caller(conn);
    full_visit(caller, dir, door);
}

TEST(RemoteVisit, TelnetListenerWithTheTelnetClient) {
    NodeDir dir;
    DoorProcess door(dir, {{"GATEWICK_COM1", "listen:127.0.0.1:0"}}, {});
    const int port = announced_port([&door] { return door.stderr_text(); });
    ASSERT_GT(port, 0) << door.stderr_text();
    ASSERT_TRUE(wait_loopback_listening(port)) << door.stderr_text();
    int master = -1;
    winsize ws{25, 80, 0, 0};
    std::string port_text = std::to_string(port);
    pid_t telnet = forkpty(&master, nullptr, nullptr, &ws);
    if (telnet == 0) {
        execlp("telnet", "telnet", "-8", "127.0.0.1", port_text.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(telnet, 0);
    {
        RemoteCaller caller(master);
        full_visit(caller, dir, door);
    }
    kill(telnet, SIGTERM);
    int st;
    waitpid(telnet, &st, 0);
}

TEST(RemoteVisit, TerminalDevicePath) {
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    std::string path = ttyname(pty.slave);
    DoorProcess door(dir, {{"GATEWICK_COM1", path}}, pty.door_closes_both());
    // The door opens the device itself; the test keeps only the master side.
    RemoteCaller caller(pty.take_master());
    ASSERT_TRUE(caller.wait_bytes("\x1b[6n")) << door.stderr_text();
    pty.close_slave();
    full_visit(caller, dir, door);
}

// The README's demonstration script in a session of its own, waiting for a caller on
// port; what it prints goes to out.
pid_t start_listener_script(int port, const fs::path& out) {
    const std::string script = (source_dir() / "demo/remote/run-listener.sh").string();
    const std::string port_text = std::to_string(port), binary = door_binary(), out_text = out.string();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd = open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("GATEWICK_CONSOLE", "none", 1);
        execl("/bin/sh", "sh", script.c_str(), port_text.c_str(), binary.c_str(), (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// The README's remote demonstration: the script starts the door on a copy of demo/
// and a telnet caller reaches it on the loopback port.
TEST(RemoteDemonstration, ListenerScriptServesACaller) {
    int port = unused_port();
    fs::path out = fs::temp_directory_path() / ("gw-demo-" + std::to_string(getpid()) + ".out");
    const std::string port_text = std::to_string(port);
    const pid_t pid = start_listener_script(port, out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_loopback_listening(port)) << slurp(out);
    int fd = connect_loopback(port);
    ASSERT_GE(fd, 0);
    {
        RemoteCaller caller(fd);
        EXPECT_TRUE(caller.wait_text("Have something to advertise, put it in ANSI!"))
            << caller.term.screen_text();
    }  // the caller hangs up
    int status = 0;
    if (!wait_child(pid, status, 20000)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the demonstration did not end: " << slurp(out);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(out);
    std::string text = slurp(out);
    EXPECT_NE(text.find("telnet 127.0.0.1 " + port_text), std::string::npos) << text;
    // 60 minutes in the drop file; a minute may have turned during the short visit.
    EXPECT_TRUE(text.find("The door returned (0). DOOR.SYS now gives 60 minutes left.") !=
                    std::string::npos ||
                text.find("The door returned (0). DOOR.SYS now gives 59 minutes left.") !=
                    std::string::npos)
        << text;
    // The script leaves no temporary door directory behind.
    size_t dir_at = text.find("Door directory: ");
    ASSERT_NE(dir_at, std::string::npos) << text;
    std::string dir = text.substr(dir_at + 16, text.find('\n', dir_at) - dir_at - 16);
    EXPECT_FALSE(fs::exists(dir)) << dir;
    if (dir.rfind("/tmp/glimmer-remote.", 0) == 0) fs::remove_all(dir);
    fs::remove(out);
}

// Ctrl-C while the door waits for its caller: the door gives the line up and the
// script still removes its temporary door directory.
TEST(RemoteDemonstration, ListenerScriptCleansUpOnCtrlC) {
    int port = unused_port();
    fs::path out = fs::temp_directory_path() / ("gw-demo-int-" + std::to_string(getpid()) + ".out");
    const pid_t pid = start_listener_script(port, out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_loopback_listening(port)) << slurp(out);
    kill(-pid, SIGINT);  // what the terminal sends the foreground group
    int status = 0;
    if (!wait_child(pid, status, 10000)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the demonstration did not end: " << slurp(out);
    }
    std::string text = slurp(out);
    size_t dir_at = text.find("Door directory: ");
    ASSERT_NE(dir_at, std::string::npos) << text;
    std::string dir = text.substr(dir_at + 16, text.find('\n', dir_at) - dir_at - 16);
    EXPECT_FALSE(fs::exists(dir)) << text;
    if (dir.rfind("/tmp/glimmer-remote.", 0) == 0) fs::remove_all(dir);
    fs::remove(out);
}

// Without GATEWICK_CONSOLE: a caller on standard input/output never receives the
// sysop's view; a caller on another line leaves the controlling terminal to the sysop.
TEST(SysopViewDefault, CallerOnStdioNeverSeesTheSysopView) {
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}}, pty.door_stdio());
    RemoteCaller caller(pty.hand_over());
    ASSERT_TRUE(caller.wait_text("Have something to advertise, put it in ANSI!"))
        << caller.term.screen_text() << door.stderr_text();
    caller.hang_up();
    ASSERT_TRUE(door.wait(20000));
    EXPECT_EQ(caller.term.received().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(caller.term.received().find("JOHN CALLER"), std::string::npos);  // status bar
}

// Another node's line set in the environment makes the controlling terminal look free for
// the sysop; once the line is open the door sees it is the caller's own and drops it.
TEST(SysopViewDefault, ConsoleThatTurnsOutToBeTheCallersTerminalIsDropped) {
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}, {"GATEWICK_COM2", "tcp:127.0.0.1:1"}},
                     pty.door_stdio());
    RemoteCaller caller(pty.hand_over());
    ASSERT_TRUE(caller.wait_text("Have something to advertise, put it in ANSI!"))
        << caller.term.screen_text() << door.stderr_text();
    caller.send("\x1b[A\x1b[A\x1b[A");  // the sysop's up arrows, were the keys still read
    caller.send("\r");
    ASSERT_TRUE(caller.wait_text("Make your selection")) << caller.term.screen_text();
    caller.hang_up();
    ASSERT_TRUE(door.wait(20000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_EQ(caller.term.received().find("JOHN CALLER"), std::string::npos);  // status bar
    EXPECT_LE(std::stoi(dir.door_sys_line(19)), 45);  // minutes left: no time was added
    EXPECT_EQ(caller.term.received().find("\x1b[?1049h"), std::string::npos);  // no view at all
}

TEST(SysopViewDefault, SysopSeesTheViewOnTheControllingTerminal) {
    NodeDir dir;
    CallerPty pty;  // the sysop's terminal
    ASSERT_TRUE(pty.opened());
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    int devnull = open("/dev/null", O_RDWR);
    const int slave = pty.slave, master = pty.master, caller_end = line.caller,
              door_end = line.door;
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}, {"GATEWICK_COM1", "fd:5"}}, [&] {
        ioctl(slave, TIOCSCTTY, 0);
        close(master);
        close(caller_end);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(door_end, 5);
        if (slave != 5) close(slave);
    });
    close(devnull);
    RemoteCaller sysop(pty.hand_over(), false);
    RemoteCaller caller(line.hand_over());
    ASSERT_TRUE(caller.wait_text("Have something to advertise, put it in ANSI!"))
        << door.stderr_text();
    EXPECT_TRUE(sysop.wait_bytes("\x1b[?1049h")) << door.stderr_text();
    // The view is drawn in UTF-8; its plain texts are looked for as bytes.
    EXPECT_TRUE(sysop.wait_bytes("Have something to advertise")) << sysop.term.received();
    EXPECT_TRUE(sysop.wait_bytes("JOHN CALLER")) << sysop.term.received();
    caller.hang_up();
    ASSERT_TRUE(door.wait(20000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_EQ(caller.term.received().find("\x1b[?1049h"), std::string::npos);
    EXPECT_TRUE(sysop.wait_bytes("\x1b[?1049l")) << "the sysop's terminal was not given back";
}

}  // namespace
}  // namespace gw::test
