// The probe of the caller's terminal at start-up (detect_ansi is declared in
// <gatewick/door.h>).
#pragma once

#include <gatewick/door.h>

#include "core/door.h"

namespace gw {

// Asks the caller's terminal for its cursor position; sets remote_ansi when it answers.
void detect_ansi(Door& door);

}  // namespace gw
