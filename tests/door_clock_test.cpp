// Whole runs of the door's own clock: wait_for_key, pause, on_tick, on_low_time and the
// inactivity limit as a setting, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/input.h"
#include "door/start.h"
#include "door/waiting.h"
#include "output/display.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// The clock a door keeps on row 1: the run's time of day.
void draw_clock(Door& d) {
    show_text(d, "[" + d.machine.clock.now().clock_text() + "]",
              {.fg = colour::yellow, .row = 1, .col = 69});
}

bool idled_out(const TestMachine& tm) {
    return tm.line.sent.find("Keyboard timeout after 5.0 minutes . . .") != std::string::npos;
}

// A door that keeps a clock live while it waits for keys is sent back after the
// inactivity limit all the same, whichever way it keeps the clock; a get_input loop of
// short time-outs is not (each call restarts the count), unless it keeps the count.
TEST(KeyWait, ALiveClockIsIdledOutAfterTheLimit) {
    struct Case {
        const char* name;
        std::function<void(Door&)> wait;
        bool idled_out;
    };
    const Case cases[] = {
        {"wait_for_key with time-outs",
         [](Door& d) {
             for (;;)
                 if (wait_for_key(d, 1).empty()) draw_clock(d);
         },
         true},
        {"wait_for_key with a tick",
         [](Door& d) {
             on_tick(d, 1, draw_clock);
             for (;;) wait_for_key(d);
         },
         true},
        {"get_input keeping the count",
         [](Door& d) {
             for (;;) {
                 get_input(d, {.max_length = 1, .timeout = 1, .end_when_full = true, .keep_idle = true});
                 draw_clock(d);
             }
         },
         true},
        {"get_input restarting the count",
         [](Door& d) {
             while (d.machine.clock.monotonic_ms() < 700'000) {
                 get_input(d, {.max_length = 1, .timeout = 1, .end_when_full = true});
                 draw_clock(d);
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        dorinfo_caller(tm);
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            c.wait(d);
        });
        EXPECT_EQ(r.ended, c.idled_out);
        EXPECT_EQ(idled_out(tm), c.idled_out);
        // The clock was live all the while: one drawing every second or two.
        EXPECT_GT(count_of(tm.line.sent, "[11:2"), 100u);
        if (c.idled_out) {
            EXPECT_EQ(r.door->end_reason, "inactivity");
            EXPECT_GT(tm.elapsed_seconds(), 303.5);  // idle 301 s, then the 3-second notice
            EXPECT_LT(tm.elapsed_seconds(), 306.0);
            EXPECT_NE(tm.line.sent.find("[11:27:3"), std::string::npos);  // drawn to the end
        } else {
            EXPECT_GE(tm.elapsed_seconds(), 700.0);
        }
    }
}

// What wait_for_key returns, key by key: characters of either side as they are (DEL as
// Backspace, bytes above 127 too), the sysop's function keys acted on and never
// returned, "" at the time-out; nothing is echoed and no line end sent.
TEST(KeyWait, EveryKeyAsItCame) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("a", 1);
    tm.caller_sends("\r", 2);
    tm.caller_sends("\x1b", 3);
    tm.caller_sends("\x7f", 4);
    tm.caller_sends("\x82", 5);
    tm.caller_sends("\x1b[A", 6);  // the caller's up arrow: one extended key
    tm.sysop_presses(pc_key(0x3D), 7);  // F3: the printer toggle
    tm.sysop_presses("x", 8);
    std::vector<std::string> keys;
    std::vector<double> at;
    bool printer_before = false;
    size_t before = 0;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        printer_before = d.printer_on;
        before = tm.line.sent.size();
        for (int i = 0; i < 8; ++i) {
            keys.push_back(wait_for_key(d, 10));
            at.push_back(tm.elapsed_seconds());
        }
    });
    ASSERT_FALSE(r.ended);
    const std::vector<std::string> want = {"a", "\r", "\x1b", "\b", "\x82", std::string("\0H", 2), "x", ""};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(key_code(keys[5]), 0x4800);
    EXPECT_NEAR(at[6], 8.0, 0.01);  // F3 was not a key for the door
    EXPECT_NEAR(at[7], 19.0, 0.01);  // the time-out: more than 10 s after the call
    EXPECT_NE(r.door->printer_on, printer_before);
    EXPECT_EQ(r.door->input_text, "");
    EXPECT_EQ(sent_since(tm, before), "");
}

