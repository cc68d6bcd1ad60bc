// The built door run as a Linux BBS runs it: a lower-case drop file written with LF
// alone in a node directory, the configuration naming it by its Linux path, the caller
// on a pseudo-terminal. The drop file comes back in CR LF with the minutes left.
#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

std::string lf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The drop file in the node directory under the given name, written with LF alone, and
// the door's configuration pointing at it.
void place_drop_file(const NodeDir& dir, const std::string& drop_name,
                     const std::vector<std::string>& lines) {
    fs::remove(dir.node / "DOOR.SYS");
    spit(dir.node / drop_name, lf_lines(lines));
    spit(dir.door / "GW.CFG",
         (dir.node / drop_name).string() + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
}

// The door on stdio of a pseudo-terminal, as a BBS starts it for a caller.
struct PtyRun {
    CallerPty pty;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<RemoteCaller> caller;

    explicit PtyRun(const NodeDir& dir) {
        if (!pty.opened()) return;
        door = std::make_unique<DoorProcess>(dir, std::map<std::string, std::string>{},
                                             pty.door_stdio());
        caller = std::make_unique<RemoteCaller>(pty.hand_over());
    }
};

// Minutes left written back: at most what the BBS gave, at least that less the minutes
// the visit took (plus one for a minute boundary).
void expect_minutes_left(int left, int given, int start_minute) {
    int elapsed = minutes_since(start_minute);
    EXPECT_LE(left, given);
    EXPECT_GE(left, given - elapsed - 1);
}

TEST(DropFilesEndToEnd, DoorSysVisitAndQuit) {
    NodeDir dir;
    const std::vector<std::string> door_sys = {
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER",
        "SPRINGFIELD, IL", "555-555-1212", "555-555-1213", "SECRET", "100", "12", "12/20/2026",
        "2700", "45", "gr", "25", "N", "1", "1", "12/31/99", "7", "Z", "0", "0", "0", "1000",
        "01/01/70"};  // 32 lines, as many BBSes write it
    place_drop_file(dir, "door.sys", door_sys);
    const int start_minute = wall_minute();

    PtyRun run(dir);
    ASSERT_TRUE(run.caller) << "no pseudo-terminal";
    RemoteCaller& c = *run.caller;
    ASSERT_TRUE(c.wait_bytes("\x1b[6n")) << run.door->stderr_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_text("[Q]uit back to the BBS")) << c.term.screen_text();
    // The prompt waits in its bracket: keys typed ahead have been flushed by then.
    ASSERT_TRUE(c.wait_for([](const VtermCaller& v) {
        return v.find_col(16, "Make your selection: [") > 0 && v.cursor_row() == 16 &&
               v.cursor_col() >= 51 && v.cursor_col() <= 52;
    })) << c.term.screen_text() << " cursor " << c.term.cursor_row() << "," << c.term.cursor_col();
    c.send("Q");
    ASSERT_TRUE(c.wait_text("Thank you for playing!")) << c.term.screen_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue"));
    c.send("\r");
    ASSERT_TRUE(c.wait_text("Please wait while Test Harbour BBS reloads.")) << c.term.screen_text();
    EXPECT_TRUE(c.wait_closed());
    ASSERT_TRUE(run.door->wait(10000));
    EXPECT_TRUE(run.door->exited_normally_with(0)) << run.door->exit_status();

    // Same name (the BBS's spelling), CR LF, 32 lines; the date in MM-DD-YY, the
    // graphics line upper-cased and line 19 the minutes left.
    ASSERT_TRUE(fs::exists(dir.node / "door.sys"));
    EXPECT_FALSE(fs::exists(dir.node / "DOOR.SYS"));
    std::string back = slurp(dir.node / "door.sys");
    std::vector<std::string> expected = door_sys;
    expected[16] = "12-20-26";
    expected[19] = "GR";
    const size_t at19 = crlf_lines({expected.begin(), expected.begin() + 18}).size();
    const size_t end19 = back.find("\r\n", at19);
    ASSERT_NE(end19, std::string::npos) << back;
    const std::string left = back.substr(at19, end19 - at19);
    expected[18] = left;
    EXPECT_EQ(back, crlf_lines(expected));
    expect_minutes_left(std::stoi(left), 45, start_minute);
}

TEST(DropFilesEndToEnd, DorinfoCallerHangsUp) {
    NodeDir dir;
    const std::vector<std::string> dorinfo = {
        "Test Harbour BBS", "Ada", "Sysop", "COM1", "38400 BAUD,N,8,1", "0",
        "JOHN", "CALLER", "SPRINGFIELD, IL", "1", "100", "30"};
    place_drop_file(dir, "dorinfo1.def", dorinfo);
    const int start_minute = wall_minute();

    PtyRun run(dir);
    ASSERT_TRUE(run.caller) << "no pseudo-terminal";
    RemoteCaller& c = *run.caller;
    ASSERT_TRUE(c.wait_bytes("\x1b[6n")) << run.door->stderr_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
    c.hang_up();
    ASSERT_TRUE(run.door->wait(20000)) << run.door->stderr_text();
    EXPECT_TRUE(run.door->exited_normally_with(0)) << run.door->exit_status();

    // Line 12 holds the minutes left after the sign position; the carrier loss made the
    // run local, so line 4 comes back as COM0.
    std::string back = slurp(dir.node / "dorinfo1.def");
    std::vector<std::string> expected = dorinfo;
    expected[10] = " 100";
    const size_t at12 = crlf_lines({expected.begin(), expected.begin() + 11}).size();
    ASSERT_GT(back.size(), at12 + 1) << back;
    const std::string left = back.substr(at12, back.find("\r\n", at12) - at12);
    ASSERT_EQ(left[0], ' ') << back;
    std::vector<std::string> com0 = expected;
    com0[3] = "COM0";
    com0[11] = left;
    EXPECT_EQ(back, crlf_lines(com0));
    expect_minutes_left(std::stoi(left.substr(1)), 30, start_minute);
}

}  // namespace
}  // namespace gw::test
