/*
 * Reads a DORINFOx.DEF file into the door's state and writes it back at the end. Each line is
 * converted by hand rather than by a rule table. The node number comes from the file's name, and
 * the logon time, call count and last call date are filled in because the reader takes none of
 * them from the file. The writer starts from the carried lines and replaces only those the door
 * may have changed.
 */
#include "dropfiles/dorinfo_def.h"

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {

// Lines 2, 3, 6 to 9 and 13 are written back as read; the rest is converted below.
void read_dorinfo_def(Door& door) {
    door.drop_file_type = kDorinfoDef;
    check_drop_file(door, door.drop_file_path, kStepDorinfoCheck);
    run_drop_step(door, kStepDorinfoRead, [&] {
        std::vector<std::string> lines = read_drop_lines(door, door.drop_file_path, kDorinfoLines);
        for (std::string& l : lines) l = trim_blanks(l);

        door.drop_file_bbs_name = lines[0];
        door.com_port_text = lines[3];
        const std::string& baud_line = lines[4];
        // Keeps what stands before the first blank: "38400 BAUD,N,8,1" gives 38400. A line without
        // a blank sets nothing here.
        if (size_t blank = baud_line.find(' '); blank != std::string::npos)
            door.baud_rate = baud_line.substr(0, blank);
        const int16_t port =
            on_line(door, 4, "the port", [&] { return port_number(door.com_port_text); });
        // Ports 1 to 15 are a caller's line; 0 and numbers outside that range mean a local
        // session. LOCAL then replaces the speed taken above, so this must come after it.
        if (port >= 1 && port <= 15) {
            door.com_port = port;
            door.local_mode = false;
        } else {
            door.com_port = 0;
            door.local_mode = true;
            door.baud_rate = "LOCAL";
        }
        door.record_locking_text = lines[5];
        door.user_first_name = lines[6];
        door.user_last_name = lines[7];
        door.user_city = lines[8];
        door.graphics_mode = lines[9];
        door.ansi_graphics = door.graphics_mode != "0";
        door.security_level =
            on_line(door, 11, "the security level", [&] { return number32(lines[10]); });
        door.minutes_remaining = time16(lines[11]);
        door.user_name = door.user_first_name + " " + door.user_last_name;

        // Character 8 of the name's last 12 characters: DORINFO3.DEF is node 3.
        std::string_view path = door.drop_file_path;
        std::string_view tail = path.size() > 12 ? path.substr(path.size() - 12) : path;
        int16_t node = number16(mid_text(tail, 8, 1));
        // A digit of 0 in the name, or a result below it, becomes node 1, so the node is at least
        // 1.
        door.node_number = node <= 0 ? int16_t{1} : node;
        door.local_display_on = true;
        // Copied only after the port test, so that a local session has LOCAL in both speed fields.
        door.locked_baud = door.baud_rate;
        set_logon_from_clock(door);
        door.times_on = 1;
        door.last_call_date = "01-01-80";
    });
}

void write_dorinfo_def(Door& door) {
    run_drop_write(door, kStepDorinfoWrite, [&] {
        std::vector<std::string> out = carried_lines(door, kDorinfoLines);
        out[0] = trim_blanks(door.drop_file_bbs_name);
        out[3] = door.local_mode ? "COM0" : door.com_port_text;
        // out[4]: the speed line as read
        out[9] = door.graphics_mode;
        out[10] = signed_number_text(door.security_level);
        out[11] = signed_number_text(door.time_left);
        if (out[12].empty()) out.pop_back();
        write_drop_lines(door, door.drop_file_path, out);
    });
}

}  // namespace gw
