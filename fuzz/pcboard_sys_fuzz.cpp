// PCBOARD.SYS as any bytes: the reader never reads outside its record, and the writer
// changes only its own fields of the record and of the caller's user record.
#include "pcboard_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::fuzz;
    fresh_dir();
    std::string sys(reinterpret_cast<const char*>(data), size);
    put("PCBOARD.SYS", sys);
    put("PCBOARD.DAT", valid_pcboard_dat());
    std::string users = valid_user_file();
    put("USERS", users);
    Run r;
    r.door.drop_file_path = "PCBOARD.SYS";
    if (!read_and_write(r, gw::read_pcboard_sys, gw::write_pcboard_sys)) return 0;
    check(sys.size() >= 128);
    std::string after = get("PCBOARD.SYS");
    check_unchanged(sys.substr(0, 128), after.substr(0, 128),
                    {{0, 9}, {11, 2}, {54, 2}, {63, 2}, {80, 4}, {109, 2}});
    check(after.substr(128) == sys.substr(128));
    std::string users_after = get("USERS");
    check(users_after.size() == users.size());
    int64_t rec = r.door.carry.pcboard.user_record_offset;
    check(users_after.substr(0, rec) == users.substr(0, rec));
    check(users_after.substr(rec + 400) == users.substr(rec + 400));
    return 0;
}
