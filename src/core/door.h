// One door run: the door state plus the machine it runs on. The kit's operations are
// free functions taking the run by reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/door_state.h"
#include "core/drop_file_carry.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/machine.h"

namespace gw {

// Thrown by door_exit, report_fatal_error and the start-up refusals to end the run;
// main catches it and returns its exit code (always 0).
struct ProgramEnd {
    int exit_code = 0;
};

struct Door : DoorState {
    explicit Door(Machine& m) : machine(m), run_clock(m.clock) {}
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    Machine& machine;
    // Idle time and time in the door are measured on it, so a step of the wall clock
    // neither ends nor lengthens the run.
    RunClock run_clock;
    DropFileCarry carry;

    // The configuration file's lines (it stays "open" until exit).
    std::vector<std::string> config_lines;
    // The command line as one upper-cased text, as the switch rules see it.
    std::string command_line;
    // The carrier-loss event is acted on only while armed, by this handler (the door
    // layer's on_carrier_lost, registered when it arms the watch).
    bool carrier_watch_armed = false;
    void (*carrier_lost_handler)(Door&) = nullptr;  // never returns
    // The port was opened by start-up (remote run).
    bool port_open = false;
    // How the run ended, in a few words for the sysop's closing line ("quit", "time
    // used up", ...); set on the way out.
    std::string end_reason;
};

}  // namespace gw
