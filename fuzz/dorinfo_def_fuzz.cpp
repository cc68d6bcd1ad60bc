// DORINFO1.DEF as any bytes: the reader ends normally or in the fatal report, and what it read is
// written back as whole CR LF lines.
#include "dropfile_fuzz_support.h"
#include "dropfiles/dorinfo_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gw::dropfuzz;
    fresh_dir();
    put("DORINFO1.DEF", std::string_view(reinterpret_cast<const char*>(data), size));
    Run r;
    r.door.drop_file_path = "DORINFO1.DEF";
    if (read_and_write(r, gw::read_dorinfo_def, gw::write_dorinfo_def)) check_lines(get("DORINFO1.DEF"), {12, 13});
    return 0;
}
