// The door's command line, read once when the run starts; everything later uses what
// that reading found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace gw {

// The command line as the switch rules see it. On Linux the switches are separate
// arguments after the configuration path (any letter case); LOCAL also counts as the
// first argument.
struct CommandLine {
    std::string config_path;  // the first argument as given
    bool local = false;
    bool fossil = false;      // "/FD"
    bool irq_marker = false;  // "/" or "*" followed by digits, or "/FD"
    int16_t irq = 0;          // the marker's number
    bool irq_from_env = false;  // "%IRQ%" (used together with a marker)
    // Options after the configuration path, "--name VALUE" or "--name=VALUE"; empty when
    // not given.
    std::string dropfile;     // --dropfile: takes the place of the configuration's line 1
    std::string line;         // --line: the caller's line, wins over GATEWICK_COM<n>
    std::string charset;      // --charset: auto, cp437 or utf-8 (else GATEWICK_CHARSET)
    std::string log;          // --log: the sysop's log file (else GATEWICK_LOG), or none
    // Why the options cannot be used (an unknown option, a missing or wrong value);
    // start-up then refuses to run.
    std::string error;
    bool help = false;        // "--help" or "-h" as the only argument
    bool version = false;     // "--version" or "-V" as the only argument
};
CommandLine parse_command_line(const std::vector<std::string>& args);

// What --charset and GATEWICK_CHARSET take, in any letter case: "auto", "cp437" or
// "utf-8" (as returned); empty for anything else.
std::string charset_setting(std::string_view value);
// The refusal of a charset setting that is none of those: where names it (--charset,
// GATEWICK_CHARSET).
std::string charset_refusal(std::string_view where, std::string_view value);
// The log file every plain report is appended to, in the door directory unless the path
// says otherwise.
inline constexpr std::string_view kDefaultLogFile = "GATEWK.LOG";
// The log file: --log, else GATEWICK_LOG, else kDefaultLogFile; empty for "none" (in
// any letter case).
std::string log_file_named(const CommandLine& cl, const EnvFn& env);

// BASIC-style VAL: leading blanks, a sign, digits; 0 when there are none, and for a
// number too large for 16 bits.
int16_t val16(std::string_view s);

}  // namespace gw
