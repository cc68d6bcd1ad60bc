// A caller's 80 x 25 CP437 ANSI terminal, read by the door's own console driver: the
// screen a caller sees once the door has sent a gallery screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace gw::gallery {

// The screen after the door showed a screen file of these bytes: the door's bytes for
// it (one rule with the door's display), on a terminal the viewer has just cleared.
PcScreen caller_sees(std::string_view file_bytes);
// The screens a caller sees of a file the door pages (the sysop's message): 21 lines at
// a time, each page on a cleared screen, or the whole file when it goes out in one piece.
std::vector<PcScreen> caller_sees_pages(std::string_view file_bytes);
// Rows from the top to the last one holding anything but blanks on black (at least 1).
int rows_drawn(const PcScreen& screen);
// Rows 1..rows as the caller reads them, in UTF-8: the glyph of every cell in reading
// order (NUL and 255 as blanks), each row without its trailing blanks, rows joined by LF.
std::string seen_text(const PcScreen& screen, int rows);

}  // namespace gw::gallery
