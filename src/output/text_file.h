// Shows a text file (an ANSI screen or the sysop's message) byte for byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.h"

namespace gw {

void show_text_file(Door& door, std::string_view name, int16_t pause_at_end, int16_t layout);

}  // namespace gw
