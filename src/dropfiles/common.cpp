/*
 * Turns drop-file text into door-state values and back, and sends a failed conversion, read or
 * write to one fatal report. A reader calls check_drop_file, then works inside run_drop_step,
 * where read_drop_lines fills door.kit.carry.lines. That carry is shared state: line_error quotes
 * from it and carried_lines rebuilds the writer's lines from it, so it has to be filled first. The
 * conversions throw DoorError with the expected form as its text, on_line rewrites that as a
 * line_error, and run_drop_action catches it.
 */
#include "dropfiles/common.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "output/fatal_error.h"
#include "platform/escaped_text.h"
#include "platform/text_lines.h"
#include "system/services.h"

namespace gw {

namespace {
constexpr const char* kCannotRead = "cannot read the drop file";
constexpr const char* kCannotWrite = "cannot write the drop file";
constexpr const char* kNumber16 = "a number from -32768 to 32767";
constexpr const char* kNumber32 = "a number from -2147483648 to 2147483647";
constexpr const char* kPortForm = "such as COM1";
constexpr size_t kShownBytes = 40;  // of a line quoted in a failure
}  // namespace

// Used while a failure is being reported, so a DoorError from the lookup is swallowed here rather
// than taking the place of that failure.
std::string host_path_for_report(const Door& door, std::string_view dos_path) {
    try {
        return door.machine.files.host_path(dos_path);
    } catch (const DoorError&) {
        return std::string(dos_path);  // a name no file can have
    }
}

namespace {

// Why the existence check found nothing, in the system's words.
std::string why_missing(const std::string& host) {
    struct stat st {};
    // stat can still succeed on a path the existence check refused: a directory is then reported
    // as one, and anything else as not found.
    if (::stat(host.c_str(), &st) != 0) return std::strerror(errno);
    return std::strerror(S_ISDIR(st.st_mode) ? EISDIR : ENOENT);
}

}  // namespace

void check_drop_file(Door& door, std::string_view path, int16_t step) {
    if (door.machine.files.exists(path)) return;
    const std::string host = host_path_for_report(door, path);
    // Taken before the screen work and the wait, so the reason describes the path close to the
    // moment the check failed.
    const std::string reason = why_missing(host);
    PcScreen& screen = door.machine.screen;
    screen.clear_all(0x07);
    screen.bell();
    screen.set_colour(12, 0);
    screen.place_cursor(19, 20);
    screen.write_text("Error reading System File!!");
    door.machine.present();
    wait_seconds_or_key(door.machine, 3);
    report_fatal_error(door, 53, step, {.what = kCannotRead, .path = host, .reason = reason});
}

std::string read_drop_bytes(Door& door, std::string_view path) {
    return door.machine.files.read_text(path, kMaxDropFileBytes);
}

std::vector<std::string> read_drop_lines(Door& door, std::string_view path, size_t count) {
    std::vector<std::string> lines = split_value_lines(read_drop_bytes(door, path), count);
    // Copied before the resize, so the carry holds just the lines the file has. With 9 lines read
    // and count 11, the caller gets 11 and the carry 9, which lets line_error tell a missing line
    // from an empty one.
    door.kit.carry.lines = lines;
    lines.resize(count);
    return lines;
}

void write_drop_lines(Door& door, std::string_view path, const std::vector<std::string>& lines) {
    std::string out;
    size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 2;
    out.reserve(size);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    door.machine.files.write_file(path, out);
}

namespace {

// Only a DoorError becomes the report; an exception of another type passes through to the caller.
void run_drop_action(Door& door, int16_t location, const std::function<void()>& fn,
                     const char* what) {
    try {
        fn();
    } catch (const DoorError& e) {
        // A bad value names no file of its own: it is the drop file's.
        report_fatal_error(door, e.code, location,
                           {.what = what,
                            .path = e.path.empty() ? host_path_for_report(door, door.drop_file_path)
                                                   : e.path});
    }
}

}  // namespace

void run_drop_step(Door& door, int16_t location, const std::function<void()>& fn) {
    run_drop_action(door, location, fn, kCannotRead);
}

void run_drop_write(Door& door, int16_t location, const std::function<void()>& fn) {
    run_drop_action(door, location, fn, kCannotWrite);
}

namespace {

// A line of the drop file for the sysop's plain line: quoted, cut, and with no byte that a
// terminal or a log would take for a control (the file is the BBS's, not ours).
std::string quoted_line(std::string_view text) {
    // Cut before escaping, so the limit counts bytes of the file and no \xHH is split. A line of
    // 41 bytes shows 40 of them and then the dots.
    std::string out = "\"" + escaped_text(text.substr(0, kShownBytes), Escaped::kPrintableAscii);
    if (text.size() > kShownBytes) out += "...";
    return out + "\"";
}

}  // namespace

DoorError line_error(const Door& door, int16_t code, size_t line, const char* what,
                     std::string_view expected) {
    const std::vector<std::string>& lines = door.kit.carry.lines;
    std::string text = "line " + std::to_string(line) + ": expected ";
    if (what) text += std::string(what) + ", ";
    text += std::string(expected) + ", found ";
    text += line >= 1 && line <= lines.size() ? quoted_line(lines[line - 1])
                                              : std::string("the end of the file");
    return DoorError(code, text, {}, text);
}

// Copies the accepted characters into num and leaves the conversion to strtod. "  -007.5x" gives
// num "-7.5"; parsing stops at the first character that does not fit, so "1e5" is 1. Only blanks
// are skipped in front, not tabs.
double number_value(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string num;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) num += text[i++];
    size_t int_digits = 0, frac_digits = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Leading zeros carry no value; past 40 digits every field overflows anyway.
        if (!(int_digits == 0 && text[i] == '0') && int_digits < 40) {
            num += text[i];
            ++int_digits;
        } else if (int_digits >= 40) {
            // The 41st significant digit ends the parse with an infinity of the right sign:
            // to_int16 and to_int32 then raise the overflow, while clamp16 and clamp32 settle on
            // their limit.
            return num[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        }
        any = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        num += '.';
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Fraction digits past the 40th are read over but not kept.
            if (frac_digits < 40) num += text[i];
            ++frac_digits;
            any = true;
            ++i;
        }
    }
    if (!any) return 0.0;
    // Puts back the zero that was skipped or never written, behind a sign if there is one: "-.5"
    // becomes "-0.5", and "000", which left num empty, becomes "0".
    if (int_digits == 0) num.insert(num[0] == '-' || num[0] == '+' ? 1 : 0, "0");
    return std::strtod(num.c_str(), nullptr);
}

