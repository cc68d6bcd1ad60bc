// What runs for the door while it waits: pause, the door's tick and its low-time notice.
#include "door/waiting.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "core/caller_output.h"
#include "door/input.h"
#include "door/time_carrier.h"
#include "output/display.h"

namespace gw {

namespace {

// Runs one of the door's callbacks in the middle of a wait. What the waiting call has
// read so far and where the cursor is are the wait's, so they are put back afterwards;
// the callback may show text and even wait itself.
void run_callback(Door& door, const std::function<void(Door&)>& callback) {
    DoorHooks& hooks = door.kit.hooks;
    const std::string input = door.input_text;
    const int16_t key = door.last_key_code;
    const bool prompt_pending = door.prompt_pending;
    const int16_t row = door.cursor_row;
    const int16_t col = door.cursor_column;
    hooks.in_callback = true;
    callback(door);
    hooks.in_callback = false;
    door.input_text = input;
    door.last_key_code = key;
    door.prompt_pending = prompt_pending;
    if (door.cursor_row != row || door.cursor_column != col)
        show_text(door, "", {.fg = colour::black, .row = row, .col = col});
}

}  // namespace

void on_tick(Door& door, int32_t seconds, std::function<void(Door&)> callback) {
    DoorHooks& hooks = door.kit.hooks;
    hooks.tick_seconds = callback ? std::max<int32_t>(seconds, 0) : 0;
    hooks.tick = hooks.tick_seconds > 0 ? std::move(callback) : nullptr;
    if (hooks.tick_seconds > 0) hooks.tick_period = door.kit.run_clock.seconds() / hooks.tick_seconds;
}

void on_low_time(Door& door, int16_t minutes, std::function<void(Door&)> callback) {
    DoorHooks& hooks = door.kit.hooks;
    hooks.low_time_minutes = callback ? std::max<int16_t>(minutes, 0) : 0;
    hooks.low_time = hooks.low_time_minutes > 0 ? std::move(callback) : nullptr;
    hooks.low_time_told = false;
}

void tick_pass(Door& door) {
    DoorHooks& hooks = door.kit.hooks;
    // The sysop's chat has the screen; a tick that is due runs once the chat is over.
    if (hooks.tick_seconds <= 0 || hooks.in_callback || door.chat_active) return;
    const int64_t period = door.kit.run_clock.seconds() / hooks.tick_seconds;
    if (period == hooks.tick_period) return;
    hooks.tick_period = period;
    // A copy: the callback may replace itself.
    const std::function<void(Door&)> tick = hooks.tick;
    run_callback(door, tick);
}

void tell_low_time(Door& door) {
    DoorHooks& hooks = door.kit.hooks;
    if (hooks.low_time_minutes <= 0) return;
    if (door.time_left > hooks.low_time_minutes) {
        hooks.low_time_told = false;  // time given back: the next fall is told again
        return;
    }
    if (hooks.low_time_told || hooks.in_callback) return;
    // During the sysop's chat only when the run is about to end for it.
    if (door.chat_active && door.time_left >= 2) return;
    hooks.low_time_told = true;
    const std::function<void(Door&)> notice = hooks.low_time;
    run_callback(door, notice);
}

void pause(Door& door, int32_t seconds) {
    if (seconds <= 0) return;
    Machine& m = door.machine;
    const int64_t end = m.clock.monotonic_ms() + int64_t{seconds} * 1000;
    HalfMinuteRefresh half_minute;
    for (;;) {
        check_time(door, door.last_key_time);
        half_minute.pass(door);
        watch_line(door);
        // Every key the keyboard has decoded: the rest of one read no longer wakes a wait.
        while (m.keyboard && m.keyboard->key_waiting()) {
            const std::string key = m.keyboard->read_key();
            if (key.empty()) break;
            sysop_key_pass(door, key);
        }
        tick_pass(door);
        const int64_t left = end - m.clock.monotonic_ms();
        if (left <= 0) return;
        m.present();
        m.waiter.wait_for_keys(left);
    }
}

}  // namespace gw
