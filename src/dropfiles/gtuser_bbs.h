// GTUSER.BBS (type 9): one line of blank-separated items; read only. The port and node
// come from the door's configuration file (start-up reads them before this reader).
#pragma once

#include <cstdint>

#include "core/door.h"

namespace gw {

// The security level an access-level character stands for.
int32_t gtuser_level(unsigned char access);

void read_gtuser_bbs(Door& door);

}  // namespace gw
