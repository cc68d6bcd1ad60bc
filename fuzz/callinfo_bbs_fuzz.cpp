// CALLINFO.BBS as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/callinfo_bbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    fresh_dir();
    put("CALLINFO.BBS", std::string_view(reinterpret_cast<const char*>(data), size));
    Run r;
    r.door.drop_file_path = "CALLINFO.BBS";
    if (read_and_write(r, gw::read_callinfo_bbs, gw::write_callinfo_bbs)) check_lines(get("CALLINFO.BBS"), {36});
    return 0;
}
