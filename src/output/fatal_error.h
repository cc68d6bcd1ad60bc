// The fatal error report: banner, error text, GATEWK.ERR line, program end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

// The fatal report's log file, in the door directory.
inline constexpr std::string_view kErrorLogFile = "GATEWK.ERR";

// The text of an error code ("File not found" for 53; "Undefined error" when unknown).
std::string_view error_text(int16_t code);
// The GATEWK.ERR line without its CR LF.
std::string error_log_line(int16_t code, int16_t location, const DateTime& when);

// What the sysop's plain line says of a failure besides its code: what failed, the host
// path of the file and the system's reason. A report made inside the handler of the
// DoorError it reports takes the path and reason from that error where these are empty.
struct FailureNote {
    std::string what = {};    // "cannot read the drop file"; empty: "fatal error"
    std::string path = {};    // host path
    std::string reason = {};  // the system's words (strerror) or the door's own
};
// The line's text without the program name: what, path and reason, and " (error C at L)"
// when the failure was logged.
std::string failure_text(const FailureNote& note, std::optional<int16_t> code = std::nullopt,
                         int16_t location = 0);

// The banner and text on the local screen, one line on the diagnostics stream, one in
// GATEWK.ERR, and the end of the run.
[[noreturn]] void report_fatal_error(Door& door, int16_t code, int16_t location,
                                     FailureNote note = {});

// One plain line for the sysop or the BBS's log, "<command>: " + text, control
// characters escaped: to the report log (system log, the sysop's log file) always; on
// machine.diagnostics (standard error) too, unless that stream is the caller's own line
// (an error before the visit has begun goes there all the same: the caller sees why the
// door did not start); there without the command where the reader names the door itself.
// A log file that cannot be written is said once, the same ways. An error (not a notice)
// marks the run as reported, so the closing line need not say it again.
void report_to_sysop(Door& door, std::string_view text,
                     ReportLog::Severity severity = ReportLog::Severity::kError);

}  // namespace gw
