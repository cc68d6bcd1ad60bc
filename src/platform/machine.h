// The machine a door run is given: everything that touches the host goes through
// here, so a test can supply its own (manual clock, scripted keys, recording line,
// headless screen, temporary directory).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "serial/serial_line.h"

namespace gw {

// The door's two ways of waiting, neither of them spinning. While either waits, output
// gathered for the caller keeps going out as the line takes it.
class InputWaiter {
public:
    virtual ~InputWaiter() = default;
    // Until the line or the keyboard may have input (or the line hangs up), at most
    // max_ms, and never past the next whole second of the clock.
    virtual void wait_for_input(int64_t max_ms) = 0;
    void wait_for_input() { wait_for_input(kToNextSecond); }
    // At most ms, ended early only by the line hanging up or a signal; returns then so
    // the caller can look.
    virtual void pause(int64_t ms) = 0;

    static constexpr int64_t kToNextSecond = 1000;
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
    // A terminal that does not drain never holds the door: the frame it has not taken
    // waits here. output_fd is the descriptor to wait on for room while one waits (else
    // -1); write_pending writes on as far as the terminal takes it.
    virtual int output_fd() const { return -1; }
    virtual void write_pending() {}
    // After restore(): one plain line (code page 437) on the terminal the view was on.
    virtual void print_line(std::string_view text) { (void)text; }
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
    // True when those reports would reach the caller's line named in the forms of
    // GATEWICK_COM<n> (main: standard error is that line); null: they never do.
    std::function<bool(std::string_view line)> diagnostics_on_line = {};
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
    // Before the door waits: what was gathered for the caller goes out, and the sysop's
    // view shows the same moment.
    void present() const {
        line.flush_output();
        refresh_view();
    }
};

}  // namespace gw
