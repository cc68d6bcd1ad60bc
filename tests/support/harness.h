// The whole-run harness: one door run in-process on a test machine.
//
//   gw::test::TestMachine tm;                  // clock at 1996-12-21 11:22:33, temp dir
//   tm.args = {"LOCAL"};
//   tm.write_file("DOOR.SYS", "...");
//   tm.caller_sends("V\r", 3);                  // caller types at start + 3 s
//   tm.sysop_presses(gw::test::pc_key(0x48), 4);  // up arrow at start + 4 s
//   auto r = gw::test::run_door(tm, [](gw::Door& d) { gw::door_start(d); ... });
//   EXPECT_TRUE(r.ended);  tm.line.sent, tm.screen.row_text(10), tm.read_file("GATEWK.ERR")
//
// The view: tm.view keeps a frame of the screen at every refresh (see FrameView), so
// tm.view.shown("text") tells whether the sysop saw a text at some point.
//
// Time: the manual clock only moves when the door waits. The waiter (get_input's wait,
// and pause's, which looks at the keyboard only) jumps to the next scripted event or the
// next whole second, whichever comes first;
// sleeps advance the clock by their length. A scripted event is delivered as soon as the
// clock has reached its time and the door looks at the line or the keyboard (or waits or
// sleeps). Event times are seconds after `start` (or a DateTime) on the monotonic scale,
// so a scripted step of the wall clock (wall_clock_steps) moves no later event.
//
// Guard: when the clock passes start + max_seconds the harness throws HarnessTimeout;
// run_door turns that into a test failure (r.ended false, r.timed_out true), so a door
// that never ends fails instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/door.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "core/machine.h"
#include "platform/screen.h"
#include "serial/recording_line.h"

namespace gw::test {

// The default start of the manual clock: 21 December 1996, 11:22:33.
DateTime default_start();

// An extended PC key: NUL + scan code (pc_key(0x48) is the up arrow, 0x3D F3, 0x44 F10).
std::string pc_key(uint8_t scan);

// Thrown when the manual clock passes the guard.
struct HarnessTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TestMachine;

// The sysop's keyboard: keys queued by the script (or directly by push()).
class ScriptedKeyboard final : public Keyboard {
public:
    explicit ScriptedKeyboard(TestMachine& tm) : tm_(tm) {}
    bool key_waiting() override;
    std::string read_key() override;
    void push(std::string key) { keys_.push_back(std::move(key)); }
    size_t pending() const { return keys_.size(); }
    uint64_t terminal_device() const override { return terminal_dev; }
    uint64_t terminal_dev = 0;  // the terminal the keys pretend to come from

private:
    TestMachine& tm_;
    std::deque<std::string> keys_;
};

// get_input's wait on the manual clock.
class ScriptedWaiter final : public InputWaiter {
public:
    explicit ScriptedWaiter(TestMachine& tm) : tm_(tm) {}
    using InputWaiter::wait_for_input;
    void wait_for_input(int64_t max_ms) override;
    void wait_for_keys(int64_t max_ms) override;
    void pause(int64_t ms) override;
    int waits = 0;
    int pauses = 0;

private:
    // Waits until the next scripted event or whole second, at most max_ms, unless input
    // is there already (input_there).
    void wait_unless(bool input_there, int64_t max_ms);

    TestMachine& tm_;
    int idle_in_a_row_ = 0;
};

// The clock the machine uses: the manual clock, with the script delivered and the guard
// checked after every sleep.
class ScriptedClock final : public Clock {
public:
    ScriptedClock(TestMachine& tm, ManualClock& base) : tm_(tm), base_(base) {}
    DateTime now() const override { return base_.now(); }
    void sleep_ms(int64_t ms) override;
    int64_t monotonic_ms() const override { return base_.monotonic_ms(); }
    int64_t slept_ms = 0;  // total of all sleeps

private:
    TestMachine& tm_;
    ManualClock& base_;
};

// The sysop's view as a film: every refresh that finds the screen changed keeps a copy
// of its text (PcScreen::dump_text), so a test can see what was shown before a later
// clear. The door refreshes the view before its pauses and while it waits for keys.
class FrameView final : public HostView {
public:
    explicit FrameView(const PcScreen& screen) : screen_(screen) {}
    void refresh() override;
    void restore() override { ++restores; }
    void suspend() override {}
    void resume() override {}
    // True when some frame holds text.
    bool shown(std::string_view text) const;
    std::vector<std::string> frames;
    int restores = 0;

private:
    const PcScreen& screen_;
    uint64_t last_version_ = ~uint64_t{0};
};

class TestMachine {
public:
    explicit TestMachine(DateTime start = default_start());
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // Moves the clock (and the origin of event times) to t.
    void set_start(DateTime t);
    const DateTime& start() const { return start_; }
    // Seconds since start (fractions included), on the monotonic scale.
    double elapsed_seconds() const;

