/*
 * Fills the door state from a 36-line text drop file and writes the file back. A table with one
 * rule for each line serves both directions for the regular lines; the rows marked special are
 * converted by code in the reader, and the writer replaces those whose value comes from the door.
 * The writer builds on the lines the reader left in door.carry.lines, so the read must come first.
 * A DoorError on either way ends in the fatal report through run_drop_step or run_drop_write.
 */
#include "dropfiles/callinfo_bbs.h"

#include <array>

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

using D = DoorState;

struct SpeedCode {
    const char* code;
    const char* speed;
};
// Searched in both directions, so a code or a speed may stand here only once: "3" reads as 9600,
// and 9600 goes back as "3".
constexpr SpeedCode kSpeedCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

const std::array<LineRule, kCallinfoLines> kRules = {
    text_line(&D::user_name),                                             // 1
    special_line(),                                                       // 2 speed code
    text_line(&D::user_city),                                             // 3
    number_line(&D::security_level, "the security level"),                // 4
    time_line(&D::minutes_remaining, &D::time_left),                      // 5
    special_line(),                                                       // 6 graphics
    text_line(&D::user_password),                                         // 7
    number_line(&D::user_record_number, "the record number"),             // 8
    time_line(&D::minutes_used),                                          // 9
    kept_line(),                                                          // 10
    special_line(),                                                       // 11 logon time
    text_line(&D::conferences_text),                                      // 12
    number_line(&D::files_today, "the files downloaded today"),           // 13
    number_line(&D::download_k_limit, "the daily kilobyte limit"),        // 14
    number_line(&D::download_k_today, "the kilobytes downloaded today"),  // 15
    kept_number32_line(),                                                 // 16
    text_line(&D::home_phone),                                            // 17
    special_line(),                                                       // 18 last call date
    text_line(&D::expert_text),                                           // 19
    text_line(&D::default_protocol),                                      // 20
    text_line(&D::last_scan_date),                                        // 21
    number_line(&D::times_on, "the times on"),                            // 22
    number_line(&D::screen_lines, "the page length"),                     // 23
    kept_line(),                                                          // 24
    number_line(&D::total_uploads, "the uploads"),                        // 25
    number_line(&D::total_downloads, "the downloads"),                    // 26
    kept_line(),                                                          // 27
    special_line(),                                                       // 28 "LOCAL"
    special_line(),                                                       // 29 port
    text_line(&D::birth_date),                                            // 30
    text_line(&D::locked_baud),                                           // 31
    kept_line(),                                                          // 32
    special_line(),                                                       // 33 modem
    kept_line(),                                                          // 34
    special_line(),                                                       // 35 node
    kept_line(),                                                          // 36
};

}  // namespace

std::string callinfo_speed_from_code(std::string_view code) {
    for (const SpeedCode& s : kSpeedCodes)
        if (code == s.code) return s.speed;
    return std::string(code);
}

std::string callinfo_code_from_speed(std::string_view speed) {
    for (const SpeedCode& s : kSpeedCodes)
        if (speed == s.speed) return s.code;
    return std::string(speed);
}

void read_callinfo_bbs(Door& door) {
    door.drop_file_type = kCallinfoBbs;
    check_drop_file(door, door.drop_file_path, kStepCallinfoCheck);
    run_drop_step(door, kStepCallinfoRead, [&] {
        std::vector<std::string> lines =
            read_drop_lines(door, door.drop_file_path, kCallinfoLines);
        // Only this copy is trimmed; door.carry.lines keeps the untrimmed text, which line_error
        // quotes.
        for (std::string& l : lines) l = trim_blanks(l);

        // Lines 1 to 30 in order, so line 28 and a bad port on 29 override line 2.
        door.baud_rate = callinfo_speed_from_code(lines[1]);
        if (lines[1] == "5") door.local_mode = true;
        read_by_rules(door, kRules.data(), 30, lines);
        door.graphics_mode = lines[5];
        door.ansi_graphics = door.graphics_mode == "COLOR";
        door.logon_time = trim_blanks(left_text(lines[10], 5));
        door.logon_minute = hhmm_minute(door.logon_time);
        door.last_call_date = left_text(lines[17], 8);
        for (char& c : door.last_call_date)
            if (c == '/') c = '-';
        if (upper_ascii(lines[27]) == "LOCAL") {
            door.baud_rate = "LOCAL";
            door.local_mode = true;
        }
        door.com_port_text = lines[28];
        on_line(door, 29, "the port", [&] { apply_port_text(door, door.com_port_text); });

        door.node_number = 1;
        read_by_rules(door, kRules.data(), kCallinfoLines, lines, 30);
        door.error_corrected = lines[32].find("MNP") != std::string::npos;
        if (!lines[34].empty()) {
            const int16_t node =
                on_line(door, 35, "the node number", [&] { return number16(lines[34]); });
            if (node > 0) door.node_number = node;
        }
        door.local_display_on = true;
    });
}

void write_callinfo_bbs(Door& door) {
    run_drop_write(door, kStepCallinfoWrite, [&] {
        std::vector<std::string> as_read = carried_lines(door, kCallinfoLines);
        std::vector<std::string> out;
        out.reserve(kCallinfoLines);
        for (size_t i = 0; i < kCallinfoLines; ++i)
            out.push_back(write_by_rule(door, kRules[i], as_read[i]));
        out[1] = callinfo_code_from_speed(door.baud_rate);
        out[5] = door.graphics_mode;
        out[28] = door.com_port_text;
        out[34] = number_text(door.node_number);
        write_drop_lines(door, door.drop_file_path, out);
    });
}

}  // namespace gw
