// Drop-file tests: readers and writers run directly on a fresh door per case, on the
// harness's test machine (temporary door directory, manual clock, headless screen).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/machine.h"
#include "support/harness.h"

namespace gw::droptest {

namespace fs = std::filesystem;

// Lines joined with CR LF after every line, as DOS BBS software writes them.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The same lines with LF alone, as Linux BBS software writes them.
inline std::string lf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// base with the given 1-based lines replaced.
inline std::vector<std::string> with(std::vector<std::string> base,
                                     std::initializer_list<std::pair<size_t, std::string>> edits) {
    for (const auto& [line, text] : edits) {
        if (base.size() < line) base.resize(line);
        base[line - 1] = text;
    }
    return base;
}

inline std::vector<std::string> first_lines(std::vector<std::string> base, size_t n) {
    base.resize(n);
    return base;
}

// A fresh door on the harness's test machine, clock at 21 December 2026 10:30:00.
struct DropRun {
    test::TestMachine tm{DateTime{2026, 12, 21, 10, 30, 0, 0}};
    Door door{tm.machine};
    PcScreen& screen = tm.screen;
    ManualClock& clock = tm.clock;
    fs::path dir{tm.dir};

    // Writes a file below the door directory (relative host path, e.g. "node1/door.sys").
    void put(const std::string& rel, std::string_view bytes) {
        fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string get(const std::string& rel) const {
        std::ifstream in(dir / rel, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool has(const std::string& rel) const { return fs::exists(dir / rel); }
    // The error log the fatal report appends to.
    std::string error_log() const {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            for (auto& c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (n == "GATEWK.ERR") return get(e.path().filename().string());
        }
        return {};
    }
};

// The error-log line's start for a code and location ("Gatewick: ERROR #  53  in Line 30 ").
inline std::string log_prefix(int code, int location) {
    return "Gatewick: ERROR #  " + std::to_string(code) + "  in Line " + std::to_string(location) +
           "  ON ";
}

// The fields the status bar and the application use, as one comparable text.
inline std::string state_of(const Door& d) {
    std::ostringstream s;
    s << "type=" << d.drop_file_type << " name=" << d.user_name << "|first=" << d.user_first_name
      << "|level=" << d.security_level << " mins=" << d.minutes_remaining
      << " node=" << d.node_number << " port=" << d.com_port << " baud=" << d.baud_rate
      << "|locked=" << d.locked_baud << "|ansi=" << d.ansi_graphics
      << " remote_ansi=" << d.remote_ansi << " logon=" << d.logon_time << "/" << d.logon_minute
      << " times=" << d.times_on << " last=" << d.last_call_date << " up=" << d.total_uploads
      << " dn=" << d.total_downloads << " ec=" << d.error_corrected
      << " display=" << d.local_display_on;
    return s.str();
}

// What a run changed before the writer: time left and used, the sysop's level keys and
// toggles, and a carrier loss that made the run local.
struct RunEffects {
    int16_t time_left = 0;
    int16_t minutes_used = 0;
    int32_t level_delta = 0;
    int16_t time_adjust = 0;
    bool toggle_printer = false;
    bool toggle_page_bell = false;
    bool toggle_alarm = false;
    bool became_local = false;
};

// What start-up does after the reader, then the run's effects.
inline void finish_start_and_run(Door& d, const RunEffects& r) {
    d.local_mode = d.baud_rate == "LOCAL";
    d.time_adjust = r.time_adjust;
    d.time_left = r.time_left;
    d.minutes_used = r.minutes_used;
    d.security_level += r.level_delta;
    if (r.toggle_printer) d.printer_on = !d.printer_on;
    if (r.toggle_page_bell) d.page_bell_on = !d.page_bell_on;
    if (r.toggle_alarm) d.caller_alarm_on = !d.caller_alarm_on;
    if (r.became_local) d.local_mode = true;
}

// One round trip on a fresh run: the BBS's file at host (relative to the door
// directory) named dos in drop_file_path, the reader, the run's effects, the writer.
struct Trip {
    std::string state;
    std::string output;
};
inline Trip round_trip(void (*read)(Door&), void (*write)(Door&), const std::string& host,
                       const std::string& dos, const std::string& input, const RunEffects& run) {
    DropRun r;
    r.put(host, input);
    r.door.drop_file_path = dos;
    read(r.door);
    Trip t;
    t.state = state_of(r.door);
    finish_start_and_run(r.door, run);
    write(r.door);
    t.output = r.get(host);
    return t;
}

// Replaces the first occurrence of from in a state text.
inline std::string state_with(std::string s, const std::string& from, const std::string& to) {
    size_t p = s.find(from);
    if (p == std::string::npos) return "state_with: no " + from;
    return s.replace(p, from.size(), to);
}

// The fatal report's location and code for a reader on the given file (absent: no file).
inline std::string failure_of(void (*read)(Door&), const std::string& dos,
                              const std::string* input) {
    DropRun r;
    if (input) r.put(dos, *input);
    r.door.drop_file_path = dos;
    try {
        read(r.door);
    } catch (const ProgramEnd&) {
        std::string log = r.error_log();
        return log.substr(0, log.find(" ON "));
    }
    return "no failure";
}

inline std::string failure_text(int code, int location) {
    std::string p = log_prefix(code, location);
    return p.substr(0, p.find(" ON "));
}

}  // namespace gw::droptest
