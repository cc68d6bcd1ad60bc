// PCBOARD.SYS, USERS.SYS, PCBOARD.DAT and the PCBoard user file.
//
// These are records shared with a running PCBoard: each is read once into a buffer in
// its file layout, the door takes its fields from the buffer, and at exit only the
// door's fields are stored back into the same buffer before it is written in place.
#include "dropfiles/pcboard.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dropfiles/common.h"
#include "output/fatal_error.h"
#include "platform/text_lines.h"
#include "system/services.h"

namespace gw {
namespace {

using Record = std::vector<uint8_t>;

// ---- record fields -------------------------------------------------------------------

std::string get_text(const Record& r, size_t off, size_t len) {
    return std::string(reinterpret_cast<const char*>(r.data()) + off, len);
}

int16_t get_i16(const Record& r, size_t off) {
    return static_cast<int16_t>(static_cast<uint16_t>(r[off] | (r[off + 1] << 8)));
}

bool get_flag2(const Record& r, size_t off) { return r[off] == '-' && r[off + 1] == '1'; }

// Cut to the width or padded with blanks.
void put_text(Record& r, size_t off, size_t len, std::string_view text) {
    for (size_t i = 0; i < len; ++i) r[off + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// The low 16 bits, little-endian.
void put_i16(Record& r, size_t off, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    r[off] = static_cast<uint8_t>(v & 0xFF);
    r[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void put_flag2(Record& r, size_t off, bool flag) { put_text(r, off, 2, flag ? "-1" : " 0"); }

std::string nul_to_blank(std::string s) {
    for (char& c : s)
        if (c == '\0') c = ' ';
    return s;
}

// ---- failures --------------------------------------------------------------------------

// Runs one step; a file failure in it ends in the fatal report with the step's number.
template <typename F>
auto at_step(Door& door, int16_t step, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const DoorError& e) {
        report_fatal_error(door, e.code, step);
    }
}

// A PCBoard file whose content does not fit: the error names the host file and says what
// was expected where.
DoorError misfit(const Door& door, int16_t code, const std::string& path, const std::string& why) {
    return DoorError(code, why, host_path_for_report(door, path), why);
}

// A whole record, or the error the record's absence means.
Record read_record(const Door& door, const std::string& path, int64_t offset, int size,
                   int16_t short_code) {
    std::string bytes = door.machine.files.read_at(path, offset, size);
    if (bytes.size() < static_cast<size_t>(size))
        throw misfit(door, short_code, path,
                     "expected a record of " + std::to_string(size) + " bytes at byte " +
                         std::to_string(offset) + ", found " + std::to_string(bytes.size()));
    return Record(bytes.begin(), bytes.end());
}

// ---- the readers' pieces -------------------------------------------------------------

// Steps 3 and 4 of reading PCBOARD.SYS; type 1 also takes the fields USERS.SYS has.
void take_pcboard_sys(Door& door, bool type1) {
    PcboardCarry& c = door.kit.carry.pcboard;
    const Record& r = c.pcboard_sys_record;
    door.baud_rate = upper_ascii(trim_blanks(get_text(r, 18, 5)));
    door.locked_baud = trim_blanks(get_text(r, 13, 5));
    // PCBoard leaves the speed blank when it did not mean the door to run: go back to
    // it at once, touching nothing.
    if (door.baud_rate.empty()) throw ProgramEnd{0};

    door.local_display_on = get_flag2(r, 0);
    door.printer_on = get_flag2(r, 2);
    door.page_bell_on = get_flag2(r, 4);
    door.caller_alarm_on = get_flag2(r, 6);
    door.sysop_next_flag = trim_blanks(get_text(r, 8, 1));
    door.error_corrected = get_text(r, 9, 2) == "-1";
    door.ansi_graphics = r[11] == 'Y';
    door.graphics_mode = door.ansi_graphics ? "Y" : "N";
    c.node_chat_text = get_text(r, 12, 1);
    door.user_record_number = get_i16(r, 23);
    door.user_first_name = trim_blanks(get_text(r, 25, 15));
    door.logon_minute = get_i16(r, 52);
    door.logon_time = get_text(r, 56, 5);
    door.time_allowed = get_i16(r, 61);
    door.download_bytes_allowed = static_cast<int32_t>(get_i16(r, 63)) * 1024;
    door.conference_text = get_text(r, 65, 1);
    door.minutes_remaining = get_i16(r, 109);
    door.node_number = r[111];
    door.com_port = (r[125] >= '0' && r[125] <= '9') ? r[125] - '0' : 0;
    if (type1) {
        door.user_password = trim_blanks(get_text(r, 40, 12));
        door.minutes_used = get_i16(r, 54);
        c.sys_offset80_text = get_text(r, 80, 4);
        door.user_name = trim_blanks(get_text(r, 84, 25));
    }
}

// PCBoard numbers its users with an unsigned word, so record numbers above 32767 are
// read as such; record 0 does not exist.
void read_user_record(Door& door) {
    PcboardCarry& c = door.kit.carry.pcboard;
    uint16_t number = static_cast<uint16_t>(door.user_record_number);
    c.user_record = at_step(door, kStepUserRecordRead, [&] {
        if (number == 0)
            throw misfit(door, 63, c.pcboard_sys_path,
                         "offset 23: expected the caller's user record number, 1 or more, found 0");
        c.user_record_offset = static_cast<int64_t>(number - 1) * kUserRecordSize;
        // A record the user file does not (wholly) hold would be written back as a new
        // record of nobody; treat it as the bad record number it is.
        return read_record(door, c.pcb_users_path, c.user_record_offset, kUserRecordSize, 63);
    });
}

void take_user_record(Door& door, bool type1) {
    const Record& r = door.kit.carry.pcboard.user_record;
    door.last_call_date = yymmdd_to_mm_dd_yy(trim_blanks(get_text(r, 87, 6)));
    door.last_scan_date = get_text(r, 101, 6);
    door.expiration_date = get_text(r, 185, 6);
    if (!type1) return;
    door.user_city = trim_blanks(get_text(r, 25, 24));
    door.data_phone = trim_blanks(get_text(r, 61, 13));
    door.home_phone = trim_blanks(get_text(r, 74, 13));
    door.expert_text = get_text(r, 98, 1);
    door.default_protocol = get_text(r, 99, 1);
    door.security_level = r[107];
    door.times_on = get_i16(r, 108);
    door.screen_lines = r[110];
    door.total_uploads = get_i16(r, 111);
    door.total_downloads = get_i16(r, 113);
    door.user_comment = get_text(r, 123, 30);
}

void take_users_sys(Door& door) {
    PcboardCarry& c = door.kit.carry.pcboard;
    const Record& r = c.users_sys_record;
    door.user_name = trim_blanks(nul_to_blank(get_text(r, 40, 26)));
    door.user_city = trim_blanks(nul_to_blank(get_text(r, 66, 25)));
    door.user_password = trim_blanks(nul_to_blank(get_text(r, 91, 13)));
    door.data_phone = trim_blanks(get_text(r, 104, 14));
    door.home_phone = trim_blanks(get_text(r, 118, 14));
    door.expert_text = r[140] == 1 ? "Y" : "N";
    door.default_protocol = get_text(r, 141, 1);
    door.security_level = get_i16(r, 145);
    door.times_on = get_i16(r, 147);
    door.screen_lines = r[149];
    door.total_uploads = get_i16(r, 150);
    door.total_downloads = get_i16(r, 152);
    door.user_comment = trim_blanks(nul_to_blank(get_text(r, 158, 31)));
    c.time_used_before = get_i16(r, 220);
    if (c.users_sys_version >= 1500) {
        door.user_alias = r[258] != '0' ? trim_blanks(nul_to_blank(get_text(r, 259, 26))) : std::string();
    }
}

// "PCBOARD.SYS" beside a USERS.SYS path.
std::string beside_users_sys(const std::string& drop_path, std::string_view name) {
    size_t keep = drop_path.size() >= 9 ? drop_path.size() - 9 : 0;
    return drop_path.substr(0, keep) + std::string(name);
}

// ---- the writers' pieces -------------------------------------------------------------

void store_user_record(Door& door) {
    Record& r = door.kit.carry.pcboard.user_record;
    put_text(r, 25, 24, door.user_city);
    put_text(r, 61, 13, door.data_phone);
    put_text(r, 74, 13, door.home_phone);
    // A date that was not a whole YYMMDD when read cannot be turned back; it keeps its
    // bytes rather than being scrambled.
    const std::string& d = door.last_call_date;
    if (d.size() == 8 && d[2] == '-' && d[5] == '-') put_text(r, 87, 6, mm_dd_yy_to_yymmdd(d));
    put_text(r, 98, 1, door.expert_text);
    put_text(r, 99, 1, door.default_protocol);
    put_text(r, 101, 6, door.last_scan_date);
    r[107] = static_cast<uint8_t>(door.security_level);
    put_i16(r, 108, door.times_on);
    r[110] = static_cast<uint8_t>(door.screen_lines);
    put_i16(r, 111, door.total_uploads);
    put_i16(r, 113, door.total_downloads);
    put_text(r, 123, 30, door.user_comment);
    put_text(r, 185, 6, door.expiration_date);
}

void store_pcboard_sys(Door& door, bool type1) {
    PcboardCarry& c = door.kit.carry.pcboard;
    Record& r = c.pcboard_sys_record;
    put_flag2(r, 0, door.local_display_on);
    put_flag2(r, 2, door.printer_on);
    put_flag2(r, 4, door.page_bell_on);
    put_flag2(r, 6, door.caller_alarm_on);
    put_text(r, 8, 1, door.sysop_next_flag);
    put_text(r, 11, 1, door.graphics_mode);
    put_text(r, 12, 1, c.node_chat_text);
    put_i16(r, 54, door.minutes_used);
    put_i16(r, 63, door.download_bytes_allowed / 1024);
    if (type1) put_text(r, 80, 4, trim_blanks(c.sys_offset80_text));
    put_i16(r, 109, door.time_left);
}

void store_users_sys(Door& door) {
    PcboardCarry& c = door.kit.carry.pcboard;
    Record& r = c.users_sys_record;
    r[39] = 1;
    put_text(r, 134, 6, door.machine.clock.now().clock_text().substr(0, 5));
    put_text(r, 141, 1, door.default_protocol);
    put_i16(r, 145, door.security_level);
    r[149] = static_cast<uint8_t>(door.screen_lines);
    put_i16(r, 150, door.total_uploads);
    put_i16(r, 152, door.total_downloads);
    put_i16(r, 220, clamp16(static_cast<double>(door.time_adjust) + c.time_used_before));
    const std::string& e = door.expiration_date;
    put_i16(r, 222, day_number(1900 + number16(mid_text(e, 1, 2)), number16(mid_text(e, 3, 2)),
                               number16(mid_text(e, 5, 2))));
    if (c.users_sys_version >= 1500) put_text(r, 259, 26, door.user_alias);
}

void write_pcboard_files(Door& door, bool type1) {
    PcboardCarry& c = door.kit.carry.pcboard;
    // Checked before anything is written, so the files stay consistent with each other.
    at_step(door, kStepPcboardRange, [&] {
        if (door.security_level < 0 || door.security_level > 255 || door.screen_lines < 0 ||
            door.screen_lines > 255)
            throw DoorError(5, "security level or page length does not fit the user record");
        size_t users_size = c.users_sys_version >= 1500 ? kUsersSysLongSize : kUsersSysShortSize;
        if (c.pcboard_sys_record.size() != kPcboardSysSize ||
            c.user_record.size() != kUserRecordSize ||
            (!type1 && c.users_sys_record.size() != users_size))
            throw DoorError(5, "PCBoard records were not read");
    });
    const DosFiles& files = door.machine.files;

    store_user_record(door);
    at_step(door, kStepUserRecordWrite, [&] {
        files.write_at(c.pcb_users_path, c.user_record_offset,
                       std::string_view(reinterpret_cast<const char*>(c.user_record.data()),
                                        c.user_record.size()));
    });

    store_pcboard_sys(door, type1);
    at_step(door, kStepPcboardSysWrite, [&] {
        files.write_at(c.pcboard_sys_path, 0,
                       std::string_view(reinterpret_cast<const char*>(c.pcboard_sys_record.data()),
                                        c.pcboard_sys_record.size()));
    });

    if (type1) return;
    store_users_sys(door);
    at_step(door, kStepUsersSysWrite, [&] {
        files.write_at(c.users_sys_path, 0,
                       std::string_view(reinterpret_cast<const char*>(c.users_sys_record.data()),
                                        c.users_sys_record.size()));
    });
}

}  // namespace

// ---- public ----------------------------------------------------------------------------

std::string yymmdd_to_mm_dd_yy(std::string_view d) {
    return mid_text(d, 3, 2) + "-" + mid_text(d, 5, 2) + "-" + mid_text(d, 1, 2);
}

std::string mm_dd_yy_to_yymmdd(std::string_view d) {
    return right_text(d, 2) + left_text(d, 2) + mid_text(d, 4, 2);
}

int32_t day_number(int32_t year, int32_t month, int32_t day) {
    static constexpr int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int32_t n = (year * 36525 - 69397500) / 100 + day;
    if (month >= 1 && month <= 12) n += kDaysBefore[month - 1];
    return n;
}

void read_pcboard_sys(Door& door) {
    door.drop_file_type = kPcboardSys;
    check_drop_file(door, door.drop_file_path, kStepPcboardCheck);
    PcboardCarry& c = door.kit.carry.pcboard;
    c.pcboard_sys_path = door.drop_file_path;
    c.pcboard_sys_record = at_step(door, kStepPcboardSysRead, [&] {
        return read_record(door, c.pcboard_sys_path, 0, kPcboardSysSize, 62);
    });
    take_pcboard_sys(door, true);
    read_pcboard_dat(door);
    read_user_record(door);
    take_user_record(door, true);
}

void read_users_sys(Door& door) {
    door.drop_file_type = kUsersSys;
    PcboardCarry& c = door.kit.carry.pcboard;
    c.pcboard_sys_path = beside_users_sys(door.drop_file_path, "PCBOARD.SYS");
    c.users_sys_path = door.drop_file_path;

    std::string bytes;
    try {
        bytes = door.machine.files.read_at(c.pcboard_sys_path, 0, kPcboardSysSize);
    } catch (const DoorError& e) {
        // A missing file reads as an empty one; any other failure is a real fault.
        if (e.code != 53 && e.code != 76) report_fatal_error(door, e.code, kStepPcboardSysRead);
    }
    if (bytes.size() < static_cast<size_t>(kPcboardSysSize)) {
        door.machine.screen.bell();
        door.machine.screen.write_text("Error reading PCBOARD.SYS");
        door.machine.present();
        wait_seconds_or_key(door.machine, 4);
        throw ProgramEnd{0};
    }
    c.pcboard_sys_record.assign(bytes.begin(), bytes.end());
    take_pcboard_sys(door, false);
    read_pcboard_dat(door);
    read_user_record(door);
    take_user_record(door, false);

    // USERS.SYS itself must be there and whole: read as empty, its zero security level
    // would be written into the caller's user record at exit.
    c.users_sys_record = at_step(door, kStepUsersSysRead, [&] {
        Record r = read_record(door, c.users_sys_path, 0, kUsersSysShortSize, 62);
        c.users_sys_version = get_i16(r, 0);
        if (c.users_sys_version >= 1500)
            r = read_record(door, c.users_sys_path, 0, kUsersSysLongSize, 62);
        return r;
    });
    take_users_sys(door);
}

void read_pcboard_dat(Door& door) {
    PcboardCarry& c = door.kit.carry.pcboard;
    std::string path = door.machine.getenv("PCBDAT").value_or("");
    if (path.empty()) {
        if (door.drop_file_type == kPcboardSys) {
            std::string t = trim_blanks(door.drop_file_path);
            path = t.substr(0, t.size() >= 3 ? t.size() - 3 : 0) + "DAT";
        } else {
            path = beside_users_sys(door.drop_file_path, "PCBOARD.DAT");
        }
    }
    c.pcboard_dat_path = path;
    std::vector<std::string> lines = at_step(door, kStepPcboardDatRead, [&] {
        std::vector<std::string> l = split_value_lines(read_drop_bytes(door, path), 119);
        if (l.size() < 119)
            throw misfit(door, 62, path,
                         "line " + std::to_string(l.size() + 1) +
                             ": expected the 119 lines of PCBoard's configuration, found the end "
                             "of the file");
        return l;
    });
    c.pcb_users_path = lines[28];
    // Read as the number it is; the door leaves PCBoard's own after-call behaviour to
    // PCBoard and does not turn it into an exit request.
    double v = std::clamp(number_value(lines[77]), -2147483648.0, 2147483647.0);
    c.pcboard_dat_line78 = static_cast<int32_t>(std::nearbyint(v));
}

void write_pcboard_sys(Door& door) { write_pcboard_files(door, true); }
void write_users_sys(Door& door) { write_pcboard_files(door, false); }

}  // namespace gw
