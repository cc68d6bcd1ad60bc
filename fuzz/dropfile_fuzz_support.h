// The line-oriented drop-file readers under any bytes: the file is written from the
// input into a temporary node directory, a fresh door on a headless machine with a
// manual clock runs the reader and, when it returns, a run's effects and the writer.
// The written file must consist of whole CR LF lines in the format's line count.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "door/door.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/screen.h"
#include "serial/recording_line.h"

namespace gw::dropfuzz {

namespace fs = std::filesystem;

class NoWait final : public InputWaiter {
public:
    void wait_for_input() override {}
};

inline const fs::path& node_dir() {
    static const fs::path dir = [] {
        std::string t = (fs::temp_directory_path() / "gw-dropfuzz-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(node_dir(), ec);
        });
        return fs::path(t);
    }();
    return dir;
}

// Empties the node directory, so nothing of an earlier input (nor a growing GATEWK.ERR)
// is found.
inline void fresh_dir() {
    for (const auto& e : fs::directory_iterator(node_dir())) fs::remove_all(e.path());
}

inline void put(const std::string& name, std::string_view bytes) {
    std::ofstream out(node_dir() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string get(const std::string& name) {
    std::ifstream in(node_dir() / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Run {
    ManualClock clock{DateTime{2026, 12, 21, 10, 30, 0, 0}};
    PcScreen screen;
    AnsiConsole console{screen};
    RecordingLine line;
    DosFiles files{node_dir().string(), [](const std::string&) { return std::nullopt; }};
    NoWait waiter;
    Machine machine{.clock = clock, .screen = screen, .console = console, .line = line,
                    .files = files, .waiter = waiter};
    Door door{machine};
};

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

}  // namespace gw::dropfuzz
