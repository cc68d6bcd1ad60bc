/*
 * Moves a caller's session between DOOR.SYS text and the door's state, with one table that holds a
 * rule per line and serves both directions. The reader trims the lines, settles the port and
 * speed, runs the table, then converts the lines marked special: the last call date, the graphics
 * mode and the logon time. The writer runs the same table over the lines carried from the read and
 * then overwrites those special lines. A line's place in the table is its place in the file, so a
 * rule added, dropped or moved shifts the lines after it in both directions.
 */
#include "dropfiles/door_sys.h"

#include <array>

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

using D = DoorState;

// Line n of the file is kRules[n - 1].
const std::array<LineRule, kDoorSysLines> kRules = {
    special_line(),                                                       // 1 port
    special_line(),                                                       // 2 speed
    number_line(&D::data_bits, "the data bits"),                          // 3
    number_line(&D::node_number, "the node number"),                      // 4
    text_line(&D::locked_baud),                                           // 5
    flag_line(&D::local_display_on),                                      // 6
    flag_line(&D::printer_on),                                            // 7
    flag_line(&D::page_bell_on),                                          // 8
    flag_line(&D::caller_alarm_on),                                       // 9
    text_line(&D::user_name),                                             // 10
    text_line(&D::user_city),                                             // 11
    text_line(&D::home_phone),                                            // 12
    text_line(&D::data_phone),                                            // 13
    text_line(&D::user_password),                                         // 14
    number_line(&D::security_level, "the security level"),                // 15
    number_line(&D::times_on, "the times on"),                            // 16
    special_line(),                                                       // 17 last call date
    text_line(&D::seconds_remaining_text),                                // 18
    time_line(&D::minutes_remaining, &D::time_left),                      // 19
    special_line(),                                                       // 20 graphics
    number_line(&D::screen_lines, "the page length"),                     // 21
    text_line(&D::expert_text),                                           // 22
    text_line(&D::conferences_text),                                      // 23
    text_line(&D::conference_text),                                       // 24
    text_line(&D::expiration_date),                                       // 25
    number_line(&D::user_record_number, "the record number"),             // 26
    text_line(&D::default_protocol),                                      // 27
    number_line(&D::total_uploads, "the uploads"),                        // 28
    number_line(&D::total_downloads, "the downloads"),                    // 29
    number_line(&D::download_k_today, "the kilobytes downloaded today"),  // 30
    number_line(&D::download_k_limit, "the daily kilobyte limit"),        // 31
    text_line(&D::birth_date),                                            // 32
    text_line(&D::main_directory),                                        // 33
    text_line(&D::gen_directory),                                         // 34
    text_line(&D::drop_file_sysop_name),                                  // 35
    text_line(&D::user_alias),                                            // 36
    text_line(&D::event_time),                                            // 37
    flag_line(&D::error_corrected),                                       // 38
    kept_line(),                                                          // 39
    text_line(&D::record_locking_text),                                   // 40
    number_line(&D::default_color, "the default colour"),                 // 41
    time_line(&D::time_credits),                                          // 42
    text_line(&D::last_scan_date),                                        // 43
    special_line(),                                                       // 44 logon time
    kept_line(),                                                          // 45
    number_line(&D::files_per_day_limit, "the daily file limit"),         // 46
    number_line(&D::files_today, "the files downloaded today"),           // 47
    number_line(&D::upload_k_total, "the kilobytes uploaded"),            // 48
    number_line(&D::download_k_total, "the kilobytes downloaded"),        // 49
    text_line(&D::user_comment),                                          // 50
    number_line(&D::doors_opened, "the doors opened"),                    // 51
    kept_number32_line("the messages left"),                              // 52
};

// MM/DD/YY or MM/DD/YYYY (any separators) as MM-DD-YY.
std::string door_sys_date(std::string_view text) {
    // The parts are taken by 1-based position, so month and day need two digits each: 03/09/1994
    // gives 03, 09 and the last two characters 94, joined as 03-09-94.
    return mid_text(text, 1, 2) + "-" + mid_text(text, 4, 2) + "-" + right_text(text, 2);
}

}  // namespace

void read_door_sys(Door& door) {
    door.drop_file_type = kDoorSys;
    check_drop_file(door, door.drop_file_path, kStepDoorSysCheck);
    run_drop_step(door, kStepDoorSysRead, [&] {
        std::vector<std::string> lines = read_drop_lines(door, door.drop_file_path, kDoorSysLines);
        // Trimming first lets the tests below compare whole words such as LOCAL or GR, and makes a
        // line of blanks count as empty.
        for (std::string& l : lines) l = trim_blanks(l);

        door.com_port_text = upper_ascii(lines[0]) == "LOCAL" ? "COM0:" : lines[0];
        door.baud_rate = lines[1];  // before the port test may make it "LOCAL"
        on_line(door, 1, "the port", [&] { apply_port_text(door, door.com_port_text); });
        read_by_rules(door, kRules.data(), kRules.size(), lines);
        door.last_call_date = door_sys_date(lines[16]);
        door.graphics_mode = upper_ascii(lines[19]);
        // Only GR and RIP turn colour graphics on; upper-casing above lets "gr" match too, and
        // another word or an empty line leaves them off.
        door.ansi_graphics = door.graphics_mode == "GR" || door.graphics_mode == "RIP";
        door.logon_time = lines[43];
        door.logon_minute = hhmm_minute(door.logon_time);
        if (door.logon_time.empty()) set_logon_from_clock(door);
    });
}

void write_door_sys(Door& door) {
    run_drop_write(door, kStepDoorSysWrite, [&] {
        std::vector<std::string> as_read = carried_lines(door, kDoorSysLines);
        size_t count = 32;
        if (!door.main_directory.empty()) count = door.gen_directory.empty() ? 33 : kDoorSysLines;
        std::vector<std::string> out;
        out.reserve(count);
        // The count is at most kDoorSysLines, which keeps the index inside both the rules and the
        // carried lines. The special lines get their text below.
        for (size_t i = 0; i < count; ++i) out.push_back(write_by_rule(door, kRules[i], as_read[i]));
        out[0] = door.com_port_text;
        // baud_rate cannot be used here, since the port step may have replaced the speed with
        // LOCAL.
        out[1] = as_read[1];  // the speed as the BBS wrote it
        // Goes out in the reader's MM-DD-YY form, so a date that came with slashes or a four-digit
        // year changes its look.
        out[16] = door.last_call_date;
        out[19] = door.graphics_mode;
        // Entry 43 exists only in the 52-line form; entries 0 to 19 exist in the shortest form too
        // and need no test.
        if (count > 43) out[43] = door.logon_time;
        write_drop_lines(door, door.drop_file_path, out);
    });
}

}  // namespace gw
