// Door start-up: DOS check, command line, local mode or configuration file and drop
// file, status bar, port, carrier watch.
#include "door/start.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "door/exit.h"
#include "door/time_carrier.h"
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
    "Usage: glimmerboards CONFIG [LOCAL] [/FD] [/n | *n] [%IRQ%]\n"
    "       glimmerboards LOCAL\n"
    "\n"
    "CONFIG  the door's configuration file: drop-file path, BBS name, sysop's first\n"
    "        and last name (and for GTUSER.BBS the port and node), one per line.\n"
    "LOCAL   run for the sysop alone, without drop file and serial line.\n"
    "/FD     drive the port through a FOSSIL driver.\n"
    "/n, *n  the port's interrupt line; %IRQ% takes it from the variable IRQ.\n"
    "\n"
    "The caller's line for port n is chosen by GATEWICK_COM<n>: stdio (default), fd:N,\n"
    "tcp:HOST:PORT, listen:[HOST:]PORT or a device path. GATEWICK_CONSOLE chooses the\n"
    "sysop's view: tty, none or a terminal device.\n";

// BASIC-style VAL: leading blanks, a sign, digits; 0 when there are none, and for a
// number too large for the field.
int16_t val16(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 32767) return 0;
    }
    return static_cast<int16_t>(negative ? -v : v);
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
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
    door.machine.refresh_view();
    wait_seconds(door.machine, seconds);
    throw ProgramEnd{0};
}

[[noreturn]] void no_configuration_named(Door& door) {
    PcScreen& screen = door.machine.screen;
    clear_local(screen);
    screen.bell();
    draw_banner(screen, "ERROR!", "#", 8, 20, kBannerAttribute);
    screen.place_cursor(20, 20);
    screen.set_colour(15, 0);
    screen.write_text("No Configuration file has been specified!");
    end_now(door, 3);
}

[[noreturn]] void configuration_error(Door& door) {
    PcScreen& screen = door.machine.screen;
    screen.bell();
    screen.set_colour(7, 0);
    screen.end_line();
    for (const char* text : kConfigErrorLines) local_line(screen, text);
    end_now(door, 3);
}

void dos_too_old(Door& door) {
    PcScreen& screen = door.machine.screen;
    screen.bell();
    clear_local(screen);
    screen.end_line();
    local_line(screen, "This program requires the use of DOS 3.x and above!!");
    screen.bell();
    door.machine.refresh_view();
    wait_seconds(door.machine, 3);
    door_exit(door, "N");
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

std::string expand_references(Door& door, std::string path) {
    for (const auto& ref : kPathReferences) {
        const size_t at = path.find(ref.token);
        if (at == std::string::npos) continue;
        const std::string value = door.machine.getenv(ref.variable).value_or("");
        path.replace(at, std::string_view(ref.token).size(), value);
    }
    return path;
}

// Lines 1 to 4 of the configuration file (5 and 6 kept for GTUSER.BBS).
void read_configuration(Door& door) {
    std::string bytes;
    try {
        bytes = door.machine.files.read_text(door.command_tail);
    } catch (const DoorError& e) {
        report_fatal_error(door, e.code, kStepConfigOpen);
    }
    door.config_lines = split_value_lines(bytes, 6);
    if (door.config_lines.size() < 4) report_fatal_error(door, 62, kStepConfigLines);

    door.drop_file_path = expand_references(door, upper_ascii(trim_blanks(door.config_lines[0])));
    door.bbs_name = trim_blanks(door.config_lines[1]);
    door.sysop_first_name = trim_blanks(door.config_lines[2]);
    door.sysop_last_name = trim_blanks(door.config_lines[3]);
    door.sysop_name = door.sysop_first_name + " " + door.sysop_last_name;
}

// GTUSER.BBS names neither port nor node: configuration lines 5 and 6 do.
void read_gtuser_lines(Door& door) {
    door.com_port = 1;
    door.node_number = 1;
    if (door.config_lines.size() >= 5) {
        door.com_port_text = trim_blanks(door.config_lines[4]);
        const int16_t port = val16(door.com_port_text);
        if (port > 0) door.com_port = port;
    }
    if (door.config_lines.size() >= 6) {
        const int16_t node = val16(door.config_lines[5]);
        if (node > 0) door.node_number = node;
    }
}

void read_drop_file(Door& door) {
    const DropFormat* format = choose_drop_format(door.drop_file_path);
    if (!format || !format->read) configuration_error(door);
    if (format->type == kGtuserBbs) read_gtuser_lines(door);
    try {
        format->read(door);
    } catch (const DoorError& e) {
        report_fatal_error(door, e.code, kStepDropReader);
    }
}

std::string joined_upper(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        line += upper_ascii(a);
    }
    return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    if (args.size() == 1 && args[0] == "--help") cl.help = true;
    if (args.size() == 1 && args[0] == "--version") cl.version = true;
    if (args.empty()) return cl;
    cl.config_path = args[0];
    if (upper_ascii(trim_blanks(args[0])) == "LOCAL") cl.local = true;

    int first_slash = -1, first_star = -1;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string u = upper_ascii(trim_blanks(args[i]));
        if (u == "LOCAL") cl.local = true;
        if (u == "%IRQ%") cl.irq_from_env = true;
        if (u == "/FD") cl.fossil = true;
        const bool marker = u.size() >= 2 && (u[0] == '/' || u[0] == '*') &&
                            (u == "/FD" || all_digits(std::string_view(u).substr(1)));
        if (!marker) continue;
        if (u[0] == '/' && first_slash < 0) first_slash = static_cast<int>(i);
        if (u[0] == '*' && first_star < 0) first_star = static_cast<int>(i);
    }
    const int marker = first_slash >= 0 ? first_slash : first_star;
    if (marker >= 0) {
        cl.irq_marker = true;
        // The number in the two characters after the marker ("/FD" gives 0).
        const std::string u = upper_ascii(trim_blanks(args[static_cast<size_t>(marker)]));
        cl.irq = val16(std::string_view(u).substr(1, 2));
    }
    return cl;
}

