// <gatewick/output.h>: what the caller and the sysop see. Every byte for the caller
// goes through these calls: each shows the same thing on the sysop's local screen and
// sends it to the caller (with ANSI colour sequences when the caller has ANSI on).
//
// Output is gathered and goes out when the door next waits (for a key, or a pause), in
// one write; a caller who holds output back (XOFF, or not reading) never holds the door.
//
// Colours are the PC's 16, by name (gw::colour::yellow) or number: foregrounds 0-15,
// backgrounds 0-7 (the dark eight). Left out, a text is light grey on black. The colour
// markup (with `markup`): a word between two marker characters takes that marker's
// colour: @ light cyan, ^ light red, | light magenta, { yellow, } white, ~ light blue,
// ` light green; a "*" in front makes it dark, a "%" blink.
#pragma once

#include <cstdint>
#include <string_view>

#include <gatewick/state.h>

namespace gw {

// The colour numbers by name, for every colour a call of the kit takes.
namespace colour {
inline constexpr int16_t black = 0;
inline constexpr int16_t blue = 1;
inline constexpr int16_t green = 2;
inline constexpr int16_t cyan = 3;
inline constexpr int16_t red = 4;
inline constexpr int16_t magenta = 5;
inline constexpr int16_t brown = 6;
inline constexpr int16_t light_grey = 7;  // the PC's normal text colour
// The bright eight: foregrounds only.
inline constexpr int16_t dark_grey = 8;
inline constexpr int16_t light_blue = 9;
inline constexpr int16_t light_green = 10;
inline constexpr int16_t light_cyan = 11;
inline constexpr int16_t light_red = 12;
inline constexpr int16_t light_magenta = 13;
inline constexpr int16_t yellow = 14;
inline constexpr int16_t white = 15;  // bright white
}  // namespace colour

// show_text's options after the text, in its argument order; light grey on black, all
// else 0 / off unless given.
struct ShowOptions {
    int16_t fg = colour::light_grey;  // 0-15; any other value: white
    int16_t bg = colour::black;       // 0-7; any other value: black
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
// only places the cursor, e.g. show_text(door, "Sorry!", {.fg = gw::colour::light_magenta,
// .row = 21, .col = 28, .newline = true}).
void show_text(Door& door, std::string_view text, const ShowOptions& o = {});
// Ends count lines on both screens.
void new_lines(Door& door, int16_t count);
// Clears both screens to background colour bg and puts the cursor home.
void clear_screen(Door& door, int16_t bg = colour::black);
// Clears from (row, col) to the end of that line on both screens.
void clear_to_eol(Door& door, int16_t row, int16_t col, int16_t bg = colour::black);

}  // namespace gw
