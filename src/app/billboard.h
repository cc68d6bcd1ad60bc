// The billboard application: the gallery of ANSI screens.
#pragma once

#include "core/door.h"

namespace gw {

// The program's entry; ends inside door_exit or report_fatal_error (ProgramEnd).
[[noreturn]] void run_billboard(Door& door);

}  // namespace gw
