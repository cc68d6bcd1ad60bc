// Door start-up: DOS check, command line, local mode or configuration file and drop
// file, status bar, port, carrier watch; and the ANSI probe.
#pragma once

#include "door/door.h"

namespace gw {

void door_start(Door& door);
void detect_ansi(Door& door);
// Opens the port with start-up's arguments, with the FOSSIL notice (also used by the
// idle port refresh).
void open_door_port(Door& door);

}  // namespace gw
