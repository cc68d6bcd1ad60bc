#include "dropfiles/door32_sys.h"

#include <array>

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

using D = DoorState;

constexpr int16_t kLocalComm = 0;   // line 1: 0 local, 1 serial, 2 telnet
constexpr int16_t kAsciiOnly = 0;   // line 10: 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 max

// Line n of the file is kRules[n - 1].
const std::array<LineRule, kDoor32Lines> kRules = {
    special_line(),                                            // 1 comm type
    special_line(),                                            // 2 comm or socket handle
    special_line(),                                            // 3 speed
    text_line(&D::drop_file_bbs_name),                         // 4 BBS software
    number_line(&D::user_record_number, "the record number"),  // 5
    text_line(&D::user_name),                                  // 6 real name, used without an alias
    text_line(&D::user_alias),                                 // 7
    number_line(&D::security_level, "the security level"),     // 8
    time_line(&D::minutes_remaining),                          // 9
    special_line(),                                            // 10 emulation
    number_line(&D::node_number, "the node number"),           // 11
};

}  // namespace

void read_door32_sys(Door& door) {
    door.drop_file_type = kDoor32Sys;
    check_drop_file(door, door.drop_file_path, kStepDoor32Check);
    run_drop_step(door, kStepDoor32Read, [&] {
        std::vector<std::string> lines = read_drop_lines(door, door.drop_file_path, kDoor32Lines);
        for (std::string& l : lines) l = trim_blanks(l);

        const int16_t comm_type =
            on_line(door, 1, "the comm type", [&] { return number16(lines[0]); });
        const int32_t handle = on_line(door, 2, "the handle", [&] { return number32(lines[1]); });
        read_by_rules(door, kRules.data(), kRules.size(), lines);
        // BBSes know their callers by the alias, and put it in DOOR.SYS's name line: by
        // it, a caller keeps one record of the door's whichever drop file the BBS writes.
        // The real name stays at hand: a record kept under it is the caller's too.
        if (!door.user_alias.empty()) {
            door.user_real_name = door.user_name;
            door.user_name = door.user_alias;
        }
        door.graphics_mode = lines[9];
        door.ansi_graphics =
            on_line(door, 10, "the emulation", [&] { return number16(lines[9]); }) != kAsciiOnly;
        // Comm type 0 is also what BBSes write whose caller is on our standard input/output
        // (Synchronet's intercept I/O) or on a socket they do not mark (WWIV): a line the
        // sysop named is the caller's then, and its handle is not taken.
        if (comm_type == kLocalComm && !portless_line_named(door)) {
            door.com_port = 0;
            door.local_mode = true;
            door.baud_rate = "LOCAL";
            door.kit.drop_file_local_no_line = true;
        } else {
            // Port 1, so that GATEWICK_COM1 (and --line) can still name another line.
            door.com_port = 1;
            door.local_mode = false;
            door.baud_rate = lines[2];
            // -1: the BBS hands over no descriptor; the line is the one configured.
            if (comm_type != kLocalComm && handle >= 0)
                door.kit.drop_file_line = "fd:" + std::to_string(handle);
        }
        door.locked_baud = door.baud_rate;
        door.local_display_on = true;
        set_logon_from_clock(door);
        door.times_on = 1;
        door.last_call_date = "01-01-80";
    });
}

}  // namespace gw
