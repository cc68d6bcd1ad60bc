// A door's whole run on the real host: the machine, where the sysop's view goes, the
// door's function, and the end (view given back, closing line, held reports).
#include "door/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "core/poll_waiter.h"
#include "door/exit.h"
#include "door/start.h"
#include "output/fatal_error.h"
#include "output/status_bar.h"
#include "platform/ansi_console.h"
#include "platform/bbs_terminal.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/host_console.h"
#include "platform/host_shell.h"
#include "platform/last_output.h"
#include "platform/report_log.h"
#include "platform/screen.h"
#include "platform/stderr_line.h"
#include "platform/terminal_device.h"
#include "platform/terminal_lock.h"
#include "serial/port_kit.h"

namespace gw {

namespace {

// The fatal report's codes for memory that ran out, and for a failure of the door's
// own code the kit knows nothing of.
constexpr int16_t kOutOfMemory = 7;
constexpr int16_t kIllegalFunctionCall = 5;
// The most the end of a run waits for its terminals.
constexpr std::chrono::milliseconds kLastOutputWait{1000};

std::optional<std::string> host_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

// True when fd is this session's controlling terminal.
bool is_controlling_terminal(int fd) {
    return ::isatty(fd) && ::tcgetsid(fd) == ::getsid(0);
}

// The descriptor N of a line named "fd:N", or -1.
int inherited_descriptor(const std::string& spec) {
    if (spec.rfind("fd:", 0) != 0) return -1;
    const std::string n = spec.substr(3);
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(n);
}

// True when a GATEWICK_COMn value names the controlling terminal itself.
bool line_is_controlling_terminal(const std::string& spec) {
    if (spec.rfind("fd:", 0) == 0) {
        const int fd = inherited_descriptor(spec);
        return fd >= 0 && is_controlling_terminal(fd);
    }
    if (spec.rfind("/", 0) != 0) return false;
    // Compared by device number: opening a serial port here and closing it again could
    // drop the modem's DTR before the door has even started.
    struct stat st {};
    if (::stat(spec.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const uint64_t ctty = controlling_terminal_device();
    return spec == "/dev/tty" || (ctty != 0 && static_cast<uint64_t>(st.st_rdev) == ctty);
}

// The controlling terminal may take the sysop's view when the caller's line is set to
// something other than standard input/output and is not that terminal itself.
bool controlling_terminal_free_for_sysop(const std::string& line_option) {
    std::vector<std::string> lines;
    if (!line_option.empty() && line_option != "stdio") lines.push_back(line_option);
    for (int n = 1; n <= 255; ++n) {
        auto v = host_env("GATEWICK_COM" + std::to_string(n));
        if (v && !v->empty() && *v != "stdio") lines.push_back(*v);
    }
    if (lines.empty()) return false;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    for (const std::string& spec : lines)
        if (line_is_controlling_terminal(spec)) return false;
    return true;
}

dev_t device_of_fd(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : 0;
}

// True when the sysop's view of this console choice is drawn on the terminal that
// standard error writes to.
bool view_shares_stderr(const std::string& choice) {
    if (choice == "none" || !::isatty(2)) return false;
    if (choice == "stdio") return device_of_fd(1) == device_of_fd(2);
    if (choice == "tty") return is_controlling_terminal(2);
    struct stat st {};
    return ::stat(choice.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device_of_fd(2);
}

// Where the sysop's view goes, and whether the sysop chose it (GATEWICK_CONSOLE).
struct ConsoleChoice {
    std::string choice;
    bool named = false;
};

// Where the sysop's view goes: GATEWICK_CONSOLE; else the terminal on standard
// input/output for a LOCAL run, and for a start without a configuration file (there is
// no caller: the refusal shows where the door was started); else the controlling
// terminal when the caller is on another line; else nowhere (a caller on stdio never
// sees the sysop's screen).
ConsoleChoice console_choice(const CommandLine& cl) {
    if (auto choice = host_env("GATEWICK_CONSOLE"); choice && !choice->empty()) return {*choice, true};
    if (cl.local) return {"stdio"};
    const bool no_configuration = cl.config_path.find_first_not_of(' ') == std::string::npos;
    if (no_configuration) return {::isatty(0) && ::isatty(1) ? "stdio" : "none"};
    return {controlling_terminal_free_for_sysop(cl.line) ? "tty" : "none"};
}

// What GATEWICK_CONSOLE takes: tty, none, or a path ("stdio", the LOCAL default, too).
bool console_value(const std::string& value) {
    return value == "tty" || value == "none" || value == "stdio" || value.front() == '/';
}

// What the sysop is told of a view asked for and not drawn: one line each, said once.
std::vector<std::string> headless_notes(const ConsoleChoice& c, const HostConsole& host) {
    const std::string headless = "running headless: ";
    std::vector<std::string> notes;
    if (c.named && !console_value(c.choice)) {
        notes.push_back(headless + "GATEWICK_CONSOLE takes tty, none or the path of a terminal, not \"" +
                        c.choice + "\"");
    } else if (c.named && !host.unusable.empty()) {
        notes.push_back(headless + "GATEWICK_CONSOLE=" + c.choice + " cannot be used: " + host.unusable);
    }
    if (!host.taken_elsewhere.empty())
        notes.push_back(headless + "the sysop's terminal " + host.taken_elsewhere +
                        " is taken by another door's view");
    if (!host.unlockable.empty())
        notes.push_back(headless + "the sysop's terminal " + host.unlockable +
                        " cannot be locked against a second door's view: " + host.lock_failure);
    return notes;
}

// True when standard error is a terminal another door's view holds (nodes started from
// one console).
bool another_view_holds_stderr() { return ::isatty(2) && TerminalLock::held_elsewhere(2); }

// A pipe is read by a program, not a person: Synchronet, for one, logs each line of it
// with the door's name in front.
bool stderr_is_pipe() {
    struct stat st {};
    return ::fstat(2, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The terminals whose last output the end of the run waits to see read: the caller's
// line, when the caller was sent something and is still there, and standard error, when
// a line for the sysop went there.
std::vector<int> terminals_to_see_read(const Door& door, bool wrote_to_stderr) {
    std::vector<int> fds;
    if (door.kit.caller_reached && !door.local_mode) {
        const std::string& line = door.kit.caller_line;
        fds.push_back(line == "stdio" ? 1 : inherited_descriptor(line));
    }
    if (wrote_to_stderr) fds.push_back(2);
    return fds;
}

std::string current_directory() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string(".") : dir.string();
}

// The sysop's log file as a host path: GATEWK.LOG as the door directory spells it, a
// relative path from the door directory; empty for none.
std::string log_path(const CommandLine& cl, const DosFiles& files) {
    const std::string named = log_file_named(cl, host_env);
    if (named.empty() || named.front() == '/') return named;
    if (named == kDefaultLogFile) {
        try {
            return files.host_path(named);
        } catch (const DoorError&) {
            // Only a name no file can have is refused; this one is not.
        }
    }
    return files.door_dir() + "/" + named;
}

}  // namespace

int16_t minutes_left(Door& door) {
    update_time_figures(door);
    return door.time_left;
}

void run_door_on(Door& door, const DoorInfo& info, const DoorFunction& door_function) {
    door.machine.command = std::string(info.command);
    door.program_name = std::string(info.name.empty() ? info.command : info.name);
    door.program_version = info.version.empty() ? std::string()
                                                : "  Version " + std::string(info.version);
    door.kit.hooks.local_farewell = std::string(info.local_farewell);
    door_start(door);
    // The door's own failures end in the fatal report (location 0); ProgramEnd is
    // neither of the caught types and passes through.
    try {
        door_function(door);
    } catch (const DoorError& e) {
        report_fatal_error(door, e.code, 0);
    } catch (const std::bad_alloc&) {
        report_fatal_error(door, kOutOfMemory, 0);
    } catch (const std::exception& e) {
        // One of the door's own: the sysop reads what it said.
        report_fatal_error(door, kIllegalFunctionCall, 0, {.reason = e.what()});
    }
    door_exit(door, ExitMode::kFarewell);
}

int run_door(int argc, char** argv, const DoorInfo& info, const DoorFunction& door_function) {
    std::signal(SIGPIPE, SIG_IGN);
    // The one reading of the command line; the run keeps it on the host.
    const CommandLine command_line =
        parse_command_line({argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)});
    const EnvFn env = host_env;
    const std::string command(info.command);

    RealClock clock;
    PcScreen screen;
    AnsiConsole console(screen);
    DosFiles files(current_directory(), env);
    const ConsoleChoice asked = console_choice(command_line);
    const std::string choice = console_value(asked.choice) ? asked.choice : std::string("none");
    HostConsole host = open_host_console(choice, screen);
    // Diagnostics (refusals, fatal errors, a line that cannot be opened, the address a
    // listener waits on) go to standard error, unless the sysop's view is drawn on that
    // same terminal: then they are kept and printed once the view has given the terminal
    // back. Nothing goes onto a terminal another door's view holds (nodes started from
    // one console): the system log and the sysop's log file have it all the same.
    std::ostringstream held_diagnostics;
    const std::unique_ptr<std::ostream> standard_error = standard_error_stream();
    const bool view_on_stderr = host.view && view_shares_stderr(choice);
    std::ostream* diagnostics = view_on_stderr ? &held_diagnostics : standard_error.get();
    if (!host.view && another_view_holds_stderr()) diagnostics = nullptr;
    std::unique_ptr<SerialLine> line = make_port_kit(env, diagnostics);

    // Every report also goes to the system log and the sysop's log file.
    const ReportLog report_log(command, true, log_path(command_line, files));

    // A view asked for and not drawn (nodes started from one console: the view stays with
    // the door that took it first) is said once, when the caller's line is known, so that
    // it never reaches the caller; at the end at the latest.
    const std::vector<std::string> view_notes = headless_notes(asked, host);
    bool view_notes_said = false;
    auto say_view_notes = [&](Door& d) {
        if (std::exchange(view_notes_said, true)) return;
        for (const std::string& note : view_notes) report_to_sysop(d, note, ReportLog::Severity::kNotice);
    };
    PollWaiter waiter(clock, *line, host.keyboard.get(), host.view.get());
    HostShell shell(choice, host.view.get(), env);

    Machine machine{{.clock = clock,
                     .screen = screen,
                     .console = console,
                     .line = *line,
                     .waiter = waiter,
                     .keyboard = host.keyboard.get(),
                     .view = host.view.get()},
                    {.files = files,
                     .shell = &shell,
                     .env = env,
                     .diagnostics = diagnostics,
                     .diagnostics_on_line = stderr_is_line,
                     .diagnostics_named_by_reader = stderr_is_pipe(),
                     .report_log = &report_log,
                     .socket_beside_bbs_terminal =
                         [] { return stdin_is_the_bbs_terminal() ? handed_over_socket() : -1; },
                     .command_line = command_line}};

    auto restore_view = [&host] {
        if (host.view) host.view->restore();
    };
    machine.command = command;
    Door door(machine);
    try {
        run_door_on(door, info, [&](Door& d) {
            say_view_notes(d);
            door_function(d);
        });
    } catch (const ProgramEnd&) {
        // The normal end (and the fatal report's): exit code 0 either way.
    } catch (const std::exception& e) {
        restore_view();
        report_to_sysop(door, e.what());
    } catch (...) {
        restore_view();
        report_to_sysop(door, "unexpected failure");
    }
    // A run refused at start-up never reached the door's function.
    say_view_notes(door);
    // Every wait of the end (a view that does not drain, the last output read) stays
    // within about a second together.
    const auto end_by = std::chrono::steady_clock::now() + kLastOutputWait;
    restore_view();
    // The view's last frame has gone with the alternate screen: the sysop's terminal
    // keeps one line saying how the run ended (never the caller's: a view found to be
    // on the caller's terminal was dropped from the machine). A refusal or fatal error
    // held for that same terminal says it already.
    if (machine.view && !(view_on_stderr && door.kit.reported))
        machine.view->print_line(run_summary(door));
    line.reset();  // terminals restored, own connections closed
    if (view_on_stderr) *standard_error << held_diagnostics.str() << std::flush;
    // A BBS that stops reading the door's terminal once the door has exited still passes
    // the farewell or the refusal on.
    const bool wrote_to_stderr = (door.kit.reported && diagnostics) || (machine.view && view_on_stderr);
    wait_until_output_read(terminals_to_see_read(door, wrote_to_stderr), end_by);
    return 0;
}

}  // namespace gw
