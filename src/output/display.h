// DISPLAY: the one output path to both screens (local copy first, through the ANSI
// console stream, then the caller's copy on the line), the colour table and markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

// show_text's options after the text, in its argument order; all default to 0 / off.
struct ShowOptions {
    int16_t fg = 0;         // colour numbers 0-15 (above 15: blinking)
    int16_t bg = 0;
    bool blink = false;
    bool beep = false;      // a bell to the caller after the text
    int16_t row = 0;        // 0: where the cursor is
    int16_t col = 0;
    bool newline = false;   // a line end after the text
    bool centre = false;    // centred on the 80 columns (row as given)
    int16_t case_ = 0;      // 1 upper case, -1 lower case, else as given
    bool markup = false;    // the colour markup characters are interpreted
};

void show_text(Door& door, std::string_view text, const ShowOptions& o = {});
void new_lines(Door& door, int16_t count);
void clear_screen(Door& door, int16_t bg);
// CLREOL
void clear_to_eol(Door& door, int16_t row, int16_t col, int16_t bg);

struct AnsiColour {
    std::string fg_part;
    std::string bg_part;
    std::string sequence() const { return fg_part + bg_part; }
};
AnsiColour ansi_colour(const Door& door, int16_t fg, int16_t bg);
// The blink form of ansi_colour(fg, bg): for fg above 7 a second copy of the sequence
// with attribute digit 5 follows the first, otherwise the one copy gets digit 5.
std::string ansi_blink_colour(const Door& door, int16_t fg, int16_t bg);
// Rewrites both copies of a marked-up text in place (nothing when raw_next_output).
void apply_markup(const Door& door, std::string& coloured, std::string& plain, int16_t fg,
                  int16_t bg, bool blink);

// The "CONS:" stream: writes bytes through the local ANSI console driver at the local
// cursor (callers check local_display_on).
void console_write(Door& door, std::string_view bytes);
// Places the local cursor (direct screen operation).
void place_local_cursor(Door& door, int16_t row, int16_t col, bool shown = true);

}  // namespace gw
