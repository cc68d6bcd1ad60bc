// PCBOARD.DAT and the user file as any bytes. Input: two bytes of the caller's record
// number, two bytes of PCBOARD.DAT's length, a mode byte and a line byte, then
// PCBOARD.DAT's bytes and the user file. Mode bit 0 splices the bytes into a whole
// PCBOARD.DAT before the given line, bit 1 pads the user file to three records, so most
// inputs get as far as the user record and the writer.
// The user file's name (line 29) is kept to plain names inside the node directory.
#include "pcboard_fuzz_support.h"

#include <algorithm>
#include <vector>

#include "platform/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::pcbfuzz;
    fresh_dir();
    if (size < 6) return 0;
    std::string sys = valid_pcboard_sys();
    // Mostly one of the first three records; with the high bit the raw number.
    bool raw_number = data[1] & 0x80;
    sys[23] = static_cast<char>(raw_number ? data[0] : 1 + data[0] % 3);
    sys[24] = static_cast<char>(raw_number ? data[1] : 0);
    size_t dat_len = std::min<size_t>(static_cast<size_t>(data[2] | (data[3] << 8)), size - 6);
    std::string raw(reinterpret_cast<const char*>(data) + 6, dat_len);
    std::string users(reinterpret_cast<const char*>(data) + 6 + dat_len, size - 6 - dat_len);
    if (data[4] & 2) users.resize(1200, 'u');  // three whole records
    std::string dat = raw;
    if (data[4] & 1) {
        std::string base = valid_pcboard_dat();
        size_t at = 0;
        for (int line = data[5] % 130; line > 0 && at < base.size(); --line) {
            size_t end = base.find("\r\n", at);
            at = end == std::string::npos ? base.size() : end + 2;
        }
        dat = base.substr(0, at) + raw + base.substr(at);
    }
    std::vector<std::string> lines = gw::split_value_lines(dat, 119);
    if (lines.size() >= 29) {
        const std::string& name = lines[28];
        if (name.empty() || name.size() > 12 ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                std::string::npos)
            return 0;  // only plain names of the node directory
        put(name, users);
    }
    put("PCBOARD.SYS", sys);
    put("PCBOARD.DAT", dat);
    Run r;
    r.door.drop_file_path = "PCBOARD.SYS";
    if (!read_and_write(r, gw::read_pcboard_sys, gw::write_pcboard_sys)) return 0;
    check(lines.size() >= 119);
    std::string after = get(lines[28]);
    check(after.size() == users.size());
    int64_t rec = r.door.kit.carry.pcboard.user_record_offset;
    check(rec + 400 <= static_cast<int64_t>(users.size()));
    check(after.substr(0, rec) == users.substr(0, rec));
    check(after.substr(rec + 400) == users.substr(rec + 400));
    return 0;
}
