// Drop-file tests: readers and writers run directly on a fresh door per case, on the
// harness's test machine (temporary door directory, manual clock, headless screen).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/door.h"
#include "core/machine.h"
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

// Writes bytes to dir/rel, making the directories on the way.
inline void put_file(const fs::path& dir, const std::string& rel, std::string_view bytes) {
    fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh door on the harness's test machine, clock at 21 December 2026 10:30:00.
struct DropRun {
    test::TestMachine tm{DateTime{2026, 12, 21, 10, 30, 0, 0}};
    Door door{tm.machine};
    PcScreen& screen = tm.screen;
    ManualClock& clock = tm.clock;
    DosFiles& files = tm.files;
    std::map<std::string, std::string>& env = tm.env;
    fs::path dir{tm.dir};

    // Writes a file below the door directory (relative host path, e.g. "node1/door.sys").
    void put(const std::string& rel, std::string_view bytes) { put_file(dir, rel, bytes); }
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

// One round trip: the BBS's file, the state the reader makes of it, the run, the file
// the writer leaves. extra is what the format's extra_of shows after reading; host and
// path, when given, place the file elsewhere than the format's usual place.
struct RoundTripCase {
    const char* name;
    std::string input;
    std::string state;
    RunEffects run{};
    std::string output{};
    std::string extra{};
    std::string host{};
    std::string path{};
};
inline void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Names each instance of a case table after its row's name.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

// A format under the round trip: host is where the BBS wrote the file (relative to the
// door directory), path what drop_file_path names. Without a writer the trip ends after
// reading.
struct RoundTripFormat {
    void (*read)(Door&);
    void (*write)(Door&);
    std::string host;
    std::string path;
    std::string (*extra_of)(const Door&) = nullptr;
};

// On r (which may hold other files or configuration already): the file, the reader, the
// state, the run's effects, the writer, the file compared byte for byte.
inline void check_round_trip(DropRun& r, const RoundTripFormat& f, const RoundTripCase& c) {
    const std::string& host = c.host.empty() ? f.host : c.host;
    r.put(host, c.input);
    r.door.drop_file_path = c.host.empty() ? f.path : c.path;
    f.read(r.door);
    EXPECT_EQ(state_of(r.door), c.state);
    if (f.extra_of) {
        EXPECT_EQ(f.extra_of(r.door), c.extra);
    }
    if (!f.write) return;
    finish_start_and_run(r.door, c.run);
    f.write(r.door);
    EXPECT_EQ(r.get(host), c.output);
}

inline void check_round_trip(const RoundTripFormat& f, const RoundTripCase& c) {
    DropRun r;
    check_round_trip(r, f, c);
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

// ---- layout tables: one row a field ----------------------------------------------------

// Where a row's value lands: a door-state field, a value kept elsewhere (read by a
// function), or nothing (a line kept as read, or one only written).
using FieldOf = std::variant<std::monostate, Text DoorState::*, int16_t DoorState::*,
                             int32_t DoorState::*, bool DoorState::*, std::string (*)(const Door&)>;

// The field's value as a row spells it: texts as they are, numbers in decimal, flags as
// true/false.
inline std::string value_text(const Door& d, const FieldOf& of) {
    return std::visit(
        [&](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, std::monostate>) return {};
            else if constexpr (std::is_same_v<M, std::string (*)(const Door&)>) return m(d);
            else if constexpr (std::is_same_v<M, bool DoorState::*>) return d.*m ? "true" : "false";
            else if constexpr (std::is_same_v<M, Text DoorState::*>) return d.*m;
            else return std::to_string(d.*m);
        },
        of);
}

// One field of a line format: line (1-based; 0 for a value the reader sets that the file
// does not carry), the field, the line as the BBS wrote it, the field after reading, the
// line after the run. base is what the line holds while another row is under test (the
// sample when not given): flags are "no" there, so that a field read from the wrong line
// shows.
struct LineRow {
    size_t line;
    const char* field;
    FieldOf of;
    std::string sample;
    std::string read;
    std::string written = {};
    std::optional<std::string> base = std::nullopt;
};

// Names a row's test: line_07_printer_on (prefix "line_"), derived_times_on for line 0.
struct RowName {
    const char* prefix = "line_";
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        const auto& row = info.param;
        if (row.line == 0) return std::string("derived_") + row.field;
        std::string n = std::to_string(row.line);
        return prefix + std::string(n.size() < 2 ? "0" : "") + n + "_" + row.field;
    }
};
inline void PrintTo(const LineRow& r, std::ostream* os) { *os << "line " << r.line << " " << r.field; }

// The file's lines with row's sample in its place and every other line at its base (the
// rows of one line must agree on it).
inline std::vector<std::string> lines_for(const std::vector<LineRow>& rows, const LineRow& row) {
    std::vector<std::optional<std::string>> base;
    for (const LineRow& r : rows) {
        if (r.line == 0) continue;
        if (base.size() < r.line) base.resize(r.line);
        const std::string& b = r.base.value_or(r.sample);
        if (base[r.line - 1] && *base[r.line - 1] != b) ADD_FAILURE() << "line " << r.line << ": two bases";
        base[r.line - 1] = b;
    }
    std::vector<std::string> lines;
    for (const auto& b : base) lines.push_back(b.value_or(""));
    if (row.line > 0) lines[row.line - 1] = row.sample;
    return lines;
}

// A line format's table: where the file is, how its lines are joined, what the run does
// before the writer.
struct LineLayout {
    RoundTripFormat format;
    RunEffects run;
    std::string (*join)(const std::vector<std::string>&) = crlf;
};

// On r: the file with row's sample, the reader, the field; the run, the writer, the line.
inline void check_line_row(DropRun& r, const LineLayout& layout, const std::vector<LineRow>& rows,
                           const LineRow& row) {
    const RoundTripFormat& f = layout.format;
    r.put(f.host, layout.join(lines_for(rows, row)));
    r.door.drop_file_path = f.path;
    f.read(r.door);
    if (!std::holds_alternative<std::monostate>(row.of)) {
        EXPECT_EQ(value_text(r.door, row.of), row.read) << "line " << row.line << " read";
    }
    if (!f.write || row.line == 0) return;
    finish_start_and_run(r.door, layout.run);
    f.write(r.door);
    std::string out = r.get(f.host);
    std::vector<std::string> written;
    for (size_t p = 0, e; (e = out.find("\r\n", p)) != std::string::npos; p = e + 2)
        written.push_back(out.substr(p, e - p));
    ASSERT_GE(written.size(), row.line) << out;
    EXPECT_EQ(written[row.line - 1], row.written) << "line " << row.line << " written";
}

inline void check_line_row(const LineLayout& layout, const std::vector<LineRow>& rows,
                           const LineRow& row) {
    DropRun r;
    check_line_row(r, layout, rows, row);
}

}  // namespace gw::droptest
