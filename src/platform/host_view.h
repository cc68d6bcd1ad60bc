// What the host offers around the PC screen: the sysop's view of it on a terminal, and
// the sysop's shell.
#pragma once

#include <poll.h>

#include <functional>
#include <string_view>
#include <vector>

namespace gw {

// The sysop's view of the PC screen on a host terminal (absent when headless).
class HostView {
public:
    virtual ~HostView() = default;
    // Draws the cells that changed since the last refresh.
    virtual void refresh() = 0;
    // Leaves the terminal as it was found (also called on signals and at exit).
    virtual void restore() = 0;
    // Gives the terminal to another program (the shell) and takes it back.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // A terminal that does not drain never holds the door: the frame it has not taken
    // waits here. output_fd is the descriptor to wait on for room while one waits (else
    // -1); write_pending writes on as far as the terminal takes it.
    virtual int output_fd() const { return -1; }
    virtual void write_pending() {}
    // After restore(): one plain line (code page 437) on the terminal the view was on.
    virtual void print_line(std::string_view text) { (void)text; }
};

// What may end the run while the sysop's shell has the terminal: the descriptors to wait
// on besides the shell (asked afresh on every pass; the caller's line), and the test,
// made after every wake-up and at least once a second, of whether the run must end now.
struct ShellWatch {
    std::function<std::vector<pollfd>()> descriptors;
    std::function<bool()> must_end;
};

// Runs the sysop's shell on the host terminal and waits for it. When the watch says the
// run must end, the shell is hung up as a terminal hang-up would and run returns at once.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void run(const ShellWatch& watch) = 0;
};

}  // namespace gw
