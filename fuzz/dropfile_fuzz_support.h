// The line-oriented drop-file readers under any bytes: the file is written from the
// input into a temporary node directory, a fresh door on a headless machine with a
// manual clock runs the reader and, when it returns, a run's effects and the writer.
// The written file must consist of whole CR LF lines in the format's line count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace gw::dropfuzz {

using namespace gw::fuzz;

// Runs the reader; when it returns, start-up's local rule, a run's effects and the
// writer (when there is one). False when the run ended inside: the fatal report is the
// only way out, and it throws ProgramEnd. A DoorError must never escape a reader.
inline bool read_and_write(Run& r, void (*reader)(Door&), void (*writer)(Door&)) {
    try {
        reader(r.door);
    } catch (const ProgramEnd&) {
        return false;
    } catch (const DoorError&) {
        check(false);
    }
    Door& d = r.door;
    d.local_mode = d.baud_rate == "LOCAL";
    d.time_left = 42;
    d.minutes_used = 17;
    d.time_adjust = -5;
    d.security_level += 1;
    d.printer_on = !d.printer_on;
    if (!writer) return true;
    try {
        writer(d);
    } catch (const ProgramEnd&) {
        check(false);  // what was read can always be written back
    } catch (const DoorError&) {
        check(false);
    }
    return true;
}

// The written file: only whole CR LF lines, as many as the format allows.
inline void check_lines(const std::string& written, std::initializer_list<size_t> counts) {
    size_t crs = static_cast<size_t>(std::count(written.begin(), written.end(), '\r'));
    check(std::find(counts.begin(), counts.end(), crs) != counts.end());
    check(written.size() >= 2 && written.substr(written.size() - 2) == "\r\n");
    for (size_t p = written.find('\r'); p != std::string::npos; p = written.find('\r', p + 1))
        check(p + 1 < written.size() && written[p + 1] == '\n');
}

// The usual target: the input is the whole file name; what the reader accepted is written
// back as whole CR LF lines, as many as one of counts.
inline int fuzz_line_file(const uint8_t* data, size_t size, const std::string& name,
                          void (*reader)(Door&), void (*writer)(Door&),
                          std::initializer_list<size_t> counts) {
    fresh_dir();
    put(name, bytes_of(data, size));
    Run r;
    r.door.drop_file_path = name;
    if (read_and_write(r, reader, writer)) check_lines(get(name), counts);
    return 0;
}

}  // namespace gw::dropfuzz
