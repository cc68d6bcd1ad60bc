// Whole runs of the time limit, the inactivity limit, the idle port refresh and the
// carrier watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/exit.h"
#include "door/input.h"
#include "door/start.h"
#include "door/time_carrier.h"
#include "output/display.h"
#include "output/status_bar.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

void start_and_wait_for_a_line(Door& d) {
    door_start(d);
    get_input(d, {.max_length = 10, .echo_fg = 10, .prompt_fg = 11, .echo = true});
}

TEST(ClockReadings, SecondsAndMinutesOfTheDay) {
    TestMachine tm;
    auto r = run_door(tm, [](Door&) {});
    EXPECT_EQ(seconds_of_day(*r.door), 11 * 3600 + 22 * 60 + 33);
    EXPECT_EQ(minute_of_day(*r.door), 11 * 60 + 22);
    EXPECT_EQ(minute_of_day("23:59"), 1439);
    EXPECT_EQ(minute_of_day("07:05:59"), 425);
    EXPECT_EQ(minute_of_day(" 7:5"), 7 * 60 + 5);
    EXPECT_EQ(minute_of_day(""), 0);
}

// A pass that comes too late to see the half minute (a busy machine skipped its second)
// still refreshes the time figures: the time limit strikes then, not half a minute on.
TEST(TimeLimit, StrikesAlsoWhenThePassMissesTheHalfMinute) {
    TestMachine tm(DateTime{2026, 12, 21, 11, 59, 20, 0});
    dorinfo_caller(tm, 2);
    bool skipped = false;
    tm.line.before_input = [&] {
        // After the pass of 11:59:59 the door is next scheduled at 12:00:01.
        if (!skipped && tm.clock.now().seconds_of_day() == 11 * 3600 + 59 * 60 + 59) {
            tm.clock.advance_ms(1500);
            skipped = true;
        }
        tm.deliver_due();
    };
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(skipped);
    EXPECT_NE(tm.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
    EXPECT_LT(tm.elapsed_seconds(), 50.0);  // 12:00:01 and the farewell, not 12:00:30
}

TEST(Inactivity, ThreeHundredSecondsStillServed) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\r", 300);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->keyboard_timeout, 300);
    EXPECT_EQ(tm.line.sent.find("Keyboard timeout"), std::string::npos);
}

TEST(Inactivity, ThreeHundredAndOneEndsTheDoor) {
    TestMachine tm;
    dorinfo_caller(tm);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    const std::string& sent = tm.line.sent;
    const size_t at = sent.find("Keyboard timeout after 5.0 minutes . . .\x07");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(sent.substr(at - 4, 4), "\r\n\r\n");  // two line ends before it
    EXPECT_NE(sent.find("Thank you for using", at), std::string::npos);  // door_exit "Y"
    // Idle 301 s, then the 3-second pause.
    EXPECT_GT(tm.elapsed_seconds(), 303.5);
    EXPECT_LT(tm.elapsed_seconds(), 305.0);
    EXPECT_EQ(tm.line.close_count, 7);  // 6 refreshes, then the exit
}

// A door that sets a limit of its own: the caller is told it in minutes and hundredths
// of a minute, after that many seconds without a key.
TEST(Inactivity, ALimitOfTheDoorsOwnIsSaidInHundredthsOfAMinute) {
    struct Case {
        int16_t seconds;
        const char* said;
    };
    for (const Case& c : {Case{90, "1.50"}, Case{75, "1.25"}, Case{150, "2.50"}, Case{61, "1.1"}, Case{600, "10.0"}}) {
        SCOPED_TRACE(c.seconds);
        TestMachine tm;
        dorinfo_caller(tm);
        auto r = run_door(tm, [&c](Door& d) {
            door_start(d);
            d.keyboard_timeout = c.seconds;
            get_input(d, {.max_length = 10, .echo_fg = 10, .prompt_fg = 11, .echo = true});
        });
        ASSERT_TRUE(r.ended);
        EXPECT_NE(tm.line.sent.find("Keyboard timeout after " + std::string(c.said) + " minutes . . .\x07"),
                  std::string::npos)
            << tm.line.sent.substr(tm.line.sent.size() - std::min<size_t>(tm.line.sent.size(), 300));
        EXPECT_EQ(r.door->end_reason, "inactivity");
    }
}

