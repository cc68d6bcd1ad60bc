// <gatewick/door.h>: a BBS door on the Gatewick kit. Start here; this header brings in
// the others (<gatewick/state.h>, <gatewick/input.h>, <gatewick/output.h>,
// <gatewick/text_file.h>, <gatewick/records.h>, <gatewick/version.h>).
//
// The life of a run: the BBS starts the door in its directory as
//     door CONFIG [LOCAL] [/FD] [--dropfile PATH] [--line SPEC] ...
// after writing a drop file for the caller. run_door reads the configuration and the
// drop file, opens the caller's line, draws the sysop's status bar, and calls the door's
// function. While the door waits (get_input, wait_for_key, pause), the kit keeps the
// time limit, inactivity and carrier and the sysop's keys. The run ends in door_exit, by
// the kit on a hang-up, time-out or the sysop's F8, or when the door's function returns;
// each way writes the drop file back for the BBS and gives the line back.
//
//     void hello(gw::Door& door) {
//         gw::show_text(door, "Hello, " + door.user_first_name + "!",
//                       {.fg = gw::colour::yellow, .newline = true});
//         gw::prompt_enter(door);
//     }
//     int main(int argc, char** argv) {
//         return gw::run_door(argc, argv, {.command = "hello", .name = "Hello", .version = "1.0"}, hello);
//     }
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <gatewick/input.h>
#include <gatewick/output.h>
#include <gatewick/records.h>
#include <gatewick/state.h>
#include <gatewick/text_file.h>
#include <gatewick/version.h>

namespace gw {

// Who the door is. Every message of the kit, the usage text and the sysop's closing
// line carry `command`; callers and the status bar see `name` and `version`.
struct DoorInfo {
    std::string_view command = "door";  // e.g. "glimmerboards"
    std::string_view name = "";         // e.g. "ANSI Glimmerboards"; empty: the command
    std::string_view version = "";      // e.g. "2.1"
    // The line that ends a LOCAL run on the sysop's screen (after an empty line); empty:
    // the empty line alone.
    std::string_view local_farewell = "Returning you to DOS";
};

// The door's own part of a run. It is given a started door (drop file read, line open,
// status bar drawn); it ends the run with door_exit, or simply returns, which ends the
// run as quitting does (farewell, drop file written back). An exception that leaves it
// (a file of the kit's that cannot be read, memory run out, one of the door's own) ends
// in the kit's fatal report: a banner on the sysop's screen, one line in GATEWK.ERR and
// for the sysop, and no write-back.
using DoorFunction = std::function<void(Door&)>;

// Runs the door on the real host; main returns what it returns (always 0: the BBS reads
// the drop file, not the status). The sysop's view goes where GATEWICK_CONSOLE says, or
// to the door's terminal in a LOCAL run.
int run_door(int argc, char** argv, const DoorInfo& info, const DoorFunction& door_function);

// Asks the caller's terminal whether it takes ANSI (the cursor-position query; a few
// seconds at most when it does not answer) and sets door.remote_ansi when it does;
// under the charset "auto" it also finds out whether the terminal decodes UTF-8. A door
// calls it once, before it shows anything: without it a remote caller gets plain text.
void detect_ansi(Door& door);

// The caller's minutes left in the door now. Time is counted in whole minutes of the
// clock (the minute the door started in is the first) from what the BBS gave, less what
// the sysop's keys took. The kit ends the run when fewer than 2 are left, checked as
// each minute turns while the door waits: a caller given M minutes has more than M-2
// and at most M-1 of them (3: one to two), and this figure reads 1 at the end.
int16_t minutes_left(Door& door);

// Runs callback once, while the door waits, when the caller's minutes left first fall
// to `minutes` or below: with 2 or more, before the kit ends the run for time (with 2,
// a minute before). It may show text and wait, as the tick may (on_tick); time given
// back by the sysop arms it again. minutes 0 or an empty callback stops it.
void on_low_time(Door& door, int16_t minutes, std::function<void(Door&)> callback);

// One line for the sysop, never the caller: to the system log (journalctl -t COMMAND)
// and the sysop's log file, with the node and the door's command, as the kit's own
// notices go; on standard error too, unless that is the caller's line. text is code
// page 437, as every text of the kit (written out in UTF-8, control characters as
// their glyphs, so it stays one line).
void log(Door& door, std::string_view text);

// With or without the farewell ("Thank you for using ...", "Please wait while ...").
enum class ExitMode { kFarewell, kNoFarewell };

// The one normal end: the farewell (not in a LOCAL run), the drop file written back, the
// line given back. Never returns (it throws ProgramEnd, which the kit's run catches).
[[noreturn]] void door_exit(Door& door, ExitMode mode);

}  // namespace gw
