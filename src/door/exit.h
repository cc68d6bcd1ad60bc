// The one normal end of the door: farewell, drop file written back, port closed.
#pragma once

#include <string_view>

#include "door/door.h"

namespace gw {

// mode "Y" with farewell, "N" without. Ends the run by throwing ProgramEnd.
[[noreturn]] void door_exit(Door& door, std::string_view mode);

}  // namespace gw
