// The billboard application: the gallery of ANSI screens.
#pragma once

#include "core/door.h"

namespace gw {

// The whole run on a door built on a machine: start-up, the visit, the end (ProgramEnd).
[[noreturn]] void run_billboard(Door& door);
// The visit alone, for the kit's run (which has started the door); ends in ProgramEnd.
[[noreturn]] void billboard_visit(Door& door);

}  // namespace gw
