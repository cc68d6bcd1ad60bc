// What the host system gives a run besides the PC: its files, the sysop's shell, the
// environment, where plain reports go, and the command line.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/command_line.h"
#include "platform/dos_files.h"
#include "platform/env.h"
#include "platform/host_view.h"
#include "platform/report_log.h"

namespace gw {

struct Host {
    DosFiles& files;
    Shell* shell = nullptr;
    EnvFn env = {};
    // Where plain one-line reports for the sysop or the BBS's log go (refusals, fatal
    // errors, why the line would not open); null: nowhere. The run points it at standard
    // error, or holds the lines until the sysop's view has given that terminal back.
    std::ostream* diagnostics = nullptr;
    // True when those reports would reach the caller's line named in the forms of
    // GATEWICK_COM<n> (standard error is that line); null: they never do.
    std::function<bool(std::string_view line)> diagnostics_on_line = {};
    // True when the program reading those reports puts the door's name in front of each
    // line itself (standard error is a pipe, as Synchronet reads it): the lines there
    // leave the door's command out. A terminal or a file has it.
    bool diagnostics_named_by_reader = false;
    // Where the same reports also go, always: the system log and the sysop's log file;
    // null: nowhere.
    const ReportLog* report_log = nullptr;
    // A caller's connection handed over beside standard input/output where that is the
    // terminal the BBS itself runs on (platform/bbs_terminal.h): its descriptor, else -1.
    // Null: never so (a test machine's own standard input is nobody's line).
    std::function<int()> socket_beside_bbs_terminal = {};
    // The command line after the program name, as read once when the run started.
    CommandLine command_line = {};
    // The door's command, as its messages, usage and the sysop's closing line name it.
    std::string command = "door";

    std::optional<std::string> getenv(const std::string& name) const {
        return env ? env(name) : std::nullopt;
    }
};

}  // namespace gw
