// DOOR32.SYS (type 11): 11 lines, the drop file today's BBSes write for native doors.
// It names the caller's line by an inherited descriptor instead of a port; BBSes do not
// read it back, so it has no writer.
#pragma once

#include "core/door.h"

namespace gw {

inline constexpr size_t kDoor32Lines = 11;

void read_door32_sys(Door& door);

}  // namespace gw
