// The standard pauses: "Press (ENTER) to Continue" and "... or (E) to Exit" (declared in
// <gatewick/input.h>).
#pragma once

#include <gatewick/input.h>

#include "core/door.h"
