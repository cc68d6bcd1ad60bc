// Door start-up: DOS check, command line, local mode or configuration file and drop
// file, status bar, port, carrier watch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/door.h"
#include "door/terminal_probe.h"
#include "platform/command_line.h"

namespace gw {

// Locations the fatal report logs for start-up's own steps.
enum StartStep : int16_t {
    kStepConfigOpen = 210,   // the configuration file cannot be read
    kStepConfigLines = 211,  // it ends before line 4
    kStepDropReader = 212,   // a drop-file reader failed
};

void door_start(Door& door);
// Opens the port with start-up's arguments, with the FOSSIL notice (also used by the
// idle port refresh).
void open_door_port(Door& door);
// Drops the sysop's keyboard, view and shell when they are on the caller's own line.
void keep_sysop_console_off_the_line(Door& door);
// Refuses the run at once, before the caller has seen anything, when the user the door
// runs as may not write the file at dos_path (open it for writing, or create it in its
// directory: denied, a read-only file system, no such directory), with one line naming
// the file, the directory, the user and what to do (the chown to run). Start-up checks GATEWK.ERR in the door directory so; a door checks its
// own files before its first screen.
void require_writable(Door& door, std::string_view dos_path);

}  // namespace gw
