// SFDOORS.DAT as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/sfdoors_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gw::dropfuzz::fuzz_line_file(data, size, "SFDOORS.DAT",
                                        gw::read_sfdoors_dat, gw::write_sfdoors_dat, {32, 33});
}
