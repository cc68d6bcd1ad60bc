// DOOR32.SYS with the built door: comm type 0 is a caller on the line the sysop names,
// else a local run that only the sysop's own terminal drives; and the caller keeps one
// PLAYERS.DAT record by the alias whether the BBS writes DOOR32.SYS or DOOR.SYS, also one
// kept under the real name before.
#include <termios.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

using Key = VtermCaller::Key;

// DOOR32.SYS for John Caller, known as johnny, node 1.
std::string door32(const std::string& comm_type, const std::string& handle) {
    return comm_type + "\r\n" + handle +
           "\r\n115200\r\nTest Harbour BBS\r\n2\r\nJohn Caller\r\njohnny\r\n100\r\n45\r\n1\r\n1\r\n";
}

// Shows what arrives for ms milliseconds.
void read_for(RemoteCaller& r, int ms) {
    r.wait_for([](const VtermCaller&) { return false; }, ms);
}

// How the sysop names the caller's line for a DOOR32.SYS of comm type 0.
struct NamedLine {
    const char* name;
    std::vector<std::string> extra_args;
    std::map<std::string, std::string> env;
};

void PrintTo(const NamedLine& c, std::ostream* os) { *os << c.name; }

class CommType0 : public ::testing::TestWithParam<NamedLine> {};

