// USERINFO.DAT and the DOOR.SYS beside it as any bytes (the first byte picks where the
// input is cut in two): both readers end normally or in the fatal report, USERINFO.DAT
// is written back as 19 CR LF lines and DOOR.SYS is left as it was.
#include "dropfile_fuzz_support.h"
#include "dropfiles/userinfo_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    if (size == 0) return 0;
    fresh_dir();
    std::string_view rest = bytes_of(data + 1, size - 1);
    size_t cut = rest.empty() ? 0 : (static_cast<size_t>(data[0]) * rest.size()) / 255;
    std::string_view door_sys = rest.substr(0, cut), userinfo = rest.substr(cut);
    put("DOOR.SYS", door_sys);
    put("USERINFO.DAT", userinfo);
    Run r;
    r.door.drop_file_path = "USERINFO.DAT";
    if (read_and_write(r, gw::read_userinfo_pair, gw::write_userinfo_dat)) {
        check(r.door.drop_file_type == gw::kUserinfoDat);
        check_lines(get("USERINFO.DAT"), {19});
    }
    check(get("DOOR.SYS") == door_sys);
    return 0;
}