int16_t to_int16(double value) {
    double v = std::nearbyint(value);  // default rounding: halves to even
    // The range is tested after rounding, so 32767.4 fits and 32767.5, rounded to 32768, does not.
    // Written as a negated test it also refuses NaN, for which both comparisons are false; the
    // cast below needs a value in range.
    if (!(v >= -32768.0 && v <= 32767.0)) throw DoorError(kErrOverflow, kNumber16);
    return static_cast<int16_t>(v);
}

int32_t to_int32(double value) {
    double v = std::nearbyint(value);
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw DoorError(kErrOverflow, kNumber32);
    return static_cast<int32_t>(v);
}

int16_t number16(std::string_view text) { return to_int16(number_value(text)); }
int32_t number32(std::string_view text) { return to_int32(number_value(text)); }

int16_t clamp16(double value) {
    // The clamp comes before the cast, which would be undefined for a value out of range: 70000
    // and infinity both give 32767.
    return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

int32_t clamp32(double value) {
    return static_cast<int32_t>(std::clamp(std::nearbyint(value), -2147483648.0, 2147483647.0));
}

int16_t time16(std::string_view text) { return clamp16(number_value(text)); }
int32_t time32(std::string_view text) { return clamp32(number_value(text)); }

std::string number_text(int64_t value) { return std::to_string(value); }

std::string signed_number_text(int64_t value) {
    return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

int16_t port_number(std::string_view port_text) {
    // Guards the substr below, which throws its own exception when the start lies past the end.
    // Exactly three characters pass: "COM" leaves an empty text, which reads as port 0.
    if (port_text.size() < 3) throw DoorError(kErrIllegalFunctionCall, kPortForm);
    try {
        return number16(port_text.substr(3));
    } catch (const DoorError& e) {
        // Keeps the code but replaces the number range with the port's form, which on_line then
        // shows as what was expected.
        throw DoorError(e.code, kPortForm);
    }
}

void apply_port_text(Door& door, std::string_view port_text) {
    int16_t port = port_number(port_text);
    // Port 0 and port 16 both take the local branch. The other branch sets com_port alone and
    // leaves local_mode and baud_rate as they were.
    if (port >= 1 && port <= 15) {
        door.com_port = port;
    } else {
        door.com_port = 0;
        door.local_mode = true;
        door.baud_rate = "LOCAL";
    }
}

bool portless_line_named(const Door& door) {
    return !door.machine.line.named_line(1, door.machine.env).empty();
}

std::string mid_text(std::string_view text, size_t pos, size_t len) {
    // Position 0 would wrap in pos - 1, and a position past the end would make substr throw; both
    // give an empty text instead.
    if (pos < 1 || pos > text.size()) return {};
    return std::string(text.substr(pos - 1, len));
}

std::string left_text(std::string_view text, size_t len) {
    return std::string(text.substr(0, len));
}

std::string right_text(std::string_view text, size_t len) {
    // The length is compared first because size() - len would wrap for a text shorter than len.
    return len >= text.size() ? std::string(text) : std::string(text.substr(text.size() - len));
}

int16_t hhmm_minute(std::string_view text) {
    // "13:45" gives 13 * 60 + 45 = 825. "9:05" works too: its first two characters, "9:", read as
    // 9, so the result is 545. Two characters a side cannot overflow the 16 bits.
    return to_int16(number_value(left_text(text, 2)) * 60 + number_value(right_text(text, 2)));
}

void set_logon_from_clock(Door& door) {
    // logon_time has to be set first, since the minute is computed from it.
    door.logon_time = left_text(door.machine.clock.now().clock_text(), 5);
    door.logon_minute = hhmm_minute(door.logon_time);
}

std::string today_mm_dd_yy(const Door& door) {
    std::string date = door.machine.clock.now().date_text();  // MM-DD-YYYY
    // The first six characters are MM-DD- with the second dash, so adding the last two leaves out
    // the century.
    return left_text(date, 6) + right_text(date, 2);
}

namespace {

bool same_text(std::string_view a, std::string_view b, bool any_case) {
    return any_case ? upper_ascii(a) == upper_ascii(b) : a == b;
}

// Each converting kind goes through one member pointer of the row, so a row must carry the pointer
// its kind uses; a null one is undefined behaviour. The table row helpers in common.h pair them.
void read_by_rule(Door& door, const LineRule& r, const std::string& line) {
    switch (r.kind) {
        case LineKind::kKept:
        case LineKind::kSpecial:
            break;
        case LineKind::kText:
            door.*r.text = line;
            break;
        case LineKind::kNumber16:
            door.*r.n16 = number16(line);
            break;
        case LineKind::kNumber32:
            door.*r.n32 = number32(line);
            break;
        case LineKind::kTime16:
            door.*r.n16 = time16(line);
            break;
        case LineKind::kKeptNumber:
            (void)number16(line);  // an overflow fails here, as the field would
            break;
        case LineKind::kKeptNumber32:
            (void)number32(line);
            break;
        case LineKind::kFlag:
            // Any text other than yes, an empty line included, stores false, and write_by_rule
            // later writes that as no.
            door.*r.flag = same_text(line, r.yes, r.any_case);
            break;
    }
}

}  // namespace

void read_by_rules(Door& door, const LineRule* rules, size_t end,
                   const std::vector<std::string>& lines, size_t first) {
    // rules must have at least end rows, while a short lines vector just ends the loop early. Rows
    // are applied in order, so when one fails, the fields of the rows before it are already set.
    for (size_t i = first; i < end && i < lines.size(); ++i)
        on_line(door, i + 1, rules[i].what, [&] { read_by_rule(door, rules[i], lines[i]); });
}

std::string write_by_rule(const Door& door, const LineRule& r, const std::string& as_read) {
    switch (r.kind) {
        case LineKind::kKept:
        case LineKind::kText:
        case LineKind::kSpecial:
            return as_read;
        case LineKind::kNumber16:
        case LineKind::kTime16:
            // out16 lets a row read into one field and write from another; without it the field
            // read is the one written.
            return number_text(door.*(r.out16 ? r.out16 : r.n16));
        case LineKind::kNumber32:
            return number_text(door.*r.n32);
        case LineKind::kKeptNumber:
            // Converted again rather than copied, so "007" goes back as "7" and a text with no
            // number as "0".
            return number_text(number16(as_read));
        case LineKind::kKeptNumber32:
            return number_text(number32(as_read));
        case LineKind::kFlag:
            return door.*r.flag ? r.yes : r.no;
    }
    return as_read;
}

std::vector<std::string> carried_lines(const Door& door, size_t count, bool trimmed) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string empty;
        // The named empty string gives the reference something that lives through the loop body. A
        // carry of 31 lines with count 52 yields 21 empty ones, and lines past count are left out.
        const std::string& l = i < door.kit.carry.lines.size() ? door.kit.carry.lines[i] : empty;
        lines.push_back(trimmed ? trim_blanks(l) : l);
    }
    return lines;
}

}  // namespace gw
