// The fatal error report: banner, error text, GATEWK.ERR line, program end.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/door.h"

namespace gw {

// The text of an error code ("File not found" for 53; "Undefined error" when unknown).
std::string_view error_text(int16_t code);
// The GATEWK.ERR line without its CR LF.
std::string error_log_line(int16_t code, int16_t location, const DateTime& when);
[[noreturn]] void report_fatal_error(Door& door, int16_t code, int16_t location);

}  // namespace gw
