// SFDOORS.DAT (type 7): up to 33 lines; flags are TRUE/FALSE, a speed of 0 is a local
// caller, times of day are in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

inline constexpr size_t kSfdoorsLines = 33;

// Line 16 is taken to be in minutes. The door holds it in seconds (the line times 60,
// 32-bit, the most it holds beyond that) and writes it back divided by 60 again, so the
// line round-trips.
int32_t sfdoors_line16_seconds(std::string_view line);
std::string sfdoors_line16_text(int32_t seconds);

void read_sfdoors_dat(Door& door);
void write_sfdoors_dat(Door& door);

}  // namespace gw
