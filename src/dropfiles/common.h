// What the line-oriented drop-file readers and writers share: the existence check, the
// reading and writing of lines, the conversions between texts and door-state values,
// and a small line-table engine for the regular lines of a format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/door.h"

namespace gw {

// Locations logged by the fatal report. The existence-check steps are fixed; the others
// are this kit's own numbers, one per failing step.
enum DropStep : int16_t {
    kStepCallinfoCheck = 20,
    kStepCallinfoRead = 21,
    kStepCallinfoWrite = 22,
    kStepDoorSysCheck = 30,
    kStepDoorSysRead = 31,
    kStepDoorSysWrite = 32,
    kStepDorinfoCheck = 40,
    kStepDorinfoRead = 41,
    kStepDorinfoWrite = 42,
    kStepGtuserCheck = 45,
    kStepGtuserRead = 46,
    kStepTribbsRead = 71,
    kStepTribbsWrite = 72,
    kStepTribbsCheck = 73,
    kStepUserinfoCheck = 75,
    kStepUserinfoRead = 77,
    kStepUserinfoWrite = 78,
    kStepDoor32Check = 80,
    kStepDoor32Read = 81,
    kStepSfdoorsCheck = 120,
    kStepSfdoorsRead = 121,
    kStepSfdoorsWrite = 122,
};

// Error codes the conversions raise.
inline constexpr int16_t kErrIllegalFunctionCall = 5;
inline constexpr int16_t kErrOverflow = 6;
inline constexpr int16_t kErrInputPastEnd = 62;

// The platform's limit for one drop file (a BBS writes a few hundred bytes). A larger
// file is refused whole: read cut, it would be written back with fields lost.
inline constexpr int64_t kMaxDropFileBytes = 1 << 20;

// Returns when a file matches path; otherwise shows "Error reading System File!!" and
// ends in the fatal report with 53 and step.
void check_drop_file(Door& door, std::string_view path, int16_t step);
// The host path a DOS path stands for, for the sysop's plain reports (the path as given
// when no file can have that name).
std::string host_path_for_report(const Door& door, std::string_view dos_path);

// The file's bytes, shared read, a leading byte-order mark skipped; a file over
// kMaxDropFileBytes, or one that is not a regular file, raises 75.
std::string read_drop_bytes(Door& door, std::string_view path);
// The first count lines, untrimmed; lines the file does not have are empty. The lines
// the file has are also kept in door.kit.carry.lines for the writer.
std::vector<std::string> read_drop_lines(Door& door, std::string_view path, size_t count);
// Replaces the file whole with every line followed by CR LF (a temporary file renamed
// over it, so a failed write leaves the BBS its old file).
void write_drop_lines(Door& door, std::string_view path, const std::vector<std::string>& lines);

// Runs fn; a DoorError inside ends in the fatal report with its code at location. The
// sysop's line says the drop file could not be read (run_drop_step, the readers) or
// written (run_drop_write, the writers).
void run_drop_step(Door& door, int16_t location, const std::function<void()>& fn);
void run_drop_write(Door& door, int16_t location, const std::function<void()>& fn);

// Line (1-based) of the drop file just read does not fit its format: the error, with code,
// says so for the sysop: "line 9: expected the minutes left, a number from ... to ...,
// found \"9x9\"" (what: what the line holds, or null; expected: the form it should have).
// The text found is the line as the file has it, cut short, control bytes shown as \xHH.
DoorError line_error(const Door& door, int16_t code, size_t line, const char* what,
                     std::string_view expected);
// Runs convert on line's text; a conversion that fails (a number its field cannot hold,
// a port that cannot be cut) fails again as the line_error of that line, same code.
template <class F>
auto on_line(const Door& door, size_t line, const char* what, F&& convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const DoorError& e) {
        throw line_error(door, e.code, line, what, e.reason.empty() ? e.what() : e.reason);
    }
}

// The decimal number at the start of text after leading blanks (sign, digits, optional
// fraction); 0 when there is none.
double number_value(std::string_view text);
// number_value taken to the nearest integer, halves to the even neighbour; a value that
// does not fit raises 6 (Overflow), saying which numbers the field holds.
int16_t number16(std::string_view text);
int32_t number32(std::string_view text);
// A computed value into a 16-bit field: the same rounding and overflow rule.
int16_t to_int16(double value);
int32_t to_int32(double value);
// A time (minutes, seconds) into its field: the same rounding, and beyond the field the
// most (or least) it holds. A BBS that writes seconds where minutes belong then gives
// the caller the most time the door can count, not a wrapped or failed run.
int16_t clamp16(double value);
int32_t clamp32(double value);
int16_t time16(std::string_view text);
int32_t time32(std::string_view text);
// Decimal digits with a leading "-" for negative values.
std::string number_text(int64_t value);
// The same with a blank in front of a non-negative number (the sign position).
std::string signed_number_text(int64_t value);