// The caller on the door's standard input/output (a pseudo-terminal) reaches the title,
// and the caller's hang-up ends the run.
TEST_P(CommType0, CallerOnTheNamedLineReachesTheTitle) {
    const NamedLine& c = GetParam();
    NodeDir dir;
    spit(dir.node / "door32.sys", door32("0", "-1"));
    std::vector<std::string> args = {"GW.CFG", "--dropfile", (dir.node / "door32.sys").string()};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, c.env, pty.door_stdio(), args);
    RemoteCaller caller(pty.hand_over());
    ASSERT_TRUE(caller.wait_for(at_title_prompt)) << caller.term.screen_text() << door.stderr_text();
    caller.hang_up();
    ASSERT_TRUE(door.wait(10000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_EQ(door.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommType0,
    ::testing::Values(NamedLine{"line_option", {"--line", "stdio"}, {}},
                      NamedLine{"com1_variable", {}, {{"GATEWICK_COM1", "stdio"}}}),
    [](const ::testing::TestParamInfo<NamedLine>& info) { return std::string(info.param.name); });

// With no line named, comm type 0 is a local run: with the sysop's terminal it runs
// there, and the caller's standard input/output is never its keyboard: the caller's
// ENTER does nothing, the terminal is left as the caller had it, and nothing is sent.
TEST(CommType0Local, OnlyTheSysopsTerminalDrivesIt) {
    NodeDir dir;
    spit(dir.node / "door32.sys", door32("0", "-1"));
    SysopConsole sysop;
    CallerPty pty;
    ASSERT_TRUE(pty.opened() && sysop.pty.opened());
    termios before{};
    tcgetattr(pty.slave, &before);
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", sysop.device()}}, pty.door_stdio(),
                     {"GW.CFG", "--dropfile", (dir.node / "door32.sys").string()});
    RemoteCaller caller(pty.hand_over());
    RemoteCaller view(dup(sysop.pty.master), true, VtermCaller::Decodes::kUtf8);
    ASSERT_TRUE(view.wait_text("Press (ENTER) to Continue")) << view.term.screen_text() << door.stderr_text();
    caller.press(Key::kEnter);
    read_for(view, 500);
    EXPECT_FALSE(view.term.shows("Make your selection:")) << view.term.screen_text();
    termios during{};
    tcgetattr(caller.fd(), &during);
    EXPECT_EQ(during.c_lflag, before.c_lflag);
    sysop.press("\r");
    ASSERT_TRUE(view.wait_text("Make your selection:")) << view.term.screen_text();
    sysop.press("Q");
    ASSERT_TRUE(view.wait_text("Thank you for playing!")) << view.term.screen_text();
    sysop.press("\r");
    ASSERT_TRUE(door.wait(10000));
    EXPECT_TRUE(door.exited_normally_with(0));
    read_for(caller, 200);
    // Only the cooked terminal's own echo of the caller's ENTER; nothing from the door.
    EXPECT_EQ(caller.term.received(), "\r\n");
    EXPECT_EQ(slurp(dir.node / "door32.sys"), door32("0", "-1"));
}

// One visit on an inherited socket, the drop file named on the command line: to the
// gallery, where start_key (B: the beginning, S: since the last read) shows first_shown,
// then next_keys, and Q back to the menu, which saves the record; then the caller quits.
void visit_the_gallery(NodeDir& dir, const fs::path& drop_file, const std::string& start_key,
                       const std::string& first_shown, const std::string& next_keys) {
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5(),
                     {"GW.CFG", "--dropfile", drop_file.string()});
    RemoteCaller c(line.hand_over());
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    c.type("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.type(start_key);
    ASSERT_TRUE(c.wait_text(first_shown)) << c.term.screen_text();
    for (char key : next_keys) {
        ASSERT_TRUE(c.wait_text("[N]ext  [P]rior  [Q]uit")) << c.term.screen_text();
        c.type(std::string(1, key));
        c.press(Key::kEnter);  // the viewer's command waits for ENTER
    }
    ASSERT_TRUE(c.wait_text("[N]ext  [P]rior  [Q]uit")) << c.term.screen_text();
    ASSERT_EQ(quit_from_viewer(c), "");
    ASSERT_TRUE(door.wait(20000));
    EXPECT_TRUE(door.exited_normally_with(0));
}

// The same caller, as DOOR32.SYS (real name in line 6, alias in line 7) and as DOOR.SYS of
// the same BBS (the alias in line 10) name him: his record, kept under the real name from
// before the BBS gave the alias, is found by it and carried on under the alias, which
// the next visit finds directly. No second record.
TEST(Door32Alias, RealNameRecordIsCarriedOnUnderTheAlias) {
    NodeDir dir;
    dir.gallery_of_pictures(4);
    const std::string mary = NodeDir::record("MARY READER", "4");
    ASSERT_EQ(dir.players_bytes(), mary + NodeDir::record("JOHN CALLER", "2"));
    spit(dir.node / "door32.sys", door32("2", "-1"));
    std::string door_sys = dir.door_sys();
    const size_t name = door_sys.find("\nJOHN CALLER\n");
    ASSERT_NE(name, std::string::npos);
    door_sys.replace(name, 13, "\njohnny\n");
    spit(dir.node / "DOOR.SYS", door_sys);

    // Since the last read under the real name (2): screen 3.
    ASSERT_NO_FATAL_FAILURE(visit_the_gallery(dir, dir.node / "door32.sys", "S", "Picture 3", ""));
    const std::string after_first = dir.players_bytes();
    ASSERT_EQ(after_first.size(), 2u * 43) << after_first;
    EXPECT_EQ(after_first.substr(0, 43), mary);
    EXPECT_EQ(after_first.substr(43, 33), "johnny                        3  ");

    // By the alias alone (DOOR.SYS): found directly, since the last read.
    ASSERT_NO_FATAL_FAILURE(visit_the_gallery(dir, dir.node / "DOOR.SYS", "S", "Picture 4", ""));
    const std::string after_second = dir.players_bytes();
    ASSERT_EQ(after_second.size(), 2u * 43) << after_second;
    EXPECT_EQ(after_second.substr(0, 43), mary);
    EXPECT_EQ(after_second.substr(43, 33), "johnny                        4  ");

    // Both names with records of their own: the alias's is his, the other stays as it is.
    const std::string real = NodeDir::record("JOHN CALLER", "1");
    std::ofstream(dir.players(), std::ios::binary | std::ios::app) << real;
    ASSERT_NO_FATAL_FAILURE(visit_the_gallery(dir, dir.node / "door32.sys", "B", "Picture 1", ""));
    const std::string after_third = dir.players_bytes();
    ASSERT_EQ(after_third.size(), 3u * 43) << after_third;
    EXPECT_EQ(after_third.substr(43, 33), "johnny                        1  ");
    EXPECT_EQ(after_third.substr(86), real);
}

}  // namespace
}  // namespace gw::test
