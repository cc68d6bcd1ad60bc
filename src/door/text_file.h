// Shows a text file (an ANSI screen or the sysop's message) byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/door.h"

namespace gw {

// The lines of a text file as the door reads them: a line ends at CR (an LF right after
// it belongs to the line end, any other LF stays in the line), NUL bytes are dropped and
// the first Ctrl-Z ends the file.
std::vector<std::string> read_text_lines(std::string_view bytes);
// True when a line holds a count-less cursor command (ESC [A, [B, [C, [D or [s, any case).
bool moves_cursor(std::string_view line);

void show_text_file(Door& door, std::string_view name, int16_t pause_at_end, int16_t layout);
// The same for a file already read (its bytes as read_file gave them), so a caller that
// has looked at the file need not read it again.
void show_text_content(Door& door, std::string_view bytes, int16_t pause_at_end, int16_t layout);

}  // namespace gw
