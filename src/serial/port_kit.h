// The real serial-port kit: open_port chooses the backend for port n from the
// environment variable GATEWICK_COM<n> (default "stdio").
#pragma once

#include <memory>
#include <ostream>

#include "platform/dos_files.h"
#include "serial/channel.h"
#include "serial/serial_line.h"

namespace gw {

// diagnostics: where a listener announces the address it waits on, when that is not the
// caller's own line (may be null); why a line would not open is failure_reason().
// modem_status reads a terminal device's modem lines (DCD for the carrier).
std::unique_ptr<SerialLine> make_port_kit(
    EnvFn env, std::ostream* diagnostics,
    serial::ModemStatus modem_status = serial::read_modem_lines);

}  // namespace gw
