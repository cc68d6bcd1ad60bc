// SFDOORS.DAT as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/sfdoors_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    fresh_dir();
    put("SFDOORS.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
    Run r;
    r.door.drop_file_path = "SFDOORS.DAT";
    if (read_and_write(r, gw::read_sfdoors_dat, gw::write_sfdoors_dat)) check_lines(get("SFDOORS.DAT"), {32, 33});
    return 0;
}
