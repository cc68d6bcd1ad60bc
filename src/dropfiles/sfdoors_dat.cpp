/*
 * Moves the lines of the file into door state and back through one rule table, so reader and
 * writer agree on which line belongs to which field. What a rule cannot express, such as the
 * speed, the ANSI flag and the times in seconds or minutes, is handled by index after the rules
 * have run. The writer starts from the lines carried since the read, so a read has to come first,
 * and then puts the whole file out again.
 */
#include "dropfiles/sfdoors_dat.h"

#include <array>
#include <cmath>

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

using D = DoorState;

// A row's position is its line number less one, so a row added or removed in the middle shifts all
// that follow. Special rows are picked up by that same index in the reader, the writer or both:
// row 5 is lines[4] and out[4].
const std::array<LineRule, kSfdoorsLines> kRules = {
    number_line(&D::user_record_number, "the record number"),             // 1
    text_line(&D::user_name),                                             // 2
    text_line(&D::user_password),                                         // 3
    text_line(&D::user_first_name),                                       // 4
    special_line(),                                                       // 5 speed
    number_line(&D::com_port, "the port number"),                         // 6 (no range test)
    time_line(&D::minutes_remaining, &D::time_left),                      // 7
    kept_number32_line(),                                                 // 8
    kept_line(),                                                          // 9
    special_line(),                                                       // 10 ANSI
    number_line(&D::security_level, "the security level"),                // 11
    number_line(&D::total_uploads, "the uploads"),                        // 12
    number_line(&D::total_downloads, "the downloads"),                    // 13
    time_line(&D::time_allowed),                                          // 14
    special_line(),                                                       // 15 logon seconds
    special_line(),                                                       // 16 minutes
    kept_line(),                                                          // 17
    kept_line(),                                                          // 18
    kept_line(),                                                          // 19
    kept_line(),                                                          // 20
    flag_line(&D::error_corrected, "TRUE", "FALSE", true),                // 21
    kept_line(),                                                          // 22
    kept_line(),                                                          // 23
    number_line(&D::node_number, "the node number"),                      // 24
    kept_number32_line(),                                                 // 25
    number_line(&D::files_today, "the files downloaded today"),           // 26
    number_line(&D::download_k_limit, "the daily kilobyte limit"),        // 27
    number_line(&D::download_k_today, "the kilobytes downloaded today"),  // 28
    number_line(&D::upload_k_total, "the kilobytes uploaded"),            // 29
    number_line(&D::download_k_total, "the kilobytes downloaded"),        // 30
    text_line(&D::home_phone),                                            // 31
    text_line(&D::user_city),                                             // 32
    kept_line(),                                                          // 33 optional
};

}  // namespace

int32_t sfdoors_line16_seconds(std::string_view line) {
    // Rounding comes before the product, so a value of 2.4 gives 120 seconds and not 144. The
    // product is a double, so a huge line reaches the clamp without wrapping first.
    return clamp32(std::nearbyint(number_value(line)) * 60.0);
}

std::string sfdoors_line16_text(int32_t seconds) {
    return number_text(to_int32(static_cast<double>(seconds) / 60.0));
}

void read_sfdoors_dat(Door& door) {
    door.drop_file_type = kSfdoorsDat;
    door.local_display_on = true;
    door.last_call_date = today_mm_dd_yy(door);
    set_logon_from_clock(door);
    door.times_on = 1;
    check_drop_file(door, door.drop_file_path, kStepSfdoorsCheck);
    run_drop_step(door, kStepSfdoorsRead, [&] {
        std::vector<std::string> lines = read_drop_lines(door, door.drop_file_path, kSfdoorsLines);
        // Trimming has to come before the rules and the TRUE test below, which compares the whole
        // line.
        for (std::string& l : lines) l = trim_blanks(l);

        read_by_rules(door, kRules.data(), kRules.size(), lines);
        // Zero is tested as a number, but any other speed is kept as the text that was read.
        door.baud_rate = number_value(lines[4]) == 0 ? "LOCAL" : lines[4];
        // The flags are only raised here; any other text leaves both as they were before the read.
        if (upper_ascii(lines[9]) == "TRUE") {
            door.ansi_graphics = true;
            door.remote_ansi = true;
        }
        // Hours and minutes of the seconds, without leading zeros: 33300 is 9:15.
        int32_t logon_seconds = time32(lines[14]);
        // Leftover seconds are dropped: 32759 gives 9:5.
        door.logon_time =
            number_text(logon_seconds / 3600) + ":" + number_text(logon_seconds % 3600 / 60);
    });
}

void write_sfdoors_dat(Door& door) {
    run_drop_write(door, kStepSfdoorsWrite, [&] {
        std::vector<std::string> as_read = carried_lines(door, kSfdoorsLines);
        std::vector<std::string> out;
        out.reserve(kSfdoorsLines);
        for (size_t i = 0; i < kSfdoorsLines; ++i)
            out.push_back(write_by_rule(door, kRules[i], as_read[i]));
        // Undoes the reader's mapping, since LOCAL is the door's own word and the file marks a
        // local caller with 0.
        out[4] = door.baud_rate == "LOCAL" ? "0" : door.baud_rate;
        // out[9]: line 10 exactly as read
        out[14] = number_text(time32(as_read[14]));
        // Going through seconds and back leaves whole minutes: a value of 2.4 becomes 120 seconds
        // and is written as 2.
        out[15] = sfdoors_line16_text(sfdoors_line16_seconds(as_read[15]));
        // Keeps a file of 32 lines from growing by an empty one. Only the last line may be
        // dropped, as an empty line further up holds the place of those after it.
        if (out[32].empty()) out.pop_back();
        write_drop_lines(door, door.drop_file_path, out);
    });
}

}  // namespace gw
