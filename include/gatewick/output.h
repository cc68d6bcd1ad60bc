// <gatewick/output.h>: what the caller and the sysop see. Every byte for the caller
// goes through these calls: each shows the same thing on the sysop's local screen and
// sends it to the caller (with ANSI colour sequences when the caller has ANSI on).
//
// Output is gathered and goes out when the door next waits (for a key, or a pause), in
// one write; a caller who holds output back (XOFF, or not reading) never holds the door.
//
// Colours are the PC's numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 white, 8-15 their bright forms (14 yellow, 15 bright white); backgrounds
// 0-7. The colour markup (with `markup`): a word between two marker characters takes
// that marker's colour: @ light cyan, ^ light red, | light magenta, { yellow, } bright
// white, ~ light blue, ` light green; a "*" in front makes it dark, a "%" blink.
#pragma once

#include <cstdint>
#include <string_view>

#include <gatewick/state.h>

namespace gw {

// show_text's options after the text, in its argument order; all default to 0 / off.
struct ShowOptions {
    int16_t fg = 0;         // 0-15; any other value: bright white
    int16_t bg = 0;         // 0-7; any other value: black
    bool blink = false;
    bool beep = false;      // a bell to the caller after the text
    int16_t row = 0;        // 1-23; 0: where the cursor is
    int16_t col = 0;        // 1-80; 0: where the cursor is
    bool newline = false;   // a line end after the text
    bool centre = false;    // centred on the 80 columns
    int16_t case_ = 0;      // 1 upper case, -1 lower case, else as given
    bool markup = false;    // the colour markup characters are interpreted
};

// Shows text (code page 437) at the row and column in the colours given; an empty text
// only places the cursor, e.g. show_text(door, "Sorry!", {.fg = 13, .row = 21,
// .col = 28, .newline = true}).
void show_text(Door& door, std::string_view text, const ShowOptions& o = {});
// Ends count lines on both screens.
void new_lines(Door& door, int16_t count);
// Clears both screens to background colour bg and puts the cursor home.
void clear_screen(Door& door, int16_t bg);
// Clears from (row, col) to the end of that line on both screens.
void clear_to_eol(Door& door, int16_t row, int16_t col, int16_t bg);

}  // namespace gw
