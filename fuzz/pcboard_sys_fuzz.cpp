// PCBOARD.SYS as any bytes: the reader never reads outside its record, and the writer
// changes only its own fields of the record and of the caller's user record. The user
// file holds every record number (three written, the rest a sparse tail of zeros).
#include "pcboard_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::pcbfuzz;
    fresh_dir();
    std::string sys(bytes_of(data, size));
    put_valid_node();
    put("PCBOARD.SYS", sys);
    const int64_t users_size = 65535LL * 400;
    fs::resize_file(node_dir() / "USERS", users_size);
    Run r;
    r.door.drop_file_path = "PCBOARD.SYS";
    if (!read_and_write(r, gw::read_pcboard_sys, gw::write_pcboard_sys)) return 0;
    check(sys.size() >= 128);
    std::string after = get("PCBOARD.SYS");
    check_unchanged(sys.substr(0, 128), after.substr(0, 128),
                    {{0, 9}, {11, 2}, {54, 2}, {63, 2}, {80, 4}, {109, 2}});
    check(after.substr(128) == sys.substr(128));
    // The records on either side of the caller's are as they were.
    check(static_cast<int64_t>(fs::file_size(node_dir() / "USERS")) == users_size);
    int64_t rec = r.door.kit.carry.pcboard.user_record_offset;
    const std::string file = valid_user_file();
    auto expected_at = [&](int64_t off) {
        return off < static_cast<int64_t>(file.size()) ? file.substr(off, 400) : std::string(400, '\0');
    };
    if (rec >= 400) check(r.files.read_at("USERS", rec - 400, 400) == expected_at(rec - 400));
    if (rec + 800 <= users_size) check(r.files.read_at("USERS", rec + 400, 400) == expected_at(rec + 400));
    return 0;
}
