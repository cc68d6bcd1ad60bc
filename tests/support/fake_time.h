// The built door's clocks under libfaketime (Debian's faketime package), preloaded into
// the door alone: a wall clock the test steps while the door runs, or clocks that run a
// number of times faster than real time (the door's sleeps and polls shorten to match),
// so an end-to-end run can wait out a minute of the door's time in seconds.
#pragma once

#include <glob.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/door_process.h"

namespace gw::test {

// The preload library, or "" when the package is not installed.
inline std::string faketime_library() {
    std::string found;
    glob_t g{};
    if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        found = g.gl_pathv[0];
    globfree(&g);
    return found;
}

// The variables every faked door gets: the library, file times left alone, and a
// sanitizer build's runtime allowed to come after the library.
inline std::map<std::string, std::string> faketime_base_env() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", faketime_library()},
            {"NO_FAKE_STAT", "1"},
            {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                 "verify_asan_link_order=0"}};
}

// Clocks `speed` times as fast as real time, the monotonic one too, starting at `start`
// ("YYYY-MM-DD hh:mm:ss" local time) or at the real time when start is empty.
inline std::map<std::string, std::string> faster_clock_env(int speed, const std::string& start = {}) {
    auto env = faketime_base_env();
    env["FAKETIME"] = (start.empty() ? "+0" : "@" + start) + " x" + std::to_string(speed);
    return env;
}

// A wall clock the test steps during the run: the offset from real time is read from a
// file at every reading; the monotonic clock is left real.
class SteppedWallClock {
public:
    explicit SteppedWallClock(const fs::path& dir) : file_(dir / "faketime.offset") { set_offset(0); }

    std::map<std::string, std::string> env() const {
        auto env = faketime_base_env();
        env["FAKETIME_TIMESTAMP_FILE"] = file_.string();
        env["FAKETIME_NO_CACHE"] = "1";
        env["DONT_FAKE_MONOTONIC"] = "1";
        return env;
    }
    // The wall clock reads real time + seconds from now on.
    void set_offset(long seconds) {
        offset_ = seconds;
        // Written whole and renamed in, so a reading never sees half a line.
        const fs::path part = file_.string() + ".part";
        spit(part, (seconds < 0 ? "" : "+") + std::to_string(seconds) + "\n");
        fs::rename(part, file_);
    }
    void step(long seconds) { set_offset(offset_ + seconds); }
    long offset() const { return offset_; }

private:
    fs::path file_;
    long offset_ = 0;
};

}  // namespace gw::test
