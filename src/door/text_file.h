// Shows a text file (an ANSI screen or the sysop's message) byte for byte
// (show_text_file and show_text_content are declared in <gatewick/text_file.h>).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gatewick/text_file.h>

#include "core/door.h"

namespace gw {

// The lines of a text file as the door reads them: a line ends at CR (an LF right after
// it belongs to the line end, any other LF stays in the line), NUL bytes are dropped and
// the first Ctrl-Z ends the file. Found with memchr in the bytes as read: each line is a
// view of them, but for a line that held NULs, which is a view of its copy in `kept`.
struct TextLines {
    std::vector<std::string_view> lines;
    std::string kept;

    // A copy's views would still point into the original's `kept`: moved only.
    TextLines() = default;
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;
    TextLines(TextLines&&) = default;
    TextLines& operator=(TextLines&&) = default;
};
void scan_text_lines(std::string_view bytes, TextLines& out);
// How many lines scan_text_lines finds, without keeping them.
size_t count_text_lines(std::string_view bytes);
// True when a line holds a count-less cursor command (ESC [A, [B, [C, [D or [s, any case).
bool moves_cursor(std::string_view line);

// The colours a text file starts in: the door puts the cursor at row 1, column 1 in
// bright white on black unless it clears the screen first.
inline constexpr int16_t kTextStartFg = 15;
inline constexpr int16_t kTextStartBg = 0;

// A text file as the door sends it: line by line, or (a file with a count-less cursor
// command) all its lines joined into one piece without their line ends. The views point
// into the bytes the pieces were made from, which must outlive them.
struct TextPieces {
    bool one_piece = false;
    TextLines text;  // the file's lines (text.lines.size() of them)
    size_t lines() const { return text.lines.size(); }
};
TextPieces text_pieces(std::string_view bytes);
// What the caller is sent after each piece's text: one NUL, and cr_lf line by line.
std::string caller_piece_end(const TextPieces& pieces, std::string_view cr_lf);
// The caller's bytes of count lines from first (a page), each followed by end, or (one
// piece) all of them and one end, appended to out.
void append_caller_bytes(const TextPieces& pieces, size_t first, size_t count, std::string_view end,
                         std::string& out);
// Every byte the caller is sent for a file that needs no page prompt (a gallery
// screen): the pieces in order, each with its end.
std::string caller_text(std::string_view bytes, std::string_view cr_lf);
// show_text_content of a file already read into pieces.
void show_text_pieces(Door& door, const TextPieces& text, bool pause_at_end, bool clear_first);

}  // namespace gw
