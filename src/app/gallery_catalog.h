// The gallery catalogue ANSIINFO.DAT and the screen files it names; shared by the door
// and the sysop's gallery tool so both read them the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gw {

inline constexpr int kGallerySlots = 100;
inline constexpr int kSlotWidth = 8;
inline constexpr int kGalleryRecordSize = kGallerySlots * kSlotWidth;  // 800
// A screen of more lines than this would run into the viewer's command line.
inline constexpr int kMaxScreenLines = 19;

// Every slot of every whole record, 8 raw bytes each, in file order (a short tail is
// ignored).
std::vector<std::string> catalogue_slots(std::string_view file_bytes);
// A slot is empty when it holds only blanks.
bool slot_empty(std::string_view slot);
// The non-empty names, blanks trimmed, in file order, at most `most`: by default the
// 100 screens the viewer pages through (a packed single-record catalogue gives slot n
// as screen n).
std::vector<std::string> catalogue_names(std::string_view file_bytes, size_t most = kGallerySlots);
// One 800-byte record holding the names (at most 100, each at most 8 bytes) from slot 1.
std::string catalogue_record(const std::vector<std::string>& names);
// True when name (as catalogued, blanks trimmed) is a plain DOS base name: 1 to 8
// characters, none of them a blank, a control character, a dot or one DOS forbids in a
// name (so no path separator, drive colon or ".."). Only such a name is ever opened.
bool plain_dos_name(std::string_view name);
// The screen file of a name: "MYBBS" -> "MYBBS.ANS".
inline constexpr std::string_view kScreenSuffix = ".ANS";
std::string screen_file_name(std::string_view name);
// Lines of a screen file as the viewer counts them (CR ends a line, Ctrl-Z the file).
int screen_line_count(std::string_view file_bytes);
inline bool screen_too_long(int lines) { return lines > kMaxScreenLines; }

}  // namespace gw
