// What runs for the door while it waits: pause, the door's tick and its low-time notice
// (pause and on_tick are declared in <gatewick/input.h>, on_low_time in <gatewick/door.h>).
#pragma once

#include <gatewick/door.h>

#include "core/door.h"

namespace gw {

// A pass of a waiting loop: the door's tick when its time has come.
void tick_pass(Door& door);
// The low-time notice when the time left has fallen to the door's mark (check_time runs
// it just before it ends a run for time).
void tell_low_time(Door& door);

}  // namespace gw
