// Door start-up: DOS check, command line, local mode or configuration file and drop
// file, status bar, port, carrier watch.
#include "door/start.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "door/caller_wait.h"
#include "door/exit.h"
#include "door/sysop_keys.h"
#include "door/time_carrier.h"
#include "dropfiles/common.h"
#include "dropfiles/registry.h"
#include "output/display.h"
#include "output/fatal_error.h"
#include "output/status_bar.h"
#include "platform/text_lines.h"
#include "system/services.h"

namespace gw {

namespace {

constexpr int16_t kFossilSignature = 0x1954;
constexpr uint8_t kBannerAttribute = 0xCF;  // blinking bright white on red

// Environment references in the drop-file path, replaced in this order, first
// occurrence only.
constexpr struct {
    const char* token;
    const char* variable;
} kPathReferences[] = {
    {"%PCBDRIVE%", "PCBDRIVE"},
    {"%PCBDIR%", "PCBDIR"},
    {"%PCBNODE%", "PCBNODE"},
    {"%WCNODEID%", "WCNODEID"},
};

constexpr const char* kConfigErrorLines[] = {
    "Configuration error!  You must specify the path to one of the following:",
    "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
    "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.",
};

constexpr const char* kUsage =
    "Usage: %s CONFIG [LOCAL] [/FD] [/n | *n] [%%IRQ%%] [OPTIONS]\n"
    "       %s LOCAL\n"
    "       %s --help | --version\n"
    "\n"
    "CONFIG  the door's configuration file: drop-file path, BBS name, sysop's first\n"
    "        and last name (and for GTUSER.BBS the port and node), one per line.\n"
    "LOCAL   run for the sysop alone, without drop file and serial line.\n"
    "/FD     drive the port through a FOSSIL driver.\n"
    "/n, *n  the port's interrupt line; %IRQ% takes it from the variable IRQ.\n"
    "\n"
    "Options, after CONFIG, as --name VALUE or --name=VALUE:\n"
    "--dropfile PATH  the drop file, in place of the configuration's line 1 (read the\n"
    "                 same way: %PCBNODE% and the like, DOS or Linux paths).\n"
    "--line SPEC      the caller's line, over GATEWICK_COM<n>: stdio, fd:N,\n"
    "                 tcp:HOST:PORT, listen:[HOST:]PORT or a device path.\n"
    "--charset SET    what the caller's terminal decodes: auto (default), cp437 or\n"
    "                 utf-8; over GATEWICK_CHARSET.\n"
    "--log PATH       the sysop's log file in place of GATEWK.LOG in the door\n"
    "                 directory, or none (also GATEWICK_LOG): every refusal, fatal\n"
    "                 error and notice, one line with date, time and node; the\n"
    "                 system log, where there is one, has them too\n"
    "                 (journalctl -t %s).\n"
    "\n"
    "Drop files, by the ending of their name: PCBOARD.SYS, USERS.SYS, DOOR.SYS,\n"
    "CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS,\n"
    "DOOR32.SYS (read only; the descriptor it names is the caller's line unless\n"
    "--line or GATEWICK_COM1 names another). A caller a drop file gives port 0 (or\n"
    "DOOR32.SYS comm type 0) is on the line --line or GATEWICK_COM1 names.\n"
    "\n"
    "The caller's line for port n is chosen by GATEWICK_COM<n>: stdio (default), fd:N,\n"
    "tcp:HOST:PORT, listen:[HOST:]PORT or a device path. GATEWICK_CONSOLE chooses the\n"
    "sysop's view: tty, none or a terminal device. Refusals and fatal errors are also\n"
    "told on standard error, one line each (once the caller's visit has begun, not\n"
    "when standard error is the caller's line; through a pipe without the leading\n"
    "\"%s: \", which the program reading the pipe puts there itself).\n";

// The usage text with the door's command in it.
std::string usage_text(const std::string& command) {
    std::string text;
    for (const char* p = kUsage; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            text += command;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

// Local console output for the refusals that come before the status bar.
void local_line(PcScreen& screen, std::string_view text) {
    screen.write_text(text);
    screen.end_line();
}

void clear_local(PcScreen& screen) {
    screen.set_colour(7, 0);
    screen.clear_window();
}

// Ends the run at once, without write-back (the start-up refusals).
[[noreturn]] void end_now(Door& door, int16_t seconds) {
    door.machine.present();
    wait_seconds(door.machine, seconds);
    throw ProgramEnd{0};
}

[[noreturn]] void no_configuration_named(Door& door) {
    report_to_sysop(door, failure_text({.what = "cannot start",
                                        .reason = "no configuration file named (" +
                                                  door.machine.command + " --help shows the usage)"}));
    PcScreen& screen = door.machine.screen;
    clear_local(screen);
    screen.bell();
    draw_banner(screen, "ERROR!", "#", 8, 20, kBannerAttribute);
    screen.place_cursor(20, 20);
    screen.set_colour(15, 0);
    screen.write_text("No Configuration file has been specified!");
    door.end_reason = "refused: no configuration file named";
    end_now(door, 3);
}

[[noreturn]] void configuration_error(Door& door) {
    FailureNote note{.what = "cannot use the drop file", .reason = "none is named"};
    if (!door.drop_file_path.empty()) {
        note.path = host_path_for_report(door, door.drop_file_path);
        note.reason = "its name ends in none of " + drop_format_names();
    }
    report_to_sysop(door, failure_text(note));
    PcScreen& screen = door.machine.screen;
    screen.bell();
    screen.set_colour(7, 0);
    screen.end_line();
    for (const char* text : kConfigErrorLines) local_line(screen, text);
    door.end_reason = "refused: " + note.reason;
    end_now(door, 3);
}

// Options that cannot be used: nothing runs, the sysop is told why.
[[noreturn]] void refuse_options(Door& door, const std::string& why) {
    report_to_sysop(door, failure_text({.what = "cannot start",
                                        .reason = why + " (" + door.machine.command +
                                                  " --help lists the options)"}));
    door.end_reason = "refused: " + why;
    throw ProgramEnd{0};
}

// A local run is the sysop's alone: without the sysop's terminal nobody could type, and
// a caller the BBS put on standard input/output would wait for nothing. A line named for
// the run is not used; that is said too.
void local_run_needs_the_sysop(Door& door, const CommandLine& cl) {
    Machine& m = door.machine;
    const std::string& named = m.line.chosen_line(SerialLine::LineChoice::kOverride);
    std::string why;
    if (cl.local) {
        why = "a LOCAL run needs the sysop's terminal, and there is none";
    } else if (door.kit.drop_file_local_no_line) {
        why = "the drop file " + host_path_for_report(door, door.drop_file_path) +
              " says comm type 0 (a local run), which needs the sysop's terminal, and there is "
              "none; a caller on standard input/output needs --line stdio";
    } else {
        why = "the drop file " + host_path_for_report(door, door.drop_file_path) +
              " says a local run, which needs the sysop's terminal, and there is none";
    }
    const std::string unused = named.empty() ? std::string()
                                             : "the run is local, so --line " + named + " is not used";
    if (m.keyboard) {
        if (!unused.empty()) report_to_sysop(door, unused, ReportLog::Severity::kNotice);
        return;
    }
    if (!cl.local && !unused.empty()) why += " (" + unused + ")";
    report_to_sysop(door, failure_text({.what = "cannot start", .reason = why}));
    door.end_reason = "refused: no sysop's terminal for a local run";
    throw ProgramEnd{0};
}

void dos_too_old(Door& door) {
    PcScreen& screen = door.machine.screen;
    screen.bell();
    clear_local(screen);
    screen.end_line();
    local_line(screen, "This program requires the use of DOS 3.x and above!!");
    screen.bell();
    door.machine.present();
    wait_seconds(door.machine, 3);
    door.end_reason = "refused: DOS older than 3.0";
    door_exit(door, ExitMode::kNoFarewell);
}

std::string today_mmddyy(const Door& door) {
    const DateTime t = door.machine.clock.now();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", t.month % 100, t.day % 100, t.year % 100);
    return buf;
}

void set_local_values(Door& door) {
    door.user_name = "SysOp";
    door.user_first_name = "SysOp";
    door.minutes_remaining = 999;
    door.times_on = 1;
    door.bbs_name = "Local";
    door.com_port = 1;
    door.local_mode = true;
    door.node_number = 1;
    door.local_display_on = true;
    door.logon_time = door.machine.clock.now().clock_text().substr(0, 5);
    door.logon_minute = minute_of_day(door.logon_time);
    door.last_call_date = today_mmddyy(door);
    door.baud_rate = "LOCAL";
    door.locked_baud = "LOCAL";
    door.remote_ansi = true;
    door.ansi_graphics = true;
}

// The tokens are matched in any letter case, but the path keeps the sysop's spelling:
// Linux names are case-sensitive. key is the path as the matching sees it (upper case,
// inserted values as they are).
std::string expand_references(Door& door, std::string path) {
    std::string key = upper_ascii(path);
    for (const auto& ref : kPathReferences) {
        const size_t at = key.find(ref.token);
        if (at == std::string::npos) continue;
        const std::string value = door.machine.getenv(ref.variable).value_or("");
        path.replace(at, std::string_view(ref.token).size(), value);
        key.replace(at, std::string_view(ref.token).size(), value);
    }
    return path;
}

// Lines 1 to 4 of the configuration file (5 and 6 kept for GTUSER.BBS); a drop file
// named on the command line takes the place of line 1.
void read_configuration(Door& door, const std::string& dropfile) {
    constexpr const char* kCannotRead = "cannot read the configuration file";
    std::string bytes;
    try {
        bytes = door.machine.files.read_text(door.command_tail);
    } catch (const DoorError& e) {
        report_fatal_error(door, e.code, kStepConfigOpen, {.what = kCannotRead});
    }
    door.kit.config_lines = split_value_lines(bytes, 6);
    if (door.kit.config_lines.size() < 4) {
        report_fatal_error(door, 62, kStepConfigLines,
                           {.what = kCannotRead,
                            .path = host_path_for_report(door, door.command_tail),
                            .reason = "it has " + std::to_string(door.kit.config_lines.size()) +
                                      " of the 4 lines it needs"});
    }

    const std::string& line1 = dropfile.empty() ? door.kit.config_lines[0] : dropfile;
    door.drop_file_path = expand_references(door, trim_blanks(line1));
    door.bbs_name = trim_blanks(door.kit.config_lines[1]);
    door.sysop_first_name = trim_blanks(door.kit.config_lines[2]);
    door.sysop_last_name = trim_blanks(door.kit.config_lines[3]);
    door.sysop_name = door.sysop_first_name + " " + door.sysop_last_name;
}

// GTUSER.BBS names neither port nor node: configuration lines 5 and 6 do.
void read_gtuser_lines(Door& door) {
    door.com_port = 1;
    door.node_number = 1;
    if (door.kit.config_lines.size() >= 5) {
        door.com_port_text = trim_blanks(door.kit.config_lines[4]);
        const int16_t port = val16(door.com_port_text);
        if (port > 0) door.com_port = port;
    }
    if (door.kit.config_lines.size() >= 6) {
        const int16_t node = val16(door.kit.config_lines[5]);
        if (node > 0) door.node_number = node;
    }
}

void read_drop_file(Door& door) {
    // The format is chosen by the ending in any case; the file is opened as named.
    const DropFormat* format = choose_drop_format(upper_ascii(door.drop_file_path));
    if (!format || !format->read) configuration_error(door);
    if (format->type == kGtuserBbs) read_gtuser_lines(door);
    try {
        format->read(door);
    } catch (const DoorError& e) {
        report_fatal_error(
            door, e.code, kStepDropReader,
            {.what = "cannot read the drop file",
             .path = e.path.empty() ? host_path_for_report(door, door.drop_file_path) : e.path});
    }
}

std::string trim_space(std::string_view s) { return std::string(trimmed(s, kWhiteSpace)); }

// The connection a BBS handed over beside its own terminal when nothing named the
// caller's line (no --line, no GATEWICK_COM<n>, no descriptor in the drop file): the
// caller is on that socket, and the door would draw its screens on the BBS's terminal
// and wait out the inactivity limit (WWIV's Normal mode without --line fd:N). Its
// descriptor, or -1.
int socket_beside_the_bbs_terminal(const Door& door, int16_t port) {
    const Machine& m = door.machine;
    if (!m.socket_beside_bbs_terminal) return -1;
    if (!m.line.named_line(port, m.env).empty()) return -1;
    return m.socket_beside_bbs_terminal();
}

// Refused at once, naming the line the caller is probably on. lead: what the door would
// have made of the run, up to "standard input/output is".
void refuse_caller_beside_the_line(Door& door, int16_t port, const std::string& lead) {
    const int socket = socket_beside_the_bbs_terminal(door, port);
    if (socket < 0) return;
    const std::string fd = "fd:" + std::to_string(socket);
    report_to_sysop(door, failure_text({.what = "cannot start",
                                        .reason = lead + " the terminal the BBS itself runs on, with a "
                                                         "connection handed over beside it on descriptor " +
                                                  std::to_string(socket) +
                                                  ": the caller is probably there; name it with --line " + fd}));
    door.end_reason = "refused: the caller is probably on " + fd;
    throw ProgramEnd{0};
}

// The port whose line a remote caller is on. A drop file that gives the caller no port
// (port 0) leaves it to the sysop: the line --line or GATEWICK_COM1 names, as for
// DOOR32.SYS comm type 0. With none named there is no line to open, and the caller would
// wait at a blank screen until the inactivity limit: refused at once instead.
int16_t line_port(Door& door) {
    if (door.com_port > 0) return door.com_port;
    if (portless_line_named(door)) return 1;
    const std::string why = "the drop file " + host_path_for_report(door, door.drop_file_path) +
                            " gives a remote caller port " + std::to_string(door.com_port) +
                            ", and no line is named for one: name the caller's line with --line "
                            "(or GATEWICK_COM1), e.g. --line stdio or --line fd:N";
    report_to_sysop(door, failure_text({.what = "cannot start", .reason = why}));
    door.end_reason = "refused: port 0 and no line named";
    throw ProgramEnd{0};
}

// What a sysop does about a file the door cannot write, by the system's reason and by
// whether the door's user owns what refused it: %u the user, %d the directory, %p what
// refused (the file, or the directory for a new one), quoted for a shell where needed.
constexpr struct {
    int err;
    bool owned;
    const char* what_to_do;
} kWriteRemedies[] = {
    {EACCES, false, "give the directory to that user: chown -R %u %d"},
    {EPERM, false, "give the directory to that user: chown -R %u %d"},
    {EACCES, true, "let its owner write it: chmod u+w %p"},
    {EPERM, true, "let its owner write it: chmod u+w %p"},
    {ENOENT, false, "make the directory for that user: mkdir -p %d && chown %u %d"},
    {EROFS, false, "its file system is read-only: mount it writable, or move the door directory"},
    {EROFS, true, "its file system is read-only: mount it writable, or move the door directory"},
};

// A word as a shell takes it: as it is when it holds nothing a shell reads, else quoted.
std::string shell_word(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789/._+-:@%,=") == std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The user the door runs as, by name where the system has one.
std::string door_user() {
    const uid_t uid = ::geteuid();
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name[0])
        return found->pw_name;
    return std::to_string(uid);
}

std::string remedy_for(int err, bool owned, const std::string& user, const std::string& dir,
                       const std::string& refused) {
    for (const auto& r : kWriteRemedies) {
        if (r.err != err || r.owned != owned) continue;
        std::string text;
        for (const char* p = r.what_to_do; *p; ++p) {
            const char* value = nullptr;
            if (p[0] == '%' && p[1] == 'u') value = user.c_str();
            if (p[0] == '%' && p[1] == 'd') value = dir.c_str();
            if (p[0] == '%' && p[1] == 'p') value = refused.c_str();
            if (value) {
                text += shell_word(value);
                ++p;
            } else {
                text += *p;
            }
        }
        return "; " + text;
    }
    return {};
}

}  // namespace

void require_writable(Door& door, std::string_view dos_path) {
    const DosFiles& files = door.machine.files;
    const int err = files.write_denied(dos_path);
    // Only what the sysop must mend is refused here; a passing failure (a network file
    // system between two states, say) is left to the write itself, which reports its own.
    const bool to_mend = std::any_of(std::begin(kWriteRemedies), std::end(kWriteRemedies),
                                     [err](const auto& r) { return r.err == err; });
    if (!to_mend) return;
    const std::filesystem::path host(files.host_path(dos_path));
    const std::string dir = host.parent_path().string(), user = door_user();
    struct stat st {};
    const bool exists = ::stat(host.c_str(), &st) == 0;
    const bool owned = (exists || ::stat(dir.c_str(), &st) == 0) && st.st_uid == ::geteuid();
    const std::string why = user + ", the user the door runs as, cannot " + (exists ? "write " : "create ") +
                            host.filename().string() + " in " + dir + " (" + std::strerror(err) + ")" +
                            remedy_for(err, owned, user, dir, exists ? host.string() : dir);
    report_to_sysop(door, failure_text({.what = "cannot start", .reason = why}));
    door.end_reason = "refused: " + host.filename().string() + " cannot be written";
    throw ProgramEnd{0};
}

void open_door_port(Door& door) {
    int16_t& irq_or_status = door.use_fossil ? door.fossil_status : door.com_irq;
    const int16_t sysop_ended_wait = open_watching_sysop(door, [&] {
        door.machine.line.open_port(door.kit.line_port, irq_or_status, 0, 0, 0, 3, door.use_fossil);
    });
    door.kit.port_open = true;
    // F8 while the line waited for its caller ends the run as it would end a visit.
    if (sysop_ended_wait != 0) sysop_key(door, sysop_ended_wait);
    if (door.use_fossil && door.fossil_status != kFossilSignature) {
        clear_screen(door, 0);
        show_text(door, "Fossil driver not initialized!",
                  {.fg = 12, .bg = 0, .blink = true, .row = 10, .newline = true, .centre = true});
        door.machine.present();
        wait_seconds(door.machine, 5);
    }
}

void door_start(Door& door) {
    Machine& m = door.machine;
    const CommandLine& cl = m.command_line;
    if (cl.help || cl.version) {
        if (cl.help) {
            std::cout << usage_text(door.machine.command);
        } else {
            std::cout << (door.program_name.empty() ? m.command : door.program_name) << ' '
                      << trim_blanks(door.program_version) << '\n';
        }
        std::cout.flush();
        throw ProgramEnd{0};
    }
    // The DOS version.
    int major = 0, minor = 0;
    get_dos_version(m, major, minor);
    if (major < 3) dos_too_old(door);

    // Constants, the clock readings the run starts from, the cursor.
    door.time_adjust = 0;
    door.cr_lf = "\r\n";
    door.esc = "\x1b";
    door.space = " ";
    door.door_start_minute = minute_of_day(door);
    restart_idle(door);
    door.cursor_row = 1;
    door.cursor_column = 1;

    // The command line's switches; what remains is the configuration path.
    door.use_fossil = cl.fossil;
    if (cl.irq_marker) {
        door.com_irq = cl.irq;
        if (cl.irq_from_env) door.com_irq = val16(m.getenv("IRQ").value_or(""));
    }
    // As written, not upper-cased: an existing file is opened by the name the BBS gave.
    door.command_tail = trim_blanks(cl.config_path);
    // Until the drop file names the port, the caller is taken to be on port 1's line (for
    // the plain reports; LOCAL and a missing configuration have no caller).
    if (!cl.line.empty()) m.line.choose_line(cl.line, SerialLine::LineChoice::kOverride);
    if (!cl.local && !door.command_tail.empty()) door.kit.caller_line = m.line.line_for(1, m.env);
    if (!cl.error.empty()) refuse_options(door, cl.error);
    if (cl.charset.empty()) {
        const std::string named = m.getenv("GATEWICK_CHARSET").value_or("");
        if (!trim_space(named).empty() && charset_setting(named).empty())
            refuse_options(door, charset_refusal("GATEWICK_CHARSET", named));
    }

    if (cl.local) {
        set_local_values(door);
    } else {
        // The configuration file, then the drop file it (or --dropfile) names.
        if (door.command_tail.empty()) no_configuration_named(door);
        read_configuration(door, cl.dropfile);
        read_drop_file(door);
        if (!door.kit.drop_file_line.empty())
            m.line.choose_line(door.kit.drop_file_line, SerialLine::LineChoice::kDefault);
    }
    // Nothing could be logged, nor anything the door keeps saved, in a directory the door
    // may not write: said before anything is shown or the line is opened.
    require_writable(door, kErrorLogFile);

    // The caller's first name, local or remote, the line, the status bar.
    if (door.user_first_name.empty()) {
        const size_t blank = door.user_name.find(' ');
        if (blank != std::string::npos) door.user_first_name = door.user_name.substr(0, blank);
    }
    door.local_mode = door.baud_rate == "LOCAL";
    if (door.kit.drop_file_local_no_line)
        refuse_caller_beside_the_line(door, 1,
                                      "the drop file " + host_path_for_report(door, door.drop_file_path) +
                                          " says comm type 0 (a local run) and nothing names the caller's "
                                          "line, but standard input/output is");
    if (door.local_mode) local_run_needs_the_sysop(door, cl);
    if (!door.local_mode) {
        door.kit.line_port = line_port(door);
        refuse_caller_beside_the_line(door, door.kit.line_port,
                                      "nothing names the caller's line, and standard input/output, the "
                                      "default, is");
    }
    door.kit.caller_line = door.local_mode ? std::string() : m.line.line_for(door.kit.line_port, m.env);
    draw_status_bar(door);
    door.cursor_row = static_cast<int16_t>(m.screen.cursor_row());
    door.cursor_column = static_cast<int16_t>(m.screen.cursor_col());

    // A remote caller's line and the carrier watch.
    if (door.local_mode) return;
    open_door_port(door);
    if (const std::string why = m.line.failure_reason(); !why.empty())
        report_to_sysop(door, "cannot open the caller's line " + why);
    keep_sysop_console_off_the_line(door);
    arm_carrier_watch(door);
    // A line that could not be opened has already raised the event.
    check_carrier_event(door);
}

void keep_sysop_console_off_the_line(Door& door) {
    Machine& m = door.machine;
    const uint64_t line = m.line.terminal_device();
    if (line == 0 || !m.keyboard || m.keyboard->terminal_device() != line) return;
    // The sysop's console is the caller's own terminal: its keys would give the caller
    // the sysop's keys and shell, and its view would draw over the caller's screen.
    if (m.view) m.view->restore();
    m.keyboard = nullptr;
    m.view = nullptr;
    m.shell = nullptr;
    // Giving the view back put the terminal's own modes back; the line takes it again.
    m.line.close_port();
    open_door_port(door);
}

}  // namespace gw
