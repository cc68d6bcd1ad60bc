// Standard error may be the caller's own line: a BBS that starts the door with the caller
// on standard input/output often hands it the same terminal or socket as standard error.
// Nothing meant for the sysop may reach the caller that way.
#pragma once

#include <memory>
#include <ostream>
#include <string_view>

namespace gw {

// True when standard error is the same open file as the caller's line named in the forms
// of GATEWICK_COM<n>: "stdio" (standard input or output) or "fd:N" (that descriptor).
// Other lines are opened by the door itself and cannot be standard error.
bool stderr_is_line(std::string_view spec);

// Standard error for the plain report lines, written line by line without ever holding
// the door: a terminal or pipe nobody reads gets up to wait_ms for each line, then the
// line is given up (the system log and the sysop's log file have it all the same).
std::unique_ptr<std::ostream> standard_error_stream(int wait_ms = 1000);

}  // namespace gw