TEST(Inactivity, CountsAcrossMidnight) {
    DateTime late = default_start();
    late.hour = 23;
    late.minute = 58;
    late.second = 0;
    TestMachine tm(late);
    dorinfo_caller(tm);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    EXPECT_NE(tm.line.sent.find("Keyboard timeout after 5.0 minutes"), std::string::npos);
    EXPECT_GT(tm.elapsed_seconds(), 303.5);
    EXPECT_LT(tm.elapsed_seconds(), 305.0);
}

TEST(GetInputTimeOut, CountsAcrossMidnight) {
    DateTime late = default_start();
    late.hour = 23;
    late.minute = 59;
    late.second = 58;
    TestMachine tm(late);
    dorinfo_caller(tm);
    auto r = run_door(tm, [](Door& d) {
        door_start(d);
        get_input(d, {.max_length = 10, .timeout = 5, .echo_fg = 10, .prompt_fg = 11, .echo = true});
    });
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "-1");
    EXPECT_NEAR(tm.elapsed_seconds(), 6.0, 0.01);
}

TEST(TimeLimit, TwoMinutesKeptOneEnds) {
    for (int minutes : {2, 1, 0}) {
        SCOPED_TRACE(minutes);
        TestMachine tm;
        dorinfo_caller(tm, minutes);
        tm.caller_sends("ok\r", 1);
        auto r = run_door(tm, start_and_wait_for_a_line);
        const bool expired = tm.line.sent.find("Sorry, but your time has expired!\x07") !=
                             std::string::npos;
        if (minutes == 2) {
            EXPECT_FALSE(r.ended);
            EXPECT_EQ(r.door->input_text, "ok");
            EXPECT_FALSE(expired);
        } else {
            EXPECT_TRUE(r.ended);
            EXPECT_TRUE(expired);
            EXPECT_EQ(tm.elapsed_seconds(), 0.0);  // at the first check
        }
    }
}

TEST(PortRefresh, ThreeRefreshesInEachWindowConnectionIntact) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("hello\r", 120);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "hello");
    EXPECT_EQ(tm.line.open_count, 7);
    EXPECT_EQ(tm.line.close_count, 6);
    EXPECT_TRUE(tm.line.is_open());
    EXPECT_TRUE(r.door->kit.carrier_watch_armed);
    // Every re-open is followed by a carrier check before anything else.
    const auto& ops = tm.line.ops;
    int refreshes = 0;
    for (size_t i = 0; i + 2 < ops.size(); ++i) {
        if (ops[i] != "close") continue;
        ++refreshes;
        EXPECT_EQ(ops[i + 1], "open");
        EXPECT_EQ(ops[i + 2], "no_carrier");
    }
    EXPECT_EQ(refreshes, 6);
    EXPECT_EQ(tm.line.last_open.port, 1);
    EXPECT_EQ(tm.line.last_open.handshake, 3);
}

TEST(PortRefresh, CarrierGoneAtTheRefreshEndsTheDoor) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_hangs_up(51);  // while the port is closed for the first refresh
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    const auto& ops = tm.line.ops;
    ASSERT_GE(ops.size(), 4u);
    // close, open, no_carrier (gone) -> exit closes the port.
    EXPECT_EQ(ops[ops.size() - 3], "no_carrier");
    EXPECT_EQ(ops[ops.size() - 2], "close");
    EXPECT_EQ(ops.back(), "shutdown");
    EXPECT_EQ(tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
    EXPECT_NEAR(tm.elapsed_seconds(), 52.0, 0.1);
}

