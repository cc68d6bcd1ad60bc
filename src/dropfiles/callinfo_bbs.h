// CALLINFO.BBS (type 4): 36 lines; the connect speed is a one-digit code.
#pragma once

#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

inline constexpr size_t kCallinfoLines = 36;

// Line 2's speed code and the speed it stands for; other texts pass unchanged.
std::string callinfo_speed_from_code(std::string_view code);
std::string callinfo_code_from_speed(std::string_view speed);

void read_callinfo_bbs(Door& door);
void write_callinfo_bbs(Door& door);

}  // namespace gw
