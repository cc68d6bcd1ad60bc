// DORINFO1.DEF as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/dorinfo_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gw::dropfuzz::fuzz_line_file(data, size, "DORINFO1.DEF",
                                        gw::read_dorinfo_def, gw::write_dorinfo_def, {12, 13});
}
