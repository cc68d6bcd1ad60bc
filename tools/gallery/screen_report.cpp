/*
 * Reads a screen file whole and gathers what the tool reports about it, then words why the viewer
 * could not show it. inspect_screen fills a ScreenReport, refusal judges a filled one without
 * touching the disk, and slot_refusal checks a catalogue slot's name before it runs both. An empty
 * string from either refusal function means no reason was found.
 */
#include "gallery/screen_report.h"

#include "app/gallery_catalog.h"
#include "gallery/names.h"
#include "platform/cp437.h"
#include "platform/text_lines.h"

namespace gw::gallery {
namespace {

// A SAUCE text field, blanks and NULs trimmed, in UTF-8 for the sysop's terminal.
std::string sauce_field(std::string_view rec, size_t off, size_t len) {
    std::string s(rec.substr(off, len));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    // A control byte inside the field becomes a blank, so the terminal it is printed on does not
    // act on it.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return cp437_to_utf8(s);
}

// The record is the file's last 128 bytes. The size test comes first because size() - 128 would
// wrap around on a shorter file.
std::optional<Sauce> read_sauce(std::string_view bytes) {
    if (bytes.size() < 128) return std::nullopt;
    std::string_view rec = bytes.substr(bytes.size() - 128);
    if (rec.substr(0, 7) != "SAUCE00") return std::nullopt;
    return Sauce{sauce_field(rec, 7, 35), sauce_field(rec, 42, 20), sauce_field(rec, 62, 20),
                 sauce_field(rec, 82, 8)};
}

std::string file_name_of(const std::string& host_path) {
    const size_t slash = host_path.find_last_of('/');
    return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

}  // namespace

// An early return leaves the remaining fields at their defaults, so lines == 0 means an empty
// count only when present is true and error is empty.
ScreenReport inspect_screen(const DosFiles& files, std::string_view name) {
    ScreenReport r;
    const std::string file = screen_file_name(name);
    r.file = file_name_of(files.host_path(file));
    if (!files.exists(file)) return r;
    r.present = true;
    try {
        r.bytes = files.read_file(file);  // every byte, as the door sends it
    } catch (const DoorError& e) {
        r.error = e.what();
        return r;
    }
    r.lines = screen_line_count(r.bytes);
    r.sauce = read_sauce(r.bytes);
    r.findings = screen_findings(examine_screen(r.bytes));
    return r;
}

// Meant for a count above kMaxScreenLines; otherwise the excess comes out as zero or negative.
std::string too_long_text(int lines) {
    return std::to_string(lines) + " lines, " + std::to_string(lines - kMaxScreenLines) + " too long (at most " +
           std::to_string(kMaxScreenLines) + "; the door refuses it)";
}

// The order matters: a missing or unreadable file has a line count of 0 and would pass the length
// test.
std::string refusal(const ScreenReport& s) {
    if (!s.present) return s.file + " does not exist (the door stops when a caller reaches it)";
    if (!s.error.empty()) return s.file + " cannot be read: " + s.error;
    if (screen_too_long(s.lines)) return s.file + " has " + too_long_text(s.lines);
    return {};
}

std::string slot_refusal(const DosFiles& files, std::string_view slot, ScreenReport& screen) {
    const std::string name = trim_blanks(slot);
    // Cleared first, so a caller that reuses one report for many slots sees nothing of the
    // previous one when the name is bad.
    screen = ScreenReport{};
    screen.file = screen_file_name(name);
    if (!plain_dos_name(name))
        return "bad name \"" + printable(slot) + "\" (a DOS base name of 1 to 8 characters)";
    screen = inspect_screen(files, name);
    // Answered here for the wording, so refusal() is left with unreadable and too long files.
    if (!screen.present) return "missing file " + screen.file + " (the door stops when a caller reaches it)";
    return refusal(screen);
}

// index counts from 0 across all records, while the text counts from 1: with 100 slots a record,
// 99 is "slot 100" and 248 is "record 3 slot 49".
std::string slot_place(size_t index) {
    const size_t slots = kGallerySlots;
    if (index < slots) return "slot " + std::to_string(index + 1);
    return "record " + std::to_string(index / slots + 1) + " slot " + std::to_string(index % slots + 1);
}

}  // namespace gw::gallery
