// The machine a door run is given: everything that touches the host goes through
// here, so a test can supply its own (manual clock, scripted keys, recording line,
// headless screen, temporary directory). Built as Machine{{.clock = ...}, {.files = ...}}.
#pragma once

#include "platform/host.h"
#include "system/pc.h"

namespace gw {

struct Machine : Pc, Host {};

}  // namespace gw