TEST(CarrierLoss, MakesTheRunLocalSoTheDropFileNamesNoPort) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_hangs_up(10);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(r.door->local_mode);
    EXPECT_EQ(tm.line.ops[tm.line.ops.size() - 2], "close");  // the port is still given back
    const std::string back = tm.read_file("DORINFO1.DEF");
    EXPECT_NE(back.find("\r\nCOM0\r\n"), std::string::npos) << back;
}

TEST(PortRefresh, FossilNoticeAgainDuringEachRefresh) {
    TestMachine tm;
    dorinfo_caller(tm, 60, {"/FD"});
    tm.line.fossil_answer = 0;
    tm.caller_sends("\r", 125);  // idle 120 s: input began after the 5-second notice
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_FALSE(r.ended);
    // Each refresh now lasts 2 + 5 s, so each window sees one.
    EXPECT_EQ(tm.line.open_count, 3);
    EXPECT_EQ(count_of(tm.line.sent, "Fossil driver not initialized!"), 3u);
    EXPECT_NEAR(tm.elapsed_seconds(), 125.0, 0.01);
    EXPECT_EQ(tm.screen.row_text(10, 25, 54), "Fossil driver not initialized!");
}

TEST(PortRefresh, NoneInLocalMode) {
    TestMachine tm;
    tm.args = {"LOCAL"};
    tm.sysop_presses("\r", 120);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(tm.line.open_count, 0);
    EXPECT_EQ(tm.line.close_count, 0);
    EXPECT_EQ(tm.line.no_carrier_calls, 0);
    EXPECT_TRUE(tm.line.sent.empty());
}

TEST(Carrier, LossWhileWaitingWritesTheDropFileBack) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.write_file("DORINFO1.DEF", tm.read_file("DORINFO1.DEF") + "EXTRA\r\n");
    tm.caller_hangs_up(5);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
    EXPECT_EQ(tm.read_file("DORINFO1.DEF").find("EXTRA"), std::string::npos);
    EXPECT_EQ(tm.line.sent.find("Thank you"), std::string::npos);
    EXPECT_NEAR(tm.elapsed_seconds(), 5.0, 0.01);
}

TEST(Carrier, EventDuringOutputEndsTheDoorUnlessDisarmed) {
    TestMachine tm;
    dorinfo_caller(tm);
    bool survived_disarmed = false;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        tm.line.drop_carrier();
        d.kit.carrier_watch_armed = false;
        show_text(d, "while disarmed");
        survived_disarmed = true;
        d.kit.carrier_watch_armed = true;
        show_text(d, "armed");
        ADD_FAILURE() << "output with the carrier gone went on";
    });
    EXPECT_TRUE(survived_disarmed);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
}

