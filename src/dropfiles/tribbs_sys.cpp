/*
 * Passes the lines through one rule table in both directions, then treats the special rows by
 * hand. The reader trims only the rows that need it, because blanks count in the others. The
 * writer rebuilds the special rows from door state and lets the rules settle the rest from the
 * carried lines, so it depends on an earlier read.
 */
#include "dropfiles/tribbs_sys.h"

#include <array>

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

using D = DoorState;

// Rows marked special are trimmed or converted by the code below; the others take the
// line untrimmed.
const std::array<LineRule, kTribbsLines> kRules = {
    number_line(&D::user_record_number, "the record number"),  // 1
    special_line(),                                            // 2 name
    text_line(&D::user_password),                              // 3
    number_line(&D::security_level, "the security level"),     // 4
    special_line(),                                            // 5 expert (trimmed)
    special_line(),                                            // 6 ANSI (trimmed)
    time_line(&D::minutes_remaining, &D::time_left),           // 7
    text_line(&D::home_phone),                                 // 8
    text_line(&D::user_city),                                  // 9
    text_line(&D::birth_date),                                 // 10
    number_line(&D::node_number, "the node number"),           // 11
    number_line(&D::com_port, "the port number"),              // 12 (no range test)
    special_line(),                                            // 13 speed
    special_line(),                                            // 14 port speed
    kept_line(),                                               // 15
    special_line(),                                            // 16 error correction (trimmed)
    text_line(&D::drop_file_bbs_name),                         // 17
    special_line(),                                            // 18 sysop (trimmed)
};

}  // namespace

void read_tribbs_sys(Door& door) {
    door.drop_file_type = kTribbsSys;
    check_drop_file(door, door.drop_file_path, kStepTribbsCheck);
    run_drop_step(door, kStepTribbsRead, [&] {
        const std::vector<std::string> lines =
            read_drop_lines(door, door.drop_file_path, kTribbsLines);

        read_by_rules(door, kRules.data(), kRules.size(), lines);
        door.user_name = lines[1];
        // A name without a blank leaves user_first_name as it was.
        if (size_t blank = lines[1].find(' '); blank != std::string::npos)
            door.user_first_name = lines[1].substr(0, blank);
        // Held as text and not as a flag, so the writer can put the same word back.
        door.expert_text = trim_blanks(lines[4]);
        // Only a capital Y counts; anything else is false and is written back as N.
        door.remote_ansi = trim_blanks(lines[5]) == "Y";
        // Untrimmed: " 0" is a speed, not the local caller.
        door.baud_rate = lines[12] == "0" ? "LOCAL" : lines[12];
        door.locked_baud = lines[13] == "0" ? door.baud_rate : lines[13];
        door.error_corrected = trim_blanks(lines[15]) == "Y";
        door.sysop_name = trim_blanks(lines[17]);
        // The first blank splits the name, so MARY ANN SMITH gives MARY and ANN SMITH. Without a
        // blank both parts keep their earlier values.
        if (size_t blank = door.sysop_name.find(' '); blank != std::string::npos) {
            door.sysop_first_name = door.sysop_name.substr(0, blank);
            door.sysop_last_name = door.sysop_name.substr(blank + 1);
        }

        // No row of the table fills the display switch, the call count or the last call date, so
        // they get fixed values here.
        door.local_display_on = true;
        set_logon_from_clock(door);
        door.times_on = 1;
        door.last_call_date = "01-01-80";
    });
}

void write_tribbs_sys(Door& door) {
    run_drop_write(door, kStepTribbsWrite, [&] {
        std::vector<std::string> as_read = carried_lines(door, kTribbsLines, false);
        std::vector<std::string> out;
        out.reserve(kTribbsLines);
        for (size_t i = 0; i < kTribbsLines; ++i)
            out.push_back(write_by_rule(door, kRules[i], as_read[i]));
        // From here door state replaces what the rules gave for the special rows, so changes made
        // during the visit reach the file. Each index must match the one the reader used.
        out[1] = door.user_name;
        out[4] = door.expert_text;
        out[5] = door.remote_ansi ? "Y" : "N";
        out[12] = door.baud_rate == "LOCAL" ? "0" : door.baud_rate;
        // Tested apart from baud_rate, because the reader may have copied LOCAL into locked_baud.
        out[13] = door.locked_baud == "LOCAL" ? "0" : door.locked_baud;
        out[15] = door.error_corrected ? "Y" : "N";
        // Only the full name goes back; a change to the split first or last name alone is not
        // written.
        out[17] = door.sysop_name;
        write_drop_lines(door, door.drop_file_path, out);
    });
}

}  // namespace gw
