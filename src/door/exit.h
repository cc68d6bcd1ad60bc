// The one normal end of the door: farewell, drop file written back, port closed
// (door_exit and ExitMode are declared in <gatewick/door.h>).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <gatewick/door.h>

#include "core/door.h"

namespace gw {

// The fatal report's location for a drop-file writer that failed.
inline constexpr int16_t kStepWriteBack = 260;

// The farewell's padding: (80 - length) / 2 rounded, halves to the even neighbour, the
// length cut to 78 first.
size_t farewell_pad_for(size_t measured_length);

// How the run ended, as one plain line for the sysop's terminal once the view has given
// it back (code page 437 text; empty when the run has not ended).
std::string run_summary(const Door& door);

}  // namespace gw
