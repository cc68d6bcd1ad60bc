// The fatal error report: the banner and the error's text on the local console only
// (the caller is sent nothing), one plain line on the diagnostics stream, one line
// appended to GATEWK.ERR, and the end of the run.
#include "output/fatal_error.h"

#include <exception>
#include <ostream>
#include <string>

#include "platform/escaped_text.h"
#include "system/services.h"

namespace gw {

namespace {

struct ErrorText {
    int16_t code;
    std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal Function Call"},
    {6, "Overflow"},
    {7, "Out of Memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate Definition"},
    {11, "Division by Zero"},
    {13, "Type Mismatch"},
    {14, "Out of String Space"},
    {24, "Device Timeout"},
    {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {50, "FIELD overflow"},
    {52, "Bad File Number"},
    {53, "File not found"},
    {54, "Bad File Mode"},
    {55, "File already OPEN"},
    {57, "Device I/O Error"},
    {58, "File Already Exists"},
    {61, "Disk Full"},
    {62, "Input Past End"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};
constexpr std::string_view kUndefinedError = "Undefined error";

constexpr uint8_t kBannerAttribute = 207;  // blinking bright white on red
constexpr int kTextRow = 20;
constexpr int kTextCol = 20;
constexpr std::string_view kFatalWhat = "fatal error";
constexpr int64_t kLastOutputGraceMs = 3000;

// A number as the log writes it: a leading blank (or the minus sign) and a trailing blank.
std::string log_number(int16_t n) {
    const int v = n;
    return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v) + " ";
}

// A report made while a DoorError is being handled (the usual case: a step catches the
// error and reports its code) names that error's file and reason unless told otherwise.
void complete_from_handled_error(FailureNote& note, int16_t code) {
    const std::exception_ptr handled = std::current_exception();
    if (!handled) return;
    try {
        std::rethrow_exception(handled);
    } catch (const DoorError& e) {
        if (e.code != code) return;
        if (note.path.empty()) note.path = e.path;
        if (note.reason.empty()) note.reason = e.reason.empty() ? e.what() : e.reason;
        if (note.what.empty() && !note.path.empty()) note.what = "fatal error on";
    } catch (...) {
        // Only looked at: the handler that called the report still owns it.
    }
}

}  // namespace

std::string_view error_text(int16_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    return kUndefinedError;
}

std::string error_log_line(int16_t code, int16_t location, const DateTime& when) {
    return "Gatewick: ERROR # " + log_number(code) + " in Line" + log_number(location) + " ON " +
           when.date_text() + " AT " + when.clock_text();
}

std::string failure_text(const FailureNote& note, std::optional<int16_t> code, int16_t location) {
    std::string text = note.what.empty() ? std::string(kFatalWhat) : note.what;
    if (!note.path.empty()) text += " " + note.path;
    if (!note.reason.empty()) text += ": " + note.reason;
    if (code)
        text += " (error " + std::to_string(*code) + " at " + std::to_string(location) + ")";
    return text;
}

void report_to_sysop(Door& door, std::string_view text, ReportLog::Severity severity) {
    const Machine& m = door.machine;
    // Paths and values from outside are in the text as given: nothing in them may act on
    // a terminal or begin a line of its own.
    const std::string prefix = escaped_text(m.command + ": ");
    const std::string line = prefix + escaped_text(text);
    const std::string log_note =
        m.report_log ? m.report_log->write(m.clock.now(), door.node_number, line, severity) : std::string();
    if (severity == ReportLog::Severity::kError) door.kit.reported = true;
    if (!m.diagnostics) return;
    // Before the visit has begun a refusal's line is the one thing the caller, a sysop at
    // the terminal or the BBS's log gets to see; otherwise (a notice, or once the visit has
    // begun) nothing for the sysop may land on the caller's screen.
    const bool refusal_before_the_visit =
        severity == ReportLog::Severity::kError && !door.kit.caller_reached;
    if (!refusal_before_the_visit && !door.kit.caller_line.empty() && m.diagnostics_on_line &&
        m.diagnostics_on_line(door.kit.caller_line))
        return;
    for (std::string_view shown : {std::string_view(line), std::string_view(log_note)}) {
        if (shown.empty()) continue;
        if (m.diagnostics_named_by_reader && shown.substr(0, prefix.size()) == prefix)
            shown.remove_prefix(prefix.size());
        *m.diagnostics << shown << std::endl;
    }
}

void report_fatal_error(Door& door, int16_t code, int16_t location, FailureNote note) {
    Machine& m = door.machine;
    PcScreen& screen = m.screen;

    // First, so the reason is known even when the run is killed during the pause.
    complete_from_handled_error(note, code);
    if (note.reason.empty()) note.reason = std::string(error_text(code));
    report_to_sysop(door, failure_text(note, code, location));
    door.end_reason = "fatal error " + std::to_string(code) + " at " + std::to_string(location) +
                      " (" + std::string(error_text(code)) + ")";

    screen.clear_window();
    screen.bell();
    draw_banner(screen, "ERROR!", "#", 8, 20, kBannerAttribute);
    screen.place_cursor(kTextRow, kTextCol);
    screen.set_colour(12 + 16, 0);  // blinking light red
    screen.write_text(error_text(code));
    screen.set_colour(15, 0);
    screen.write_text("  Aborting.......");
    screen.end_line();

    wait_seconds_or_key(m, 2);

    try {
        m.files.append_file(kErrorLogFile, error_log_line(code, location, m.clock.now()) + "\r\n");
    } catch (const std::exception& e) {
        // The run ends all the same; the sysop at least sees why nothing was logged.
        screen.place_cursor(kTextRow + 2, kTextCol);
        screen.set_colour(7, 0);
        screen.write_text("GATEWK.ERR could not be written: " + std::string(e.what()));
        screen.end_line();
        screen.set_colour(15, 0);
        const auto* de = dynamic_cast<const DoorError*>(&e);
        report_to_sysop(door, failure_text({.what = "cannot write the error log",
                                            .path = de && !de->path.empty() ? de->path
                                                                            : std::string(kErrorLogFile),
                                            .reason = de && !de->reason.empty() ? de->reason
                                                                                : e.what()}));
    }
    m.refresh_view();
    // What the caller was sent before the failure still goes out (briefly, if held).
    m.line.finish_output(kLastOutputGraceMs);
    throw ProgramEnd{0};
}

}  // namespace gw
