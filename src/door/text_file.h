// Shows a text file (an ANSI screen or the sysop's message) byte for byte
// (show_text_file and show_text_content are declared in <gatewick/text_file.h>).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gatewick/text_file.h>

#include "core/door.h"

namespace gw {

// The lines of a text file as the door reads them: a line ends at CR (an LF right after
// it belongs to the line end, any other LF stays in the line), NUL bytes are dropped and
// the first Ctrl-Z ends the file.
std::vector<std::string> read_text_lines(std::string_view bytes);
// True when a line holds a count-less cursor command (ESC [A, [B, [C, [D or [s, any case).
bool moves_cursor(std::string_view line);


}  // namespace gw
