// DOOR.SYS (type 3): 52 lines, one value per line; older BBSes write 31 or 32.
#pragma once

#include "core/door.h"

namespace gw {

inline constexpr size_t kDoorSysLines = 52;

void read_door_sys(Door& door);
void write_door_sys(Door& door);

}  // namespace gw
