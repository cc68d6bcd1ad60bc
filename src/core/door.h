// One door run inside the kit: the Door (the record plus the machine it runs on, from
// <gatewick/state.h>) with everything the kit's own code reaches through it.
#pragma once

#include <gatewick/state.h>

#include <string>
#include <vector>

#include "core/door_hooks.h"
#include "core/drop_file_carry.h"
#include "core/machine.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace gw {

// What the kit keeps of a run beside the public record: nothing in it is a door's.
struct KitRun {
    explicit KitRun(const Clock& clock) : run_clock(clock) {}

    // What the drop-file reader keeps for its writer.
    DropFileCarry carry;
    // Idle time and time in the door are measured on it, so a step of the wall clock
    // neither ends nor lengthens the run.
    RunClock run_clock;
    // The configuration file's lines (it stays "open" until exit).
    std::vector<std::string> config_lines;
    // The line a drop file hands over (DOOR32.SYS: "fd:N"), taken where GATEWICK_COM<n>
    // is unset; --line wins over both. Empty: the drop file names none.
    std::string drop_file_line;
    // The drop file made the run local without a line named for the caller (DOOR32.SYS
    // comm type 0, neither --line nor GATEWICK_COM1 set): the caller may yet be on
    // standard input/output, so such a run needs the sysop's own terminal.
    bool drop_file_local_no_line = false;
    // The caller's line as start-up worked it out, in the forms of GATEWICK_COM<n>
    // ("stdio", "fd:5", ...); empty while there is no caller. The sysop's plain reports
    // stay off standard error when it is this line.
    std::string caller_line;
    // The carrier-loss event is acted on only while armed, by this handler (the kit's
    // on_carrier_lost, registered when it arms the watch).
    bool carrier_watch_armed = false;
    void (*carrier_lost_handler)(Door&) = nullptr;  // never returns
    // The port whose line start-up opens: com_port, or for a remote caller the drop file
    // gives port 0, port 1 when the sysop named a line for it (as for DOOR32.SYS comm
    // type 0).
    int16_t line_port = 0;
    // The port was opened by start-up (remote run).
    bool port_open = false;
    // Bytes have gone to the caller: the visit has begun, and from now on nothing for
    // the sysop may reach the caller's own line.
    bool caller_reached = false;
    // A plain report line (a refusal, a fatal error) has been written for the sysop.
    bool reported = false;
    // What the door asked the kit to run or say for it (on_tick, on_low_time, the LOCAL
    // farewell).
    DoorHooks hooks;
};

}  // namespace gw
