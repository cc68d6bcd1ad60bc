// GTUSER.BBS as any bytes: the reader ends normally or in the fatal report; it has no
// writer, so the file stays as the BBS wrote it.
#include "dropfile_fuzz_support.h"
#include "dropfiles/gtuser_bbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    fresh_dir();
    std::string_view bytes = bytes_of(data, size);
    put("GTUSER.BBS", bytes);
    Run r;
    r.door.drop_file_path = "GTUSER.BBS";
    if (read_and_write(r, gw::read_gtuser_bbs, nullptr)) {
        check(!bytes.empty());
        check(r.door.user_name.size() < bytes.size() + 2);
    }
    check(get("GTUSER.BBS") == bytes);
    return 0;
}
