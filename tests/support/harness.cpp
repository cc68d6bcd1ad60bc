/*
 * Runs a door in-process against a script of caller bytes, key presses, hang-ups and wall-clock
 * steps, all on a manual clock. The script is one queue ordered by time, and deliver_due moves
 * what has come due into the line, the keyboard or the clock. The keyboard, the waiter, the
 * scripted clock and the line's hook call it, so input turns up when the door looks for it or lets
 * time pass. During a run wait_unless and sleep_ms advance the clock and then check the guard,
 * whose exception run_door turns into a test failure.
 */
#include "support/harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/billboard.h"

namespace gw::test {

namespace {

// mkdtemp overwrites the X's in place, so tmpl holds the name of the folder just made. An empty
// TMPDIR counts as unset.
std::string make_temp_dir() {
    const char* base = ::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/gw-harness-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary directory");
    return tmpl;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int y, int m, int d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // a year's end. For 1996-12-21, era is 4, yoe 396, doy 295 and doe 144931, so the result is
    // 584388 + 144931 - 719468 = 9851.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years: -1 gives era -1 and yoe
    // 399, where plain truncation would give era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// After this many waits in a row that found input waiting but saw nobody take it, the
// waiter moves the clock anyway, so unread input cannot freeze time.
constexpr int kMaxIdleWaits = 1000;

}  // namespace

DateTime default_start() {
    DateTime t;
    t.year = 1996;
    t.month = 12;
    t.day = 21;
    t.hour = 11;
    t.minute = 22;
    t.second = 33;
    return t;
}

// The initializer list keeps the leading NUL; building from a C string would stop at it and give
// an empty key.
std::string pc_key(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// --- keyboard, waiter, clock ---------------------------------------------------------

bool ScriptedKeyboard::key_waiting() {
    tm_.deliver_due();
    return !keys_.empty();
}

// Does not block: an empty string means that no key is due yet.
std::string ScriptedKeyboard::read_key() {
    tm_.deliver_due();
    if (keys_.empty()) return "";
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    return k;
}

void ScriptedWaiter::wait_for_input(int64_t max_ms) {
    ++waits;
    tm_.deliver_due();
    // A lost carrier counts as input, so the wait returns at once and the door gets to notice the
    // hang-up.
    const bool line_input = tm_.line.is_open() && (tm_.line.pending() > 0 || !tm_.line.carrier());
    // Keys queued for a machine without a keyboard must not count, since nobody could take them.
    const bool key_input = tm_.machine.keyboard != nullptr && tm_.keyboard.pending() > 0;
    wait_unless(line_input || key_input, max_ms);
}

// Bytes from the caller do not end this wait; a key or a lost carrier does.
void ScriptedWaiter::wait_for_keys(int64_t max_ms) {
    ++waits;
    tm_.deliver_due();
    const bool hung_up = tm_.line.is_open() && !tm_.line.carrier();
    const bool key_input = tm_.machine.keyboard != nullptr && tm_.keyboard.pending() > 0;
    wait_unless(hung_up || key_input, max_ms);
}

void ScriptedWaiter::wait_unless(bool input_there, int64_t max_ms) {
    // The count rises only while input is there: 999 such waits in a row return at once, the
    // 1000th falls through and moves the clock. A wait without input resets it too.
    if (input_there && ++idle_in_a_row_ < kMaxIdleWaits) return;
    idle_in_a_row_ = 0;

    const int64_t now_ms = tm_.elapsed_seconds() * 1000.0 + 0.5;
    // Ranges from 1 to 1000: at 2300 ms after start it is 700, at exactly 3000 ms a full 1000. The
    // double remainder keeps this true for a negative now_ms.
    const int64_t to_second = 1000 - (now_ms % 1000 + 1000) % 1000;
    int64_t step = std::min(to_second, std::max<int64_t>(max_ms, 0));
    if (auto next = tm_.ms_to_next_event()) step = std::min(step, std::max<int64_t>(*next, 0));
    // The start of a key sequence the line holds back becomes what was typed on time.
    if (const int64_t due = tm_.line.input_due_ms(); due >= 0) step = std::min(step, due);
    // A step of zero leaves the clock alone, but events and guard are still looked at.
    if (step > 0) tm_.clock.advance_ms(step);
    tm_.deliver_due();
    tm_.check_guard();
}

void ScriptedWaiter::pause(int64_t ms) {
    ++pauses;
    // To the end of the pause or the next scripted event, whichever comes first: a
    // hang-up ends the pause there.
    int64_t step = std::max<int64_t>(ms, 0);
    // This method delivers nothing beforehand, so an event may be overdue here; the minimum of 1
    // ms still lets time move. With an event 200 ms away, pause(500) sleeps 200.
    if (auto next = tm_.ms_to_next_event()) step = std::min(step, std::max<int64_t>(*next, 1));
    tm_.scripted_clock.sleep_ms(step);
}

// Unlike pause, this sleeps its full length even across events, which are then delivered together
// at the end. slept_ms includes pauses but not the waiter's other waits, which advance the manual
// clock directly.
void ScriptedClock::sleep_ms(int64_t ms) {
    if (ms > 0) {
        base_.advance_ms(ms);
        slept_ms += ms;
    }
    tm_.deliver_due();
    tm_.check_guard();
}

void FrameView::refresh() {
    // last_version_ starts with all bits set, so the first refresh stores a frame unless the
    // screen's version has that very value.
    if (screen_.version() == last_version_) return;
    last_version_ = screen_.version();
    frames.push_back(screen_.dump_text());
}

bool FrameView::shown(std::string_view text) const {
    for (const std::string& f : frames)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

// --- machine ---------------------------------------------------------------------------

TestMachine::TestMachine(DateTime start)
    : clock(start),
      scripted_clock(*this, clock),
      console(screen),
      dir(make_temp_dir()),
      files(dir,
            [this](const std::string& name) -> std::optional<std::string> {
                // Looked up at each call, so a test may change env after the machine is built.
                auto it = env.find(name);
                if (it == env.end()) return std::nullopt;
                return it->second;
            }),
      keyboard(*this),
      waiter(*this),
      view(screen),
      machine{{.clock = scripted_clock,
               .screen = screen,
               .console = console,
               .line = line,
               .waiter = waiter,
               .keyboard = &keyboard,
               .view = &view,
               .dos_major = 7,
               .dos_minor = 10},
              {.files = files,
               .shell = nullptr,
               .env =
                   [this](const std::string& name) -> std::optional<std::string> {
                       auto it = env.find(name);
                       if (it == env.end()) return std::nullopt;
                       return it->second;
                   },
               .diagnostics = &diagnostics,
               .command_line = {},
               .command = "glimmerboards"}},
      start_(start) {
    // The hooks tie the line to this machine's time. Waits of the line go through sleep_ms, so
    // they count in slept_ms and come under the guard.
    line.before_input = [this] { deliver_due(); };
    line.clock_ms = [this] { return clock.monotonic_ms(); };
    line.wait_ms = [this](int64_t ms) { scripted_clock.sleep_ms(ms); };
}

TestMachine::~TestMachine() {
    // events_ and other members declared after line are destroyed before it, so a hook must not be
    // left for the line to call during its own destruction.
    line.before_input = nullptr;
    line.clock_ms = nullptr;
    line.wait_ms = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

int64_t TestMachine::abs_ms(const DateTime& t) {
    return (days_from_civil(t.year, t.month, t.day) * 86400 + t.seconds_of_day()) * 1000 +
           t.millisecond;
}

// Queued events keep their absolute monotonic times, so script events after this call if they are
// meant to count from the new start.
void TestMachine::set_start(DateTime t) {
    start_ = t;
    start_ms_ = clock.monotonic_ms();
    clock.set(t);
}

double TestMachine::elapsed_seconds() const {
    return static_cast<double>(clock.monotonic_ms() - start_ms_) / 1000.0;
}

// Adding 0.5 rounds to the nearest millisecond, as a product such as 4.35 * 1000 may land just
// below the whole number.
int64_t TestMachine::at_ms(double seconds) const {
    return start_ms_ + static_cast<int64_t>(seconds * 1000.0 + 0.5);
}

int64_t TestMachine::at_ms(const DateTime& t) const {
    return start_ms_ + abs_ms(t) - abs_ms(start_);
}

std::string TestMachine::path(std::string_view name) const {
    return dir + "/" + std::string(name);
}

void TestMachine::write_file(std::string_view name, std::string_view bytes) const {
    std::filesystem::path p = path(name);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A missing and an empty file both give an empty string; exists tells them apart.
std::string TestMachine::read_file(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TestMachine::exists(std::string_view name) const {
    std::error_code ec;
    return std::filesystem::exists(path(name), ec);
}

// upper_bound places an event behind those of the same time, so a key and a hang-up both set for 3
// s arrive in the order they were scripted.
void TestMachine::add(Event e) {
    auto pos = std::upper_bound(events_.begin(), events_.end(), e.at_ms,
                                [](int64_t at, const Event& x) { return at < x.at_ms; });
    events_.insert(pos, std::move(e));
}

void TestMachine::caller_sends(std::string bytes, double at_seconds) {
    add({at_ms(at_seconds), Event::kCaller, std::move(bytes)});
}
void TestMachine::caller_sends(std::string bytes, const DateTime& at) {
    add({at_ms(at), Event::kCaller, std::move(bytes)});
}
void TestMachine::caller_hangs_up(double at_seconds) {
    add({at_ms(at_seconds), Event::kHangUp, {}});
}
void TestMachine::sysop_presses(std::string key, double at_seconds) {
    add({at_ms(at_seconds), Event::kKey, std::move(key)});
}
void TestMachine::sysop_presses(std::string key, const DateTime& at) {
    add({at_ms(at), Event::kKey, std::move(key)});
}
void TestMachine::wall_clock_steps(int64_t seconds, double at_seconds) {
    add({at_ms(at_seconds), Event::kWallStep, {}, seconds});
}

void TestMachine::deliver_due() {
    const int64_t now = clock.monotonic_ms();
    while (!events_.empty() && events_.front().at_ms <= now) {
        // Taken off the queue before delivery, so a nested deliver_due, through a hook for
        // instance, cannot deliver it twice.
        Event e = std::move(events_.front());
        events_.pop_front();
        switch (e.kind) {
            case Event::kCaller: line.feed(e.bytes); break;
            case Event::kKey: keyboard.push(std::move(e.bytes)); break;
            case Event::kHangUp: line.drop_carrier(); break;
            case Event::kWallStep: clock.step_wall(e.step_seconds); break;
        }
    }
}

std::optional<int64_t> TestMachine::ms_to_next_event() const {
    if (events_.empty()) return std::nullopt;
    // Negative for an overdue event; wait_unless and pause clamp it.
    return events_.front().at_ms - clock.monotonic_ms();
}

void TestMachine::check_guard() const {
    if (elapsed_seconds() > max_seconds) {
        std::ostringstream s;
        s << "the door did not end within " << max_seconds << " s of manual-clock time";
        throw HarnessTimeout(s.str());
    }
}

// --- runs ------------------------------------------------------------------------------

RunResult run_door(TestMachine& tm, const std::function<void(Door&)>& body) {
    // The settings are copied in here, so a test can change them until it calls run_door. A null
    // keyboard is also what the waiter tests for.
    tm.machine.command_line = parse_command_line(tm.args);
    tm.machine.dos_major = tm.dos_major;
    tm.machine.dos_minor = tm.dos_minor;
    tm.machine.keyboard = tm.has_keyboard ? &tm.keyboard : nullptr;
    tm.machine.view = tm.has_view ? &tm.view : nullptr;
    RunResult r;
    // Made outside the try, so an exception from Door's constructor passes through to the test.
    r.door = std::make_shared<Door>(tm.machine);
    try {
        // A body that simply returns leaves ended and timed_out false and exit_code at -1.
        body(*r.door);
    } catch (const ProgramEnd& end) {
        r.ended = true;
        r.exit_code = end.exit_code;
    } catch (const HarnessTimeout& t) {
        r.timed_out = true;
        // ADD_FAILURE records the failure without leaving the function, so the caller still gets r
        // to inspect.
        ADD_FAILURE() << t.what();
    }
    return r;
}

RunResult run_door(TestMachine& tm) {
    return run_door(tm, [](Door& door) { run_billboard(door); });
}

}  // namespace gw::test
