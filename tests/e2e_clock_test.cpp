// The built door while its wall clock is stepped (NTP, a daylight-saving change, a sysop
// setting the date), under libfaketime: the caller is neither sent away nor given more
// time, and DOOR.SYS gets the minutes the caller really has left.
#include <gtest/gtest.h>

#include <string>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/fake_time.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

bool nothing(const VtermCaller&) { return false; }

TEST(SteppedWallClock, NeitherEndsNorShortensARunOfTheRealDoor) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime (package faketime) is not installed";
    NodeDir dir;
    SteppedWallClock wall(dir.root);
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, wall.env(), pty.door_stdio());
    RemoteCaller c(pty.hand_over());
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();

    // Back 10 s, back an hour, forward an hour and another: each just after a key.
    for (long step : {-10L, -3600L, 3600L, 3600L}) {
        wall.step(step);
        SCOPED_TRACE("wall clock at real time " + std::to_string(wall.offset()) + " s");
        c.wait_for(nothing, 1200);  // the door checks the time at least once a second
        ASSERT_TRUE(door.running()) << c.term.screen_text();
        // The company screen and back: each clear recomputes the time left.
        const size_t mark = c.received_size();
        c.send("C");
        ASSERT_TRUE(c.wait_text("Company Information")) << c.term.screen_text();
        c.send("\r");
        ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
        c.wait_for(nothing, 300);
        const std::string since = c.term.received().substr(mark);
        EXPECT_EQ(since.find("Keyboard timeout"), std::string::npos);
        EXPECT_EQ(since.find("time has expired"), std::string::npos);
    }
    EXPECT_EQ(c.term.received().find("Keyboard timeout"), std::string::npos);
    EXPECT_EQ(c.term.received().find("time has expired"), std::string::npos);

    c.send("Q");
    ASSERT_TRUE(c.wait_text("Thank you for playing!")) << c.term.screen_text();
    c.send("\r");
    ASSERT_TRUE(door.wait(10000)) << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    ASSERT_TRUE(dir.door_sys_written_back()) << dir.door_sys();
    // 45 minutes when the door began; the run took seconds (it may have crossed a minute).
    const int left = std::stoi(dir.door_sys_line(19));
    EXPECT_GE(left, 44);
    EXPECT_LE(left, 45);
}

}  // namespace
}  // namespace gw::test
