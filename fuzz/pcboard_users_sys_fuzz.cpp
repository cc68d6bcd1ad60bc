// USERS.SYS as any bytes, beside a whole PCBOARD.SYS: the version chooses the record
// length, nothing is read or written outside it.
#include "pcboard_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::pcbfuzz;
    fresh_dir();
    std::string us(bytes_of(data, size));
    put_valid_node();
    put("USERS.SYS", us);
    Run r;
    r.door.drop_file_path = "USERS.SYS";
    if (!read_and_write(r, gw::read_users_sys, gw::write_users_sys)) return 0;
    size_t len = r.door.kit.carry.pcboard.users_sys_version >= 1500 ? 285 : 258;
    check(us.size() >= len);
    std::string after = get("USERS.SYS");
    check_unchanged(us.substr(0, len), after.substr(0, len),
                    {{39, 1}, {134, 8}, {145, 2}, {149, 5}, {220, 4}, {259, 26}});
    check(after.substr(len) == us.substr(len));
    check(get("USERS").size() == 1200);
    return 0;
}
