// The fatal error report: the banner and the error's text on the local console only,
// one line appended to GATEWK.ERR, and the end of the run.
#include "output/fatal_error.h"

#include <string>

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

constexpr std::string_view kErrorLog = "GATEWK.ERR";
constexpr uint8_t kBannerAttribute = 207;  // blinking bright white on red
constexpr int kTextRow = 20;
constexpr int kTextCol = 20;

// A number as the log writes it: a leading blank (or the minus sign) and a trailing blank.
std::string log_number(int16_t n) {
    const int v = n;
    return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v) + " ";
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

void report_fatal_error(Door& door, int16_t code, int16_t location) {
    Machine& m = door.machine;
    PcScreen& screen = m.screen;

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
        m.files.append_file(kErrorLog, error_log_line(code, location, m.clock.now()) + "\r\n");
    } catch (const std::exception& e) {
        // The run ends all the same; the sysop at least sees why nothing was logged.
        screen.place_cursor(kTextRow + 2, kTextCol);
        screen.set_colour(7, 0);
        screen.write_text("GATEWK.ERR could not be written: " + std::string(e.what()));
        screen.end_line();
        screen.set_colour(15, 0);
    }
    m.refresh_view();
    throw ProgramEnd{0};
}

}  // namespace gw
