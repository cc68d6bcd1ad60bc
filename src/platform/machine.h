// The machine a door run is given: everything that touches the host goes through
// here, so a test can supply its own (manual clock, scripted keys, recording line,
// headless screen, temporary directory).
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "serial/serial_line.h"

namespace gw {

// Waits, without spinning, until the line or the keyboard may have input, but never
// past the next whole second of the clock.
class InputWaiter {
public:
    virtual ~InputWaiter() = default;
    virtual void wait_for_input() = 0;
};

// The sysop's view of the PC screen on a host terminal (or nothing when headless).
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
};

// Runs the sysop's shell on the host terminal and waits for it.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void run() = 0;
};

struct Machine {
    Clock& clock;
    PcScreen& screen;
    AnsiConsole& console;
    SerialLine& line;
    DosFiles& files;
    InputWaiter& waiter;
    Keyboard* keyboard = nullptr;  // null: no local keyboard
    HostView* view = nullptr;      // null: headless
    Shell* shell = nullptr;
    EnvFn env;
    // Where plain one-line reports for the sysop or the BBS's log go (refusals, fatal
    // errors, why the line would not open); null: nowhere. main points it at standard
    // error, or holds the lines until the sysop's view has given that terminal back.
    std::ostream* diagnostics = nullptr;
    // The command line after the program name.
    std::vector<std::string> args;
    int dos_major = 7;
    int dos_minor = 10;

    std::optional<std::string> getenv(const std::string& name) const {
        return env ? env(name) : std::nullopt;
    }
    void refresh_view() const {
        if (view) view->refresh();
    }
};

}  // namespace gw
