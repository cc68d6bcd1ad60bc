// A caller's 80 x 25 CP437 ANSI terminal, read by the door's own console driver: the
// screen a caller sees once the door has sent a gallery screen.
#pragma once

#include <string_view>

#include "platform/screen.h"

namespace gw::gallery {

// The screen after the door showed a screen file of these bytes: the door's bytes for
// it (one rule with the door's display), on a terminal the viewer has just cleared.
PcScreen caller_sees(std::string_view file_bytes);
// Rows from the top to the last one holding anything but blanks on black (at least 1).
int rows_drawn(const PcScreen& screen);

}  // namespace gw::gallery