void open_door_port(Door& door) {
    int16_t& irq_or_status = door.use_fossil ? door.fossil_status : door.com_irq;
    door.machine.line.open_port(door.com_port, irq_or_status, 0, 0, 0, 3, door.use_fossil);
    door.port_open = true;
    if (door.use_fossil && door.fossil_status != kFossilSignature) {
        clear_screen(door, 0);
        show_text(door, "Fossil driver not initialized!",
                  {.fg = 12, .bg = 0, .blink = 1, .row = 10, .newline = 1, .centre = 1});
        door.machine.refresh_view();
        wait_seconds(door.machine, 5);
    }
}

void door_start(Door& door) {
    Machine& m = door.machine;
    const CommandLine cl = parse_command_line(m.args);
    if (cl.help || cl.version) {
        if (cl.help) {
            std::cout << kUsage;
        } else {
            std::cout << (door.program_name.empty() ? "ANSI Glimmerboards" : door.program_name)
                      << ' ' << trim_blanks(door.program_version) << '\n';
        }
        std::cout.flush();
        throw ProgramEnd{0};
    }
    // door_exit's LOCAL test reads the command line, also when DOS is too old.
    door.command_line = joined_upper(m.args);

    // 1. DOS version.
    int major = 0, minor = 0;
    get_dos_version(m, major, minor);
    if (major < 3) dos_too_old(door);

    // 2.-4. Constants, clocks, cursor.
    door.time_adjust = 0;
    door.cr_lf = "\r\n";
    door.esc = "\x1b";
    door.space = " ";
    door.door_start_minute = minute_of_day(door);
    door.last_key_time = seconds_of_day(door);
    door.cursor_row = 1;
    door.cursor_column = 1;

    // 5. Command line switches; the tail is the configuration path.
    door.use_fossil = cl.fossil;
    if (cl.irq_marker) {
        door.com_irq = cl.irq;
        if (cl.irq_from_env) door.com_irq = val16(m.getenv("IRQ").value_or(""));
    }
    door.command_tail = upper_ascii(trim_blanks(cl.config_path));

    if (cl.local) {
        // 6. Local mode.
        set_local_values(door);
    } else {
        // 7.-9. Configuration file and drop file.
        if (door.command_tail.empty()) no_configuration_named(door);
        read_configuration(door);
        read_drop_file(door);
    }

    // 10.-13.
    if (door.user_first_name.empty()) {
        const size_t blank = door.user_name.find(' ');
        if (blank != std::string::npos) door.user_first_name = door.user_name.substr(0, blank);
    }
    door.local_mode = door.baud_rate == "LOCAL";
    draw_status_bar(door);
    door.cursor_row = static_cast<int16_t>(m.screen.cursor_row());
    door.cursor_column = static_cast<int16_t>(m.screen.cursor_col());

    // 14.-16. The port and the carrier watch.
    if (door.local_mode) return;
    open_door_port(door);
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
