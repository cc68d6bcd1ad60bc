// Output the caller holds back (XOFF) never holds the door: it waits for the caller's
// keys behind it, but the sysop's keys, the clock and the carrier go on; held longer
// than the inactivity limit it counts as a lost carrier.
#include <gtest/gtest.h>

#include <string>

#include "door/input.h"
#include "door/start.h"
#include "output/display.h"
#include "support/door_setup.h"

namespace gw::test {
namespace {

// Start-up, then a prompt that waits for one key, with the given text shown first.
void wait_at_a_prompt(Door& d) {
    door_start(d);
    d.remote_ansi = true;
    d.machine.clock.sleep_ms(2000);
    show_text(d, "held back", {.row = 5, .col = 1});
    get_input(d, {.max_length = 1, .end_when_full = true, .echo = true});
    ADD_FAILURE() << "the prompt returned: " << d.input_text;
}

TEST(HeldOutput, CountsAsALostCarrierAfterTheInactivityLimit) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\x13", 1);
    tm.caller_sends("k", 3);  // a key behind held output waits with it
    // The sysop keeps the caller from timing out; the output stays held all the same.
    for (int at = 60; at <= 600; at += 60) tm.sysop_presses(pc_key(0x47), at);
    auto r = run_door(tm, wait_at_a_prompt);
    ASSERT_TRUE(r.ended);
    EXPECT_NEAR(tm.elapsed_seconds(), 2 + 300, 1.5);
    EXPECT_EQ(tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
    EXPECT_NE(tm.line.dropped.find("held back"), std::string::npos);
    EXPECT_EQ(tm.line.sent.find("held back"), std::string::npos);
    EXPECT_NE(tm.read_file("DORINFO1.DEF").find("COM0"), std::string::npos);
}

TEST(HeldOutput, TheTimeLimitStillActsAndTheFarewellIsGivenUpAfterAFewSeconds) {
    TestMachine tm;
    dorinfo_caller(tm, 2);
    tm.caller_sends("\x13", 1);
    auto r = run_door(tm, wait_at_a_prompt);
    ASSERT_TRUE(r.ended);
    // The limit is seen at the first half-minute refresh after the minute has turned.
    EXPECT_LT(tm.elapsed_seconds(), 2 + 90 + 3 + 1);
    EXPECT_NE(tm.line.dropped.find("Sorry, but your time has expired!"), std::string::npos);
    EXPECT_GE(tm.line.finish_count, 1);
    EXPECT_TRUE(tm.view.shown("Sorry, but your time has expired!"));
}

TEST(HeldOutput, XonWithinTheGraceLetsTheFarewellOut) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\x13", 1);
    tm.sysop_presses(pc_key(0x42), 10);  // F8
    tm.caller_sends("\x11", 11);
    auto r = run_door(tm, wait_at_a_prompt);
    ASSERT_TRUE(r.ended);
    EXPECT_NEAR(tm.elapsed_seconds(), 11, 0.2);
    EXPECT_NE(tm.line.sent.find("held back"), std::string::npos);
    EXPECT_NE(tm.line.sent.find("Thank you for using"), std::string::npos);
    EXPECT_TRUE(tm.line.dropped.empty());
}

}  // namespace
}  // namespace gw::test