// A key restarts the inactivity count; the wait's own start does not.
TEST(KeyWait, OnlyAKeyRestartsTheCount) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("k", 200);
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        for (;;) wait_for_key(d, 7);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(idled_out(tm));
    EXPECT_GT(tm.elapsed_seconds(), 200 + 303.5);
    EXPECT_LT(tm.elapsed_seconds(), 200 + 306.0);
}

// pause keeps every watch: it lasts its seconds, leaves the caller's keys for the next
// read, and the inactivity limit, the time limit, a hang-up and the sysop's F8 end the
// run in the middle of it.
TEST(Pause, KeepsEveryWatchRunning) {
    {
        SCOPED_TRACE("its length; keys typed meanwhile wait for the next read");
        TestMachine tm;
        dorinfo_caller(tm);
        tm.caller_sends("hi\r", 2);
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            pause(d, 7);
            EXPECT_NEAR(tm.elapsed_seconds(), 7.0, 0.01);
            EXPECT_EQ(tm.line.pending(), 3u);
            get_input(d, {.max_length = 10});
        });
        ASSERT_FALSE(r.ended);
        EXPECT_EQ(r.door->input_text, "hi");
        EXPECT_NEAR(tm.elapsed_seconds(), 7.0, 0.01);
    }
    struct End {
        const char* name;
        std::function<void(TestMachine&)> script;
        int minutes;  // the caller's time
        const char* reason;
        double at;  // seconds into the run
    };
    const End ends[] = {
        {"inactivity", [](TestMachine&) {}, 60, "inactivity", 304.0},
        // 11:22:33 with 2 minutes: 1 left at 11:23:00, the end at the next pass.
        {"time limit", [](TestMachine&) {}, 2, "time used up", 28.0},
        {"hang-up", [](TestMachine& tm) { tm.caller_hangs_up(40.5); }, 60, "carrier lost", 40.5},
        {"the sysop's F8", [](TestMachine& tm) { tm.sysop_presses(pc_key(0x42), 12.5); }, 60,
         "sent back by the sysop", 12.5},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        TestMachine tm;
        dorinfo_caller(tm, e.minutes);
        e.script(tm);
        auto r = run_door(tm, [](Door& d) {
            door_start(d);
            for (;;) pause(d, 10);
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.door->end_reason.rfind(e.reason, 0), 0u) << r.door->end_reason;
        EXPECT_NEAR(tm.elapsed_seconds(), e.at, 0.6);
        EXPECT_NE(tm.read_file("DORINFO1.DEF").find("JOHN"), std::string::npos);  // written back
    }
}

// The tick runs at each multiple of its seconds while the door waits, also while the
// caller types a line: the cursor goes back to the line, whose echo goes on where it
// was, and the line comes back whole.
TEST(Tick, RunsOnTheSecondsAndPutsTheLineBack) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("ab", 1);
    tm.caller_sends("cd\r", 25);
    std::vector<int> ticks;
    size_t before = 0;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        d.remote_ansi = true;
        on_tick(d, 10, [&](Door& door) {
            ticks.push_back(door.machine.clock.now().second);
            show_text(door, "tick", {.fg = colour::light_red, .row = 1, .col = 70});
        });
        before = tm.line.sent.size();
        get_input(d, {.max_length = 20, .echo_fg = colour::white, .row = 5, .column = 3, .echo = true});
        on_tick(d, 0, {});
        pause(d, 30);
    });
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "abcd");
    // 11:22:33 + 25 s: the ticks of 11:22:40 and 11:22:50, none after it was stopped.
    EXPECT_EQ(ticks, (std::vector<int>{40, 50}));
    const std::string sent = sent_since(tm, before);
    const std::string tick = "\x1b[1;70f\x1b[1;31;40mtick\x1b[0m\x1b[5;5f\x1b[0;30;40m\x1b[0m";
    EXPECT_EQ(count_of(sent, tick), 2u) << sent;
    EXPECT_EQ(tm.screen.row_text(5, 3, 6), "abcd");
    EXPECT_EQ(tm.screen.row_text(1, 70, 73), "tick");
}