    // Files in the temporary door directory (host names, no DOS mapping).
    std::string path(std::string_view name) const;
    void write_file(std::string_view name, std::string_view bytes) const;
    std::string read_file(std::string_view name) const;  // "" when missing
    bool exists(std::string_view name) const;

    // Scripted events.
    void caller_sends(std::string bytes, double at_seconds);
    void caller_sends(std::string bytes, const DateTime& at);
    void caller_hangs_up(double at_seconds);
    void sysop_presses(std::string key, double at_seconds);
    void sysop_presses(std::string key, const DateTime& at);
    // The wall clock is stepped by whole seconds (back when negative), as NTP would.
    void wall_clock_steps(int64_t seconds, double at_seconds);
    // Delivers every event whose time has come (the harness calls this itself).
    void deliver_due();
    // Milliseconds from now to the next undelivered event, or nullopt.
    std::optional<int64_t> ms_to_next_event() const;
    size_t events_left() const { return events_.size(); }
    // Throws HarnessTimeout past the guard.
    void check_guard() const;

    // The parts, in the order they are built.
    ManualClock clock;
    ScriptedClock scripted_clock;
    PcScreen screen;
    AnsiConsole console;
    RecordingLine line;
    std::string dir;  // the temporary door directory, removed by the destructor
    // The environment the door sees. Scripted callers answer the ANSI query once, at a
    // set time, so they are code page 437 terminals as the BBS says; a test of the
    // charset probe sets GATEWICK_CHARSET to "auto" and answers both queries.
    std::map<std::string, std::string> env{{"GATEWICK_CHARSET", "cp437"}};
    DosFiles files;
    ScriptedKeyboard keyboard;
    ScriptedWaiter waiter;
    FrameView view;  // the machine's view (set has_view false for a headless machine)
    bool has_view = true;
    std::vector<std::string> args;  // the command line after the program name
    int dos_major = 7;
    int dos_minor = 10;
    bool has_keyboard = true;  // false: the machine has no local keyboard
    double max_seconds = 6 * 3600.0;  // the guard
    // The machine's plain one-line reports (refusals, fatal errors), as written.
    std::ostringstream diagnostics;
    Machine machine;  // refers to the parts above; run_door copies args and DOS version in

private:
    struct Event {
        int64_t at_ms;  // on the monotonic scale
        enum Kind { kCaller, kKey, kHangUp, kWallStep } kind;
        std::string bytes;
        int64_t step_seconds = 0;
    };
    static int64_t abs_ms(const DateTime& t);
    // The monotonic reading at start + seconds, and at a wall-clock time as read unstepped.
    int64_t at_ms(double seconds) const;
    int64_t at_ms(const DateTime& t) const;
    void add(Event e);

    DateTime start_;
    int64_t start_ms_ = 0;  // the monotonic reading at start
    std::deque<Event> events_;  // ordered by time, then by insertion
};

struct RunResult {
    bool ended = false;      // the door ended with ProgramEnd
    int exit_code = -1;      // its exit code
    bool timed_out = false;  // the guard stopped it (the test has failed)
    std::shared_ptr<Door> door;  // the run's state, for inspection afterwards
};

// Builds a fresh Door on tm.machine and runs body; catches ProgramEnd and the guard.
// Other exceptions pass through (and fail the test).
RunResult run_door(TestMachine& tm, const std::function<void(Door&)>& body);
// The same with the whole program: run_billboard.
RunResult run_door(TestMachine& tm);

}  // namespace gw::test
