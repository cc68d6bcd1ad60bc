// TRIBBS.SYS (type 10): 18 lines read and written; lines are not trimmed as a whole.
#pragma once

#include "core/door.h"

namespace gw {

inline constexpr size_t kTribbsLines = 18;

void read_tribbs_sys(Door& door);
void write_tribbs_sys(Door& door);

}  // namespace gw
