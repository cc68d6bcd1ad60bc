// Time limit, inactivity and carrier: the checks that give the line back to the BBS.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/caller_output.h"
#include "core/door.h"

namespace gw {

// Seconds of the day, HH*3600+MM*60+SS, of the run's clock: these readings measure, so
// a step of the wall clock does not move them (what is shown reads the wall clock).
int32_t seconds_of_day(const Door& door);
// HH*60+MM of a text "HH:MM" or "HH:MM:SS".
int16_t minute_of_day(std::string_view hh_mm);
// The run's clock's minute of the day.
int16_t minute_of_day(const Door& door);
// The inactivity clock restarts: input begins, a key, the sysop back from the shell.
void restart_idle(Door& door);

// last_key_time: whole seconds of the run's clock (Door::run_clock.seconds()). Before
// it ends the run for time it tells the door (on_low_time) if it has not yet.
void check_time(Door& door, int64_t& last_key_time);

// The status bar's half-minute refresh in a waiting loop (it also brings the time left
// up to date): at a second that is a multiple of 30, and in a pass that came too late to
// see one (a busy machine), so the time limit never waits for the next half minute.
class HalfMinuteRefresh {
public:
    void pass(Door& door);

private:
    bool refreshed_ = false;
    int32_t last_pass_ = -1;  // the second of the day of the previous pass
};
[[noreturn]] void on_carrier_lost(Door& door);
// The caller is gone: the carrier has dropped, or output has waited for the caller
// longer than the inactivity limit (a caller who holds XOFF or never reads).
bool caller_gone(Door& door);
// SIGTERM, SIGQUIT or SIGINT (or, in a local run, the terminal hanging up): the run
// ends as on a lost carrier (no farewell, drop file written back), without calling the
// line lost.
bool stop_requested(const Door& door);
[[noreturn]] void on_stop_request(Door& door);

// For waits outside get_input (a lock, a long piece of work): runs on_carrier_lost at
// once when the caller's line is gone (not in local mode).
void watch_line(Door& door);

// Arms the carrier watch: from now on a carrier-loss event runs on_carrier_lost.
void arm_carrier_watch(Door& door);

}  // namespace gw
