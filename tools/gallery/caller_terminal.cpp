#include "gallery/caller_terminal.h"

#include <string>

#include "door/text_file.h"
#include "platform/ansi_console.h"
#include "platform/cp437.h"

namespace gw::gallery {
namespace {

constexpr std::string_view kDoorLineEnd = "\r\n";  // the door's cr_lf
constexpr size_t kPageLines = 21;                  // lines of a paged file before its prompt

// The foreground colour is ignored because these characters show only background.
bool blank(const Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && (c.attr & 0x70) == 0; }

constexpr uint8_t kStartAttribute = static_cast<uint8_t>(kTextStartFg | kTextStartBg << 4);

// Writes what the door sends onto the screen; a terminal ignores the NUL the door sends
// after each line.
void receive(AnsiConsole& terminal, std::string sent) {
    std::erase(sent, '\0');
    terminal.write(sent);
}

}  // namespace

PcScreen caller_sees(std::string_view file_bytes) {
    PcScreen screen;
    AnsiConsole terminal(screen);
    terminal.set_attribute(kStartAttribute);
    receive(terminal, caller_text(file_bytes, kDoorLineEnd));
    return screen;
}

std::vector<PcScreen> caller_sees_pages(std::string_view file_bytes) {
    const TextPieces text = text_pieces(file_bytes);
    const std::string end = caller_piece_end(text, kDoorLineEnd);
    std::vector<PcScreen> pages;
    uint8_t attribute = kStartAttribute;  // colours carry over from page to page
    // A file in one piece is one page, its lines joined; any other is paged line by line.
    const std::vector<std::string_view>& lines = text.text.lines;
    const size_t page_lines = text.one_piece ? lines.size() : kPageLines;
    for (size_t first = 0; first < lines.size(); first += page_lines) {
        PcScreen& screen = pages.emplace_back();
        AnsiConsole terminal(screen);
        terminal.set_attribute(attribute);
        std::string sent;
        append_caller_bytes(text, first, page_lines, end, sent);
        receive(terminal, std::move(sent));
        attribute = terminal.attribute();
    }
    return pages;
}

int rows_drawn(const PcScreen& screen) {
    // Row 1 is not tested, as it is the answer either way.
    for (int row = PcScreen::kRows; row > 1; --row)
        for (int col = 1; col <= PcScreen::kCols; ++col)
            if (!blank(screen.at(row, col))) return row;
    return 1;
}

std::string seen_text(const PcScreen& screen, int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        std::string line;
        size_t kept = 0;  // bytes of line up to its last glyph that is not a blank
        for (int col = 1; col <= PcScreen::kCols; ++col) {
            const uint8_t ch = screen.at(row, col).ch;
            if (ch == 0 || ch == ' ' || ch == 255) {
                line += ' ';
                continue;
            }
            line += kCp437Glyphs[ch];
            kept = line.size();
        }
        line.resize(kept);
        if (row > 1) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace gw::gallery
