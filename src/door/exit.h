// The one normal end of the door: farewell, drop file written back, port closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// With or without the farewell ("Thank you for using ...", "Please wait while ...").
enum class ExitMode { kFarewell, kNoFarewell };

// The one normal end: the farewell (not in a LOCAL run), the drop file written back, the
// line given back. Ends the run by throwing ProgramEnd.
[[noreturn]] void door_exit(Door& door, ExitMode mode);

}  // namespace gw
