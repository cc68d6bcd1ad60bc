/*
 * Splits the one line of the drop file at its blanks and files the items in the door state. The
 * security level comes from the first character, items 1 to 8 from between the blank positions
 * b[1] to b[9], and the logon time from the last five characters. The minutes left are computed
 * last, because they need the logon minute.
 */
#include "dropfiles/gtuser_bbs.h"

#include <algorithm>
#include <array>

#include "dropfiles/common.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

// The three ranges join into one falling scale: '0' to '9' give 62 to 53, 'A' to 'Z' 52 to 27, and
// 'a' to 'z' 26 to 1. Other characters get kOtherLevel, one above the top.
struct LevelRange {
    unsigned char first, last;
    int32_t base;  // level = base - character code
};
constexpr LevelRange kLevels[] = {{'0', '9', 110}, {'A', 'Z', 117}, {'a', 'z', 123}};
constexpr int32_t kOtherLevel = 63;
constexpr const char* kItems =
    "ten items apart by blanks (access level, first and last name, an item, speed, terminal, "
    "date, two minute counts, logon time)";

// BASIC's INSTR: the 1-based position of the first blank at or after start, 0 if none.
size_t blank_at_or_after(std::string_view line, size_t start) {
    if (start < 1) start = 1;
    if (start > line.size()) return 0;
    size_t p = line.find(' ', start - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace

int32_t gtuser_level(unsigned char access) {
    for (const LevelRange& r : kLevels)
        if (access >= r.first && access <= r.last) return r.base - access;
    return kOtherLevel;
}

void read_gtuser_bbs(Door& door) {
    door.drop_file_type = kGtuserBbs;
    check_drop_file(door, door.drop_file_path, kStepGtuserCheck);
    run_drop_step(door, kStepGtuserRead, [&] {
        std::string bytes = read_drop_bytes(door, door.drop_file_path);
        if (bytes.empty()) throw line_error(door, kErrInputPastEnd, 1, nullptr, kItems);
        std::vector<std::string> first = split_value_lines(bytes, 1);
        // Stored before the blank-line test so that line_error can quote the line as it was read.
        door.kit.carry.lines = first;
        const std::string line = trim_blanks(first.empty() ? std::string() : first[0]);
        if (line.empty()) throw line_error(door, kErrIllegalFunctionCall, 1, nullptr, kItems);

        door.security_level = gtuser_level(static_cast<unsigned char>(line[0]));

        // b1 the first blank, b2..b6 each the next, b7 the first at or after b6 + 2,
        // b8 and b9 each the next; item k runs from bk up to b(k+1).
        std::array<size_t, 10> b{};
        b[1] = blank_at_or_after(line, 1);
        // Starting two past b[6] lets item 6 begin with a blank without being cut there. Elsewhere
        // two blanks in a row make an empty item.
        for (int k = 2; k <= 9; ++k)
            b[k] = blank_at_or_after(line, k == 7 ? b[6] + 2 : b[k - 1] + 1);
        std::array<std::string, 9> item;
        for (int k = 1; k <= 8; ++k) {
            // A search that finds nothing gives 0, so b[k + 1] < b[k] catches the first missing
            // blank before the length below could wrap.
            if (b[k] == 0 || b[k + 1] < b[k])
                throw line_error(door, kErrIllegalFunctionCall, 1, nullptr, kItems);
            item[k] = trim_blanks(mid_text(line, b[k], b[k + 1] - b[k]));
        }

        door.user_first_name = item[1];
        door.user_last_name = item[2] == ";" ? " " : item[2];
        door.user_name = door.user_first_name + " " + door.user_last_name;

        const std::string& speed = item[4];
        // "38400,9600" sets locked_baud to 38400 and baud_rate to 9600; without a comma
        // locked_baud is not touched.
        if (size_t comma = speed.find(','); comma != std::string::npos) {
            door.locked_baud = trim_blanks(speed.substr(0, comma));
            std::string after = speed.substr(comma + 1);
            after.erase(after.find_last_not_of(' ') + 1);
            door.baud_rate = after;
        } else {
            door.baud_rate = speed;
        }
        if (speed.find("LOCAL") != std::string::npos) {
            door.baud_rate = "LOCAL";
            door.local_mode = true;
        }
        if (item[5] == "ANSI") door.ansi_graphics = true;
        door.last_call_date = item[6];

        door.logon_time = right_text(line, 5);
        door.logon_minute = hhmm_minute(door.logon_time);
        std::string clock = door.machine.clock.now().clock_text();
        double now_minute = number_value(mid_text(clock, 1, 2)) * 60 + number_value(mid_text(clock, 4, 2));
        double least = std::min(number_value(item[7]), number_value(item[8]));
        // With counts of 30 and 45, a logon at minute 600 and the clock at 610, 30 - 10 leaves 20
        // minutes.
        door.minutes_remaining = clamp16(least - (now_minute - door.logon_minute));
        door.local_display_on = true;
    });
}

}  // namespace gw