// A tick that waits longer than its period is not run again from inside itself.
TEST(Tick, NeverWithinItself) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\r", 60);
    int running = 0, most = 0, runs = 0;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        on_tick(d, 1, [&](Door& door) {
            ++runs;
            most = std::max(most, ++running);
            pause(door, 5);
            --running;
        });
        get_input(d, {.max_length = 1});
    });
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(most, 1);
    EXPECT_GE(runs, 9);
    EXPECT_LE(runs, 12);
}

// The door is told when the time left falls to its mark, a minute before the kit ends
// the run; time the sysop gives back arms the notice again.
TEST(LowTime, ToldBeforeTheEnd) {
    TestMachine tm;
    dorinfo_caller(tm, 4);  // 11:22:33: 3 left at 11:23, 2 at 11:24, 1 (the end) at 11:25
    for (int s = 50; s < 900; s += 50) tm.caller_sends("k", s);  // never idle
    tm.sysop_presses(pc_key(0x48), 100);  // Up: 5 minutes more at 11:24:13
    struct Told {
        double at;
        int16_t left;
    };
    std::vector<Told> told;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        on_low_time(d, 2, [&](Door& door) {
            told.push_back({tm.elapsed_seconds(), door.time_left});
            show_text(door, "Your time is nearly up.", {.fg = colour::light_red, .newline = true});
        });
        get_input(d, {.max_length = 0});
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->end_reason, "time used up");
    ASSERT_EQ(told.size(), 2u);
    // The figure is brought up to date at 11:24:00; the next pass tells.
    EXPECT_NEAR(told[0].at, 88.0, 0.01);
    EXPECT_EQ(told[0].left, 2);
    // With 5 more: 2 left again at 11:29:00, the end at 11:30:00.
    EXPECT_NEAR(told[1].at, 388.0, 0.01);
    EXPECT_EQ(told[1].left, 2);
    EXPECT_NEAR(tm.elapsed_seconds(), 448.0, 0.01);
    const size_t notice = tm.line.sent.rfind("Your time is nearly up.");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LT(notice, tm.line.sent.find("Sorry, but your time has expired!"));
}

// A mark above the time there is already is told at the first check; a sudden fall
// (the sysop's Down key) to the end is still told, just before the end.
TEST(LowTime, ToldAtOnceAndBeforeASuddenEnd) {
    struct Case {
        const char* name;
        int minutes;
        int16_t mark;
        bool sysop_takes_time;
        double told_at;
        bool ends;
    };
    for (const Case c : {Case{"already low", 4, 10, false, 0.0, false},
                         Case{"sudden fall", 30, 2, true, 20.0, true}}) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        dorinfo_caller(tm, c.minutes);
        if (c.sysop_takes_time)
            for (int i = 0; i < 6; ++i) tm.sysop_presses(pc_key(0x50), 20);  // Down: 30 less
        tm.caller_sends("\r", 40);
        std::vector<double> told;
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            on_low_time(d, c.mark, [&](Door&) { told.push_back(tm.elapsed_seconds()); });
            get_input(d, {.max_length = 1});
        });
        EXPECT_EQ(r.ended, c.ends);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NEAR(told[0], c.told_at, 0.01);
    }
}

// The inactivity limit is the door's to set, before the run's first wait or during it;
// below 60 seconds it is the 5 minutes.
TEST(InactivitySetting, ActsWhenTheDoorChangesIt) {
    struct Case {
        const char* name;
        int16_t before, during;
        double ends_at;  // the last key (at 10 s), the limit, the 3-second notice
        const char* says;
    };
    for (const Case c : {Case{"before", 120, 0, 10 + 121 + 3, "Keyboard timeout after 2.0 minutes . . ."},
                         Case{"during", 0, 90, 10 + 91 + 3, "Keyboard timeout after 1.50 minutes . . ."},
                         Case{"too short", 30, 0, 10 + 301 + 3, "Keyboard timeout after 5.0 minutes . . ."}}) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        dorinfo_caller(tm);
        tm.caller_sends("x\r", 10);
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            if (c.before) d.keyboard_timeout = c.before;
            get_input(d, {.max_length = 5});
            if (c.during) d.keyboard_timeout = c.during;
            get_input(d, {.max_length = 5});
        });
        ASSERT_TRUE(r.ended);
        EXPECT_NE(tm.line.sent.find(c.says), std::string::npos) << tm.line.sent;
        EXPECT_NEAR(tm.elapsed_seconds(), c.ends_at, 1.0);
    }
}

}  // namespace
}  // namespace gw::test
