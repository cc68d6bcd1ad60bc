// What a caller's CP437 terminal makes of a screen file's bytes where they go wrong:
// line feeds without a carriage return, a UTF-8 byte-order mark, UTF-8 text; and the
// mended bytes. Only the part before the first Ctrl-Z counts (the door shows nothing
// after it, and a SAUCE record there is binary); that part's rest is kept as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gw::gallery {

struct ScreenText {
    size_t stray_lf = 0;  // LFs not right after a CR: the terminal keeps the column
    bool has_cr = false;
    bool byte_order_mark = false;
    // Valid UTF-8 holding characters outside ASCII (after the byte-order mark).
    bool utf8 = false;
    size_t non_ascii = 0;      // characters outside ASCII, when utf8
    size_t without_glyph = 0;  // of them, those with no CP437 glyph a terminal draws
    std::string first_non_ascii, first_without_glyph;  // UTF-8, for the sysop
};

ScreenText examine_screen(std::string_view bytes);

// The warnings for a screen, each to follow its file name ("has LF-only line ends: …").
struct Finding {
    std::string text;
    bool fixable = false;  // fix mends it
};
std::vector<Finding> screen_findings(const ScreenText& text);

struct FixedScreen {
    std::string bytes;
    size_t line_ends = 0;       // LFs given the CR before them
    bool mark_removed = false;
    size_t converted = 0;       // characters turned from UTF-8 into CP437
};
// Every LF without a CR gets one, the byte-order mark goes, and UTF-8 becomes CP437
// when every character outside ASCII has a glyph there (else it stays UTF-8).
FixedScreen fix_screen(std::string_view bytes);

}  // namespace gw::gallery
