// DISPLAY: the one output path to both screens (the caller's copy on the line, the local
// copy through the ANSI console stream, made on the screen after the caller's has gone
// out), the colour table and markup.
// show_text, new_lines, clear_screen and clear_to_eol are declared in <gatewick/output.h>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gatewick/output.h>

#include "core/door.h"

namespace gw {

struct AnsiColour {
    std::string fg_part;
    std::string bg_part;
    std::string sequence() const { return fg_part + bg_part; }
};
AnsiColour ansi_colour(const Door& door, int16_t fg, int16_t bg);
// The blink form of ansi_colour(fg, bg): for fg above 7 a second copy of the sequence
// with attribute digit 5 follows the first, otherwise the one copy gets digit 5.
std::string ansi_blink_colour(const Door& door, int16_t fg, int16_t bg);
// Whether text holds a marker character (else the markup leaves it as it is).
bool holds_markup(std::string_view text);
// Rewrites both copies of a marked-up text in place (nothing when raw_next_output).
void apply_markup(const Door& door, std::string& coloured, std::string& plain, int16_t fg,
                  int16_t bg, bool blink);

// The "CONS:" stream: writes bytes through the local ANSI console driver at the local
// cursor (callers check local_display_on).
void console_write(Door& door, std::string_view bytes);
// Places the local cursor (direct screen operation).
void place_local_cursor(Door& door, int16_t row, int16_t col, bool shown = true);

}  // namespace gw
