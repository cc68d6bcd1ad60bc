// CALLINFO.BBS as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/callinfo_bbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gw::dropfuzz::fuzz_line_file(data, size, "CALLINFO.BBS",
                                        gw::read_callinfo_bbs, gw::write_callinfo_bbs, {36});
}
