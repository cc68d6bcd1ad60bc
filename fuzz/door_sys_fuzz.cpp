// DOOR.SYS as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/door_sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gw::dropfuzz::fuzz_line_file(data, size, "DOOR.SYS",
                                        gw::read_door_sys, gw::write_door_sys, {32, 33, 52});
}
