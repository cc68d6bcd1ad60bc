// PCBOARD.DAT and the user file as any bytes: the first two input bytes are the caller's
// record number, the next two the length of PCBOARD.DAT, the rest is the user file. The
// user file's name (line 29) is kept inside the node directory.
#include "pcboard_fuzz_support.h"

#include <vector>

#include "platform/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::fuzz;
    fresh_dir();
    if (size < 4) return 0;
    std::string sys = valid_pcboard_sys();
    sys[23] = static_cast<char>(data[0]);
    sys[24] = static_cast<char>(data[1]);
    size_t dat_len = std::min<size_t>(static_cast<size_t>(data[2] | (data[3] << 8)), size - 4);
    std::string dat(reinterpret_cast<const char*>(data) + 4, dat_len);
    std::string users(reinterpret_cast<const char*>(data) + 4 + dat_len, size - 4 - dat_len);
    std::vector<std::string> lines = gw::split_value_lines(dat, 119);
    if (lines.size() >= 29) {
        const std::string& name = lines[28];
        if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                std::string::npos ||
            name.empty() || name == "PCBOARD" || name.size() > 12)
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
    int64_t rec = r.door.carry.pcboard.user_record_offset;
    check(rec + 400 <= static_cast<int64_t>(users.size()));
    check(after.substr(0, rec) == users.substr(0, rec));
    check(after.substr(rec + 400) == users.substr(rec + 400));
    return 0;
}
