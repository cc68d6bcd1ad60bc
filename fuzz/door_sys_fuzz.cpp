// DOOR.SYS as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/door_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    fresh_dir();
    put("DOOR.SYS", std::string_view(reinterpret_cast<const char*>(data), size));
    Run r;
    r.door.drop_file_path = "DOOR.SYS";
    if (read_and_write(r, gw::read_door_sys, gw::write_door_sys)) check_lines(get("DOOR.SYS"), {32, 33, 52});
    return 0;
}