// The port number after the first three characters (COM2: gives 2). A text of fewer than
// three characters cannot be cut: 5 (Illegal Function Call); a number the field cannot
// hold: 6. Either says what form a port has.
int16_t port_number(std::string_view port_text);
// The port with the range test: 1 to 15 is the port; anything else gives com_port 0,
// local_mode true and baud_rate "LOCAL".
void apply_port_text(Door& door, std::string_view port_text);

// True when the sysop named a line for a caller the drop file gives no port (DOOR32.SYS
// comm type 0, port 0 elsewhere): --line, else GATEWICK_COM1. Such a caller is on port
// 1's line; without one named there is no line to open.
bool portless_line_named(const Door& door);

// Number in the first two characters times 60 plus the number in the last two.
int16_t hhmm_minute(std::string_view text);
// logon_time := the clock's HH:MM, logon_minute its minute of the day.
void set_logon_from_clock(Door& door);
// Today as MM-DD-YY.
std::string today_mm_dd_yy(const Door& door);

// BASIC-style substring: from 1-based position pos, at most len bytes, nothing past the
// end.
std::string mid_text(std::string_view text, size_t pos, size_t len = std::string_view::npos);
std::string left_text(std::string_view text, size_t len);
std::string right_text(std::string_view text, size_t len);

// The regular lines of a format, as data.
enum class LineKind : uint8_t {
    kKept,        // no door-state meaning; written back as read
    kText,        // a text field; stored as read, written back as read
    kNumber16,    // number into a 16-bit field, written from out16 (or the same field)
    kNumber32,    // number into a 32-bit field
    kTime16,      // a time into a 16-bit field (clamped), written like kNumber16
    kKeptNumber,  // no field; read as a number (16-bit) and written back as a number
    kKeptNumber32,
    kFlag,        // true when the line equals yes (any_case: in any letter case)
    kSpecial,     // converted by the format's own code
};

struct LineRule {
    LineKind kind = LineKind::kKept;
    const char* what = nullptr;  // what a number line holds, for a line that does not fit
    Text DoorState::* text = nullptr;
    int16_t DoorState::* n16 = nullptr;
    int32_t DoorState::* n32 = nullptr;
    bool DoorState::* flag = nullptr;
    int16_t DoorState::* out16 = nullptr;  // the field written back, when not n16
    const char* yes = "Y";
    const char* no = "N";
    bool any_case = false;
};

// Table row helpers.
constexpr LineRule kept_line() { return {}; }
constexpr LineRule special_line() { return {.kind = LineKind::kSpecial}; }
constexpr LineRule text_line(Text DoorState::* f) { return {.kind = LineKind::kText, .text = f}; }
constexpr LineRule number_line(int16_t DoorState::* f, const char* what) {
    return {.kind = LineKind::kNumber16, .what = what, .n16 = f};
}
constexpr LineRule number_line(int32_t DoorState::* f, const char* what) {
    return {.kind = LineKind::kNumber32, .what = what, .n32 = f};
}
constexpr LineRule time_line(int16_t DoorState::* f, int16_t DoorState::* out = nullptr) {
    return {.kind = LineKind::kTime16, .n16 = f, .out16 = out};
}
constexpr LineRule kept_number_line() { return {.kind = LineKind::kKeptNumber}; }
constexpr LineRule kept_number32_line(const char* what = nullptr) {
    return {.kind = LineKind::kKeptNumber32, .what = what};
}
constexpr LineRule flag_line(bool DoorState::* f, const char* yes = "Y", const char* no = "N",
                             bool any_case = false) {
    return {.kind = LineKind::kFlag, .flag = f, .yes = yes, .no = no, .any_case = any_case};
}

// Applies the regular rows first to end - 1 (0-based) to the door state. lines[i] belongs
// to rules[i] and is already trimmed where the format trims; kSpecial rows are left to
// the caller. A line that does not fit fails as its line_error.
void read_by_rules(Door& door, const LineRule* rules, size_t end,
                   const std::vector<std::string>& lines, size_t first = 0);
// One written line for a regular row; as_read is the line as the reader stored it.
std::string write_by_rule(const Door& door, const LineRule& rule, const std::string& as_read);

// The carried lines (door.kit.carry.lines), trimmed, padded to count.
std::vector<std::string> carried_lines(const Door& door, size_t count, bool trimmed = true);

}  // namespace gw
