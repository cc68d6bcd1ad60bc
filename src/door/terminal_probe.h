// The probe of the caller's terminal at start-up.
#pragma once

#include "core/door.h"

namespace gw {

// Asks the caller's terminal for its cursor position; sets remote_ansi when it answers.
void detect_ansi(Door& door);

}  // namespace gw
