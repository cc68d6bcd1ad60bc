/*
 * Lays the lines of USERINFO.DAT over the state that a DOOR.SYS reader has just filled. Both
 * readers work on drop_file_path, so the pair reader points it at each file in turn. Fields named
 * in the rule table are replaced by the second read, and the others keep what the first one left.
 */
#include "dropfiles/userinfo_dat.h"

#include <array>

#include "dropfiles/common.h"
#include "dropfiles/door_sys.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

using D = DoorState;

// Row 6 is special for the reader alone, which takes the time from it; the writer sets nothing of
// its own there.
const std::array<LineRule, kUserinfoLines> kRules = {
    text_line(&D::user_name),                          // 1
    text_line(&D::baud_rate),                          // 2
    kept_line(),                                       // 3
    kept_line(),                                       // 4
    flag_line(&D::error_corrected),                    // 5
    special_line(),                                    // 6 logon time
    kept_line(),                                       // 7
    time_line(&D::minutes_remaining, &D::time_left),   // 8
    kept_line(),                                       // 9
    kept_number_line(),                                // 10
    kept_number_line(),                                // 11
    kept_line(),                                       // 12
    kept_number_line(),                                // 13
    kept_line(),                                       // 14
    text_line(&D::user_alias),                         // 15
    kept_line(),                                       // 16
    kept_number32_line(),                              // 17
    kept_number32_line(),                              // 18
    text_line(&D::last_scan_date),                     // 19
};

}  // namespace

std::string userinfo_door_sys_path(std::string_view userinfo_path) {
    // C:\BBS\USERINFO.DAT has 19 characters, so 7 are kept and the result is C:\BBS\DOOR.SYS. A
    // path shorter than 12 gives plain DOOR.SYS.
    size_t keep = userinfo_path.size() >= 12 ? userinfo_path.size() - 12 : 0;
    return std::string(userinfo_path.substr(0, keep)) + "DOOR.SYS";
}

void read_userinfo_pair(Door& door) {
    const std::string userinfo_path = door.drop_file_path;
    door.drop_file_path = userinfo_door_sys_path(userinfo_path);
    read_door_sys(door);
    // Must be restored before the second read, and the writer later uses the same path. Reading
    // USERINFO.DAT last also leaves drop_file_type at its own type.
    door.drop_file_path = userinfo_path;
    read_userinfo_dat(door);
}

void read_userinfo_dat(Door& door) {
    door.drop_file_type = kUserinfoDat;
    check_drop_file(door, door.drop_file_path, kStepUserinfoCheck);
    run_drop_step(door, kStepUserinfoRead, [&] {
        std::vector<std::string> lines =
            read_drop_lines(door, door.drop_file_path, kUserinfoLines);
        for (std::string& l : lines) l = trim_blanks(l);

        // Missing lines still replace the DOOR.SYS values: they read as empty or 0.
        read_by_rules(door, kRules.data(), kRules.size(), lines);
        // Cutting to five characters drops seconds, so 19:45:30 becomes 19:45. The second trim
        // removes the blank that a shorter time such as 9:05 PM leaves at the end.
        door.logon_time = trim_blanks(left_text(lines[5], 5));
        // Derived from logon_time, so it has to follow the line above to keep the two in step.
        door.logon_minute = hhmm_minute(door.logon_time);
    });
}

void write_userinfo_dat(Door& door) {
    run_drop_write(door, kStepUserinfoWrite, [&] {
        std::vector<std::string> as_read = carried_lines(door, kUserinfoLines);
        std::vector<std::string> out;
        out.reserve(kUserinfoLines);
        for (size_t i = 0; i < kUserinfoLines; ++i)
            out.push_back(write_by_rule(door, kRules[i], as_read[i]));
        out[18] = trim_blanks(door.last_scan_date);
        write_drop_lines(door, door.drop_file_path, out);
    });
}

}  // namespace gw
