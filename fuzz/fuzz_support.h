// What every drop-file fuzz target needs: a temporary node directory that the input's
// files are written to and read back from, a fresh door on a headless machine with a
// manual clock, and a check that stops the run where an invariant breaks.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/door.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "core/machine.h"
#include "platform/screen.h"
#include "serial/recording_line.h"

namespace gw::fuzz {

namespace fs = std::filesystem;

class NoWait final : public InputWaiter {
public:
    void wait_for_input(int64_t) override {}
    void wait_for_keys(int64_t) override {}
    void pause(int64_t) override {}
};

// Made once per process and removed at exit.
inline const fs::path& node_dir() {
    static const fs::path dir = [] {
        std::string t = (fs::temp_directory_path() / "gw-fuzz-XXXXXX").string();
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

inline std::string_view bytes_of(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

struct Run {
    ManualClock clock{DateTime{2026, 12, 21, 10, 30, 0, 0}};
    PcScreen screen;
    AnsiConsole console{screen};
    RecordingLine line;
    DosFiles files{node_dir().string(), [](const std::string&) { return std::nullopt; }};
    NoWait waiter;
    Machine machine{
        {.clock = clock, .screen = screen, .console = console, .line = line, .waiter = waiter},
        {.files = files}};
    Door door{machine};
};

}  // namespace gw::fuzz
