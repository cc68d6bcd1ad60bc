// Time limit, inactivity and carrier: the checks that give the line back to the BBS.
#include "door/time_carrier.h"

#include <algorithm>
#include <csignal>
#include <string>

#include "door/exit.h"
#include "door/start.h"
#include "door/waiting.h"
#include "output/display.h"
#include "output/status_bar.h"
#include "platform/run_signals.h"
#include "system/services.h"

namespace gw {

namespace {

// BASIC-style VAL of a short piece: leading blanks, a sign, digits; 0 when none.
int val_digits(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

std::string_view piece(std::string_view s, size_t pos, size_t len) {
    if (pos >= s.size()) return {};
    return s.substr(pos, len);
}

// Idle seconds inside which the port is refreshed (both ends included).
struct IdleWindow {
    int32_t from, to;
};
constexpr IdleWindow kRefreshWindows[] = {{50, 55}, {110, 115}};

// Seconds without a key after which the caller is sent back; below 60 means unset.
int32_t inactivity_limit(const Door& door) {
    return door.keyboard_timeout < 60 ? 300 : door.keyboard_timeout;
}

bool in_refresh_window(int64_t idle) {
    for (const IdleWindow& w : kRefreshWindows)
        if (idle >= w.from && idle <= w.to) return true;
    return false;
}

// Closes and re-opens the port while the caller is idle; the watch stays disarmed
// meanwhile, so the close itself is never taken for a hang-up.
void refresh_port(Door& door) {
    SerialLine& line = door.machine.line;
    door.kit.carrier_watch_armed = false;
    line.close_port();
    wait_seconds(door.machine, 2);
    open_door_port(door);
    if (line.no_carrier()) on_carrier_lost(door);
    // The carrier is there: whatever the close and re-open raised is stale.
    line.clear_carrier_event();
    arm_carrier_watch(door);
}

}  // namespace

int32_t seconds_of_day(const Door& door) { return door.kit.run_clock.now().seconds_of_day(); }

int16_t minute_of_day(std::string_view hh_mm) {
    return static_cast<int16_t>(val_digits(piece(hh_mm, 0, 2)) * 60 +
                                val_digits(piece(hh_mm, 3, 2)));
}

int16_t minute_of_day(const Door& door) { return minute_of_day(door.kit.run_clock.now().clock_text()); }

void restart_idle(Door& door) { door.last_key_time = door.kit.run_clock.seconds(); }

void check_time(Door& door, int64_t& last_key_time) {
    const int64_t now = door.kit.run_clock.seconds();
    if (last_key_time < 1) last_key_time = now;
    // The run's clock counts on across midnight and never goes back, so idle is the time
    // since the key; a negative figure counts as not idle.
    const int64_t idle = std::max<int64_t>(now - last_key_time, 0);
    door.keyboard_timeout = static_cast<int16_t>(inactivity_limit(door));

    if (idle > door.keyboard_timeout) {
        const int limit = door.keyboard_timeout;
        new_lines(door, 2);
        show_text(door,
                  "Keyboard timeout after " + std::to_string(limit / 60) + "." +
                      std::to_string(limit % 60 * 100 / 60) + " minutes . . .",
                  {.fg = 12, .bg = 0, .beep = true, .newline = true, .centre = true});
        wait_seconds(door.machine, 3);
        door.end_reason = "inactivity";
        door_exit(door, ExitMode::kFarewell);
    }
    tell_low_time(door);
    if (door.time_left < 2) {
        new_lines(door, 1);
        show_text(door, "Sorry, but your time has expired!",
                  {.fg = 12, .bg = 0, .beep = true, .newline = true, .centre = true});
        door.end_reason = "time used up";
        door_exit(door, ExitMode::kFarewell);
    }

    place_local_cursor(door, door.cursor_row, door.cursor_column);
    if (!door.local_mode && in_refresh_window(idle)) refresh_port(door);
}

void HalfMinuteRefresh::pass(Door& door) {
    const int32_t second = seconds_of_day(door);
    const bool half_minute =
        second % 30 == 0 || (last_pass_ >= 0 && second / 30 != last_pass_ / 30);
    last_pass_ = second;
    if (half_minute) {
        if (!refreshed_) draw_status_bar(door);
        refreshed_ = true;
    } else {
        refreshed_ = false;
    }
}

void on_carrier_lost(Door& door) {
    // Nothing more is heard from this line: further events (the clear below still
    // sends) must not start this again.
    door.kit.carrier_watch_armed = false;
    door.machine.line.clear_carrier_event();
    const std::string why = door.machine.line.failure_reason();
    door.end_reason = why.empty() ? "carrier lost" : "carrier lost: " + why;
    if (door.local_display_on) {
        clear_screen(door, 0);
        PcScreen& screen = door.machine.screen;
        screen.place_cursor(10, 20);
        screen.set_colour(12, 0);
        screen.write_text("Carrier lost ...");
        screen.set_colour(11, 0);
        screen.write_text(" Loading " + door.bbs_name);
        screen.end_line();
        // A line that never opened: the sysop should see why, not only that.
        if (const std::string why = door.machine.line.failure_reason(); !why.empty()) {
            screen.place_cursor(12, 20);
            screen.set_colour(7, 0);
            screen.write_text(why.substr(0, 60));
        }
        screen.set_colour(15, 0);
    }
    // The caller is gone: the run is local from here, so nothing more is sent and a
    // writer that records the port (DORINFOx.DEF) writes it back as none.
    door.local_mode = true;
    // Whatever still waits for the caller will never be read.
    door.machine.line.finish_output(0);
    door_exit(door, ExitMode::kNoFarewell);
}

bool caller_gone(Door& door) {
    SerialLine& line = door.machine.line;
    return line.no_carrier() || line.output_held_ms() > inactivity_limit(door) * 1000LL;
}

bool stop_requested(const Door& door) {
    // In a local run the terminal hanging up is the end too: nobody is left to type.
    return stop_signal() != 0 || (door.local_mode && hangup_received());
}

void on_stop_request(Door& door) {
    constexpr struct {
        int signal;
        const char* name;
    } kNames[] = {{SIGTERM, "SIGTERM"}, {SIGQUIT, "SIGQUIT"}, {SIGINT, "SIGINT"}};
    door.end_reason = "the terminal hung up";
    for (const auto& n : kNames)
        if (n.signal == stop_signal()) door.end_reason = std::string("stopped by ") + n.name;
    door_exit(door, ExitMode::kNoFarewell);
}

void watch_line(Door& door) {
    if (stop_requested(door)) on_stop_request(door);
    if (door.local_mode) return;
    if (caller_gone(door)) on_carrier_lost(door);
    check_carrier_event(door);
}

void arm_carrier_watch(Door& door) {
    door.kit.carrier_lost_handler = [](Door& d) { on_carrier_lost(d); };
    door.kit.carrier_watch_armed = true;
}

}  // namespace gw
