// DOOR32.SYS as any bytes: the reader ends normally or in the fatal report; it has no
// writer, so the file stays as the BBS wrote it. A line handed over is always "fd:N".
#include "dropfile_fuzz_support.h"
#include "dropfiles/door32_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    fresh_dir();
    std::string_view bytes = bytes_of(data, size);
    put("DOOR32.SYS", bytes);
    Run r;
    r.door.drop_file_path = "DOOR32.SYS";
    if (read_and_write(r, gw::read_door32_sys, nullptr)) {
        const std::string& line = r.door.kit.drop_file_line;
        check(line.empty() || (line.rfind("fd:", 0) == 0 && line.size() > 3 &&
                               line.find_first_not_of("0123456789", 3) == std::string::npos));
        check(line.empty() || r.door.com_port == 1);
        check(r.door.com_port == 1 || r.door.baud_rate == "LOCAL");
    }
    check(get("DOOR32.SYS") == bytes);
    return 0;
}
