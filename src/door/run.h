// A door's whole run, from main(argc, argv) to the exit status: the real machine built
// from the host, the sysop's view placed, the door started, the door's own function run,
// and the end as the kit's rules have it.
#pragma once

#include <functional>
#include <string_view>

#include "core/door.h"

namespace gw {

// Who the door is. Every message of the kit, the usage text and the sysop's closing
// line carry `command`; callers and the status bar see `name` and `version`.
struct DoorInfo {
    std::string_view command = "door";  // e.g. "glimmerboards"
    std::string_view name = "";         // e.g. "ANSI Glimmerboards"; empty: the command
    std::string_view version = "";      // e.g. "2.1"
};

// The door's own part of a run. It is given a started door (drop file read, line open,
// status bar drawn); it ends the run with door_exit, or simply returns, which ends the
// run as quitting does (farewell, drop file written back).
using DoorFunction = std::function<void(Door&)>;

// The caller's minutes left in the door now (the time limit ends the run at 0).
int16_t minutes_left(Door& door);

// Runs the door on the real host and returns the exit status for main (always 0: the
// BBS reads the drop file, not the status).
int run_door(int argc, char** argv, const DoorInfo& info, const DoorFunction& door_function);

// The same run on a door object already built on a machine (the test harness's way in):
// names set, door_start, the door's function, the end. Never returns: ends in ProgramEnd.
[[noreturn]] void run_door_on(Door& door, const DoorInfo& info, const DoorFunction& door_function);

}  // namespace gw
