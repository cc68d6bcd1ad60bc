// The sysop's shell (F5): runs $SHELL, else /bin/sh, on the sysop's terminal with the
// view suspended around it, and waits until the sysop leaves it or the run must end (a
// stop signal, the caller hanging up): then the shell is hung up.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/host_view.h"
#include "platform/unique_fd.h"

namespace gw {

class HostShell final : public Shell {
public:
    // console: the sysop's terminal as chosen for the view ("stdio", "tty" or a device
    // path; "none" has no shell). Whatever it names must be a terminal, or nothing runs.
    // view (may be null) is suspended while the shell runs. env gives SHELL.
    HostShell(std::string console, HostView* view, EnvFn env);
    void run(const ShellWatch& watch) override;

    // The program run: $SHELL when it names an executable file by absolute path,
    // else /bin/sh.
    std::string shell_path() const;
    // How the last run ended: the shell's exit status (128 + the signal that ended it),
    // or -1 when it could not start.
    int last_status() const { return last_status_; }

private:
    std::string console_;
    UniqueFd terminal_;  // the terminal opened for the shells, kept for the run
    HostView* view_;
    EnvFn env_;
    int last_status_ = 0;
};

}  // namespace gw
