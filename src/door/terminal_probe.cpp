// The probe of the caller's terminal: does it answer ANSI's cursor-position report, and
// does it decode UTF-8 or show one glyph per byte (code page 437)?
#include "door/terminal_probe.h"

#include <cctype>

#include "core/caller_output.h"
#include "platform/command_line.h"
#include "platform/text_lines.h"
#include "system/services.h"

namespace gw {

namespace {

constexpr int16_t kAttemptSeconds = 2;
// Bounded: a line that keeps sending must not hold the door here.
constexpr int kMaxReplyBytes = 4096;

// é: one column on a UTF-8 terminal, two glyphs (├⌐) on a byte-per-glyph one.
constexpr std::string_view kCharsetProbe = "\x1b[1;1H\xC3\xA9\x1b[6n";
constexpr std::string_view kCharsetProbeErase = "\x1b[1;1H  \x1b[1;1H";
constexpr int kUtf8Column = 2;

// A cursor-position report, ESC [ row ; column R, as it arrives.
struct Report {
    bool bracket = false;   // its "[" has come: the terminal speaks ANSI
    bool complete = false;  // ... and its final "R"
    int numbers[2] = {0, 0};
    int field = 0;

    void take(int c) {
        if (!bracket) {
            bracket = c == '[';
            return;
        }
        if (c >= '0' && c <= '9' && field < 2) {
            if (numbers[field] < 10000) numbers[field] = numbers[field] * 10 + (c - '0');
        } else if (c == ';') {
            ++field;
        } else if (c == 'R') {
            complete = true;
        }
    }
    int column() const { return complete ? numbers[1] : 0; }
};

// Reads what the caller sends until a report is complete or the attempt's time is up;
// a terminal that answers is not kept waiting for the rest of it.
Report await_report(Door& door) {
    Machine& m = door.machine;
    const int64_t end = m.clock.monotonic_ms() + seconds_as_ticks_ms(kAttemptSeconds);
    Report report;
    int taken = 0;
    for (;;) {
        while (taken < kMaxReplyBytes && caller_chars_waiting(door) > 0) {
            report.take(m.line.read_char());
            ++taken;
            if (report.complete) return report;
        }
        const int64_t left = end - m.clock.monotonic_ms();
        if (left <= 0 || taken >= kMaxReplyBytes || run_should_stop(m)) return report;
        m.present();
        m.waiter.wait_for_input(left);
    }
}

// What the BBS or the sysop says the caller's terminal decodes: --charset, else
// GATEWICK_CHARSET; "auto" (or nothing) asks the terminal.
enum class Choice { kAuto, kCp437, kUtf8 };

Choice charset_choice(const Door& door) {
    std::string setting = door.machine.command_line.charset;
    if (setting.empty()) setting = door.machine.getenv("GATEWICK_CHARSET").value_or("");
    setting = upper_ascii(trim_blanks(setting));
    if (setting == "CP437") return Choice::kCp437;
    if (setting == "UTF-8" || setting == "UTF8") return Choice::kUtf8;
    return Choice::kAuto;
}

bool terminal_decodes_utf8(Door& door) {
    send_to_caller(door, kCharsetProbe);
    const Report report = await_report(door);
    send_to_caller(door, kCharsetProbeErase);
    return report.column() == kUtf8Column;
}

}  // namespace

void detect_ansi(Door& door) {
    if (door.local_mode) {
        door.remote_ansi = true;
        return;
    }
    SerialLine& line = door.machine.line;
    const Choice choice = charset_choice(door);
    if (choice != Choice::kAuto)
        line.set_charset(choice == Choice::kUtf8 ? CallerCharset::kUtf8 : CallerCharset::kCp437);
    for (int attempt = 0; attempt < 2; ++attempt) {
        line.purge_input();
        send_to_caller(door, "\x1b[6n");
        const Report report = await_report(door);
        if (!report.bracket) continue;
        door.remote_ansi = true;
        if (choice == Choice::kAuto && report.complete && terminal_decodes_utf8(door))
            line.set_charset(CallerCharset::kUtf8);
        line.purge_input();
        return;
    }
}

}  // namespace gw
