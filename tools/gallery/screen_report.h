// A screen file of the gallery directory as the door will meet it, read raw.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/screen_text.h"
#include "platform/dos_files.h"

namespace gw::gallery {

struct Sauce {
    std::string title, author, group;  // UTF-8 for the sysop's terminal
    std::string date;                  // CCYYMMDD as the record holds it, blanks trimmed
};

struct ScreenReport {
    std::string file;  // its name in the directory (as spelled when it is missing)
    bool present = false;
    std::string error;  // the file exists but cannot be read
    std::string bytes;
    int lines = 0;  // as the viewer counts them
    std::optional<Sauce> sauce;
    std::vector<Finding> findings;
};

ScreenReport inspect_screen(const DosFiles& files, std::string_view name);
// Why the viewer cannot show the screen (missing, unreadable, too long), or "".
std::string refusal(const ScreenReport& screen);
// Why the viewer cannot show the screen a catalogue slot names, in check's words (a bad
// name, a missing or unreadable file, too many lines), or "". screen is what was read of
// it; a name that is not a plain DOS name is never opened.
std::string slot_refusal(const DosFiles& files, std::string_view slot, ScreenReport& screen);
// Where a slot is, as check names it: "slot 7", past the first record "record 2 slot 1".
std::string slot_place(size_t index);
// "12 lines, 3 too long (at most 19; the door refuses it)" for a screen that is.
std::string too_long_text(int lines);

}  // namespace gw::gallery