TEST(Carrier, LossDuringTheFarewellStillEndsTheRun) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.write_file("DORINFO1.DEF", tm.read_file("DORINFO1.DEF") + "EXTRA\r\n");
    tm.line.drop_carrier_on = "Thank you";
    auto r = run_door(tm, [](Door& d) {
        door_start(d);
        door_exit(d, ExitMode::kFarewell);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(tm.line.sent.find("Please wait"), std::string::npos);
    EXPECT_EQ(tm.read_file("DORINFO1.DEF").find("EXTRA"), std::string::npos);
    EXPECT_EQ(tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
    EXPECT_EQ(tm.line.shutdown_count, 1);
}

// A step of the wall clock during a run (NTP, the autumn change of a local time zone, a
// sysop setting the date): idle time and time in the door count on the run's clock.
struct WallStepCase {
    const char* name;
    int64_t step_seconds;
    DateTime start;
};

void PrintTo(const WallStepCase& c, std::ostream* os) { *os << c.name; }

DateTime at_time(int hour, int minute, int second) {
    DateTime t = default_start();
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

const WallStepCase kWallSteps[] = {
    {"BackTenSeconds", -10, default_start()},
    {"BackOneHour", -3600, default_start()},
    {"ForwardOneHour", 3600, default_start()},
    // The run passes midnight while the wall clock, an hour back, does not.
    {"BackOneHourBeforeMidnight", -3600, at_time(23, 58, 33)},
    {"ForwardOverMidnight", 3600, at_time(23, 30, 33)},
};

class WallClockStep : public ::testing::TestWithParam<WallStepCase> {};

// The wall clock steps a second after the caller's key; the caller goes on 240 s later,
// 260 s into the run (4 minutes in the door).
TEST_P(WallClockStep, KeepsAnActiveCallerAndTheTimeLeft) {
    TestMachine tm(GetParam().start);
    dorinfo_caller(tm, 60);
    tm.caller_sends("o", 19);
    tm.wall_clock_steps(GetParam().step_seconds, 20);
    tm.caller_sends("k\r", 260);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_FALSE(r.ended) << tm.line.sent;
    EXPECT_EQ(r.door->input_text, "ok");
    EXPECT_EQ(tm.line.sent.find("Keyboard timeout"), std::string::npos);
    EXPECT_EQ(tm.line.sent.find("time has expired"), std::string::npos);
    draw_status_bar(*r.door);
    EXPECT_EQ(r.door->minutes_in_door, 4);
    EXPECT_EQ(r.door->time_left, 56);
    // What the bar shows is the wall clock's time, stepped.
    EXPECT_EQ(tm.screen.row_text(25, 75, 79), tm.clock.now().clock_text().substr(0, 5));
}

// An idle caller is sent back at the inactivity limit, neither sooner nor later; the port
// refresh windows stay where they were.
TEST_P(WallClockStep, IdleCallerLeavesAtTheLimit) {
    TestMachine tm(GetParam().start);
    dorinfo_caller(tm, 60);
    tm.wall_clock_steps(GetParam().step_seconds, 100);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    EXPECT_NE(tm.line.sent.find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
    EXPECT_GT(tm.elapsed_seconds(), 303.5);
    EXPECT_LT(tm.elapsed_seconds(), 305.0);
    EXPECT_EQ(tm.line.close_count, 7);  // 6 refreshes, then the exit
}

// A caller with 5 minutes has 1 left once 4 minutes of the run's clock have passed; the
// half-minute status refresh that sees it comes on the run's clock too.
TEST_P(WallClockStep, TimeLimitStrikesWhenTheTimeIsUsedUp) {
    TestMachine tm(GetParam().start);
    dorinfo_caller(tm, 5);
    tm.wall_clock_steps(GetParam().step_seconds, 20);
    auto r = run_door(tm, start_and_wait_for_a_line);
    ASSERT_TRUE(r.ended);
    EXPECT_NE(tm.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
    EXPECT_EQ(tm.line.sent.find("Keyboard timeout"), std::string::npos);
    // The next whole minute at 4 minutes in the door, then the next check.
    const double used_up = 4 * 60 - GetParam().start.second + 1;
    EXPECT_NEAR(tm.elapsed_seconds(), used_up, 0.01);
}

// An input with a time-out of its own gives up after its seconds, neither sooner nor later.
TEST_P(WallClockStep, InputTimeOutCountsItsOwnSeconds) {
    TestMachine tm(GetParam().start);
    dorinfo_caller(tm, 60);
    tm.wall_clock_steps(GetParam().step_seconds, 10);
    auto r = run_door(tm, [](Door& d) {
        door_start(d);
        get_input(d, {.max_length = 10, .timeout = 30, .prompt = {}, .echo = 1});
    });
    ASSERT_FALSE(r.ended) << tm.line.sent;
    EXPECT_EQ(r.door->input_text, "-1");
    EXPECT_NEAR(tm.elapsed_seconds(), 31.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Steps, WallClockStep, ::testing::ValuesIn(kWallSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
