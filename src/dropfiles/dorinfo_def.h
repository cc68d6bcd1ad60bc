// DORINFOx.DEF (type 6): 12 or 13 lines; x in the file name is the node.
#pragma once

#include "core/door.h"

namespace gw {

inline constexpr size_t kDorinfoLines = 13;

void read_dorinfo_def(Door& door);
void write_dorinfo_def(Door& door);

}  // namespace gw
