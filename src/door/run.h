// A door's whole run, from main(argc, argv) to the exit status: the real machine built
// from the host, the sysop's view placed, the door started, the door's own function run,
// and the end as the kit's rules have it (run_door, DoorInfo and minutes_left are
// declared in <gatewick/door.h>).
#pragma once

#include <gatewick/door.h>

#include "core/door.h"

namespace gw {

// The run on a door object already built on a machine (the real run's and the test
// harness's way in): names set, door_start, the door's function, the end. Never returns:
// ends in ProgramEnd.
[[noreturn]] void run_door_on(Door& door, const DoorInfo& info, const DoorFunction& door_function);

}  // namespace gw
