// A PCBoard node in a temporary directory for the record-reader fuzz targets: the files
// are written from the input, a fresh door runs the reader (and, when it returns, the
// writer) on a headless machine with a manual clock, and the invariants of the record
// formats are checked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "dropfiles/pcboard.h"
#include "fuzz_support.h"

namespace gw::pcbfuzz {

using namespace gw::fuzz;

// The files every target needs unless it fuzzes them itself.
inline std::string valid_pcboard_sys() {
    std::string s(128, ' ');
    s.replace(0, 8, "-1 0-1 0");
    s.replace(18, 5, "14400");
    s[23] = 2;  // user record 2
    s[24] = 0;
    s.replace(84, 8, "JOHN DOE");
    s[109] = 60;
    s[110] = 0;
    s[111] = 1;
    s[125] = '1';
    return s;
}

inline std::string valid_pcboard_dat() {
    std::string d;
    for (int i = 1; i <= 119; ++i) d += (i == 29 ? std::string("USERS") : "LINE " + std::to_string(i)) + "\r\n";
    return d;
}

inline std::string valid_user_file() { return std::string(3 * 400, 'u'); }

// A whole node: PCBOARD.SYS naming user record 2, PCBOARD.DAT naming USERS, three users.
inline void put_valid_node() {
    put("PCBOARD.SYS", valid_pcboard_sys());
    put("PCBOARD.DAT", valid_pcboard_dat());
    put("USERS", valid_user_file());
}

// Runs the reader; when it returns, a run's effects and the writer. False when the run
// ended inside (the refusals and the fatal report end the program).
inline bool read_and_write(Run& r, void (*reader)(Door&), void (*writer)(Door&)) {
    try {
        reader(r.door);
    } catch (const ProgramEnd&) {
        return false;
    }
    Door& d = r.door;
    d.time_left = 42;
    d.minutes_used = 17;
    d.time_adjust = -5;
    d.sysop_next_flag = "N";
    try {
        writer(d);
    } catch (const ProgramEnd&) {
        // Only a level or page length that does not fit a byte stops the writer.
        check(d.security_level < 0 || d.security_level > 255 || d.screen_lines < 0 ||
              d.screen_lines > 255);
        return false;
    }
    return true;
}

// Bytes outside the listed [offset, offset + length) ranges are unchanged.
inline void check_unchanged(std::string_view before, std::string_view after,
                            std::initializer_list<std::pair<size_t, size_t>> written) {
    check(before.size() == after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        bool in_field = false;
        for (auto [off, len] : written) in_field = in_field || (i >= off && i < off + len);
        if (!in_field) check(before[i] == after[i]);
    }
}

}  // namespace gw::pcbfuzz
