// Door start-up: DOS check, command line, local mode or configuration file and drop
// file, status bar, port, carrier watch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/door.h"
#include "door/terminal_probe.h"

namespace gw {

// Locations the fatal report logs for start-up's own steps.
enum StartStep : int16_t {
    kStepConfigOpen = 210,   // the configuration file cannot be read
    kStepConfigLines = 211,  // it ends before line 4
    kStepDropReader = 212,   // a drop-file reader failed
};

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
    std::string log;          // --log: the sysop's log file (else GATEWICK_LOG)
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
// The log file the sysop named: --log, else GATEWICK_LOG; empty for none.
std::string log_file_named(const CommandLine& cl, const EnvFn& env);

void door_start(Door& door);
// Opens the port with start-up's arguments, with the FOSSIL notice (also used by the
// idle port refresh).
void open_door_port(Door& door);
// Drops the sysop's keyboard, view and shell when they are on the caller's own line.
void keep_sysop_console_off_the_line(Door& door);

}  // namespace gw
