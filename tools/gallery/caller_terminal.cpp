/*
 * Works out what a gallery screen file looks like to a caller: the door's own caller_text makes
 * the bytes, the console driver draws them on a fresh screen, and that screen can then be measured
 * for the last row in use.
 */
#include "gallery/caller_terminal.h"

#include <string>

#include "door/text_file.h"
#include "platform/ansi_console.h"

namespace gw::gallery {
namespace {

constexpr std::string_view kDoorLineEnd = "\r\n";  // the door's cr_lf

// The foreground colour is ignored because these characters show only background.
bool blank(const Cell& c) { return (c.ch == ' ' || c.ch == 0 || c.ch == 255) && (c.attr & 0x70) == 0; }

}  // namespace

PcScreen caller_sees(std::string_view file_bytes) {
    std::string sent = caller_text(file_bytes, kDoorLineEnd);
    // A terminal ignores NUL, which the door sends after each line.
    std::erase(sent, '\0');
    PcScreen screen;
    AnsiConsole terminal(screen);
    terminal.set_attribute(static_cast<uint8_t>(kTextStartFg | kTextStartBg << 4));
    terminal.write(sent);
    return screen;
}

int rows_drawn(const PcScreen& screen) {
    // Row 1 is not tested, as it is the answer either way.
    for (int row = PcScreen::kRows; row > 1; --row)
        for (int col = 1; col <= PcScreen::kCols; ++col)
            if (!blank(screen.at(row, col))) return row;
    return 1;
}

}  // namespace gw::gallery
