// What a door asked the kit to run or say for it (on_tick, on_low_time, the LOCAL
// run's farewell line): the kit's bookkeeping of it, off the door's public record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <gatewick/state.h>

namespace gw {

struct DoorHooks {
    // The tick: runs when the run's clock, in whole seconds, enters a new multiple of
    // tick_seconds; tick_period is the multiple it last ran in (or was set in).
    int32_t tick_seconds = 0;
    std::function<void(Door&)> tick;
    int64_t tick_period = 0;

    // The low-time notice: once when time_left falls to low_time_minutes or below.
    int16_t low_time_minutes = 0;
    std::function<void(Door&)> low_time;
    bool low_time_told = false;

    // One of the door's callbacks is running: no other starts meanwhile.
    bool in_callback = false;

    std::string local_farewell = "Returning you to DOS";
};

}  // namespace gw
