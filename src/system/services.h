// Small PC and DOS services: second waits, keyboard flush, DOS version, block-letter
// banner, local backspace, screen attributes and the screen save (SCRSAVE).
#pragma once

#include <cstdint>
#include <string_view>

#include "system/pc.h"
#include "platform/screen.h"

namespace gw {

// Waits 18 x n ticks of 1/18.2 s; 0 returns at once. Never busy-waits. Ends early when
// the caller's line hangs up or the run is asked to stop (run_should_stop).
void wait_seconds(Pc& m, int16_t n);
bool run_should_stop(const Pc& m);
// How long wait_seconds(n) lasts at most: 18 x n ticks, in milliseconds.
int64_t seconds_as_ticks_ms(int16_t n);
// The same, ended early by a key on the local keyboard (the key is left waiting).
void wait_seconds_or_key(Pc& m, int16_t n);
// Discards every key waiting on the local keyboard.
void flush_keyboard(Pc& m);
void get_dos_version(const Pc& m, int& major, int& minor);
// Draws text in 8 x 8 block letters with the fill character (219 when fill is empty).
void draw_banner(PcScreen& screen, std::string_view text, std::string_view fill, int row, int col,
                 uint8_t attribute);
// Erases the cell left of the local cursor; reports the position moved back to.
void local_backspace(PcScreen& screen, int16_t& row, int16_t& col);
void make_attribute(int16_t fg, int16_t bg, uint8_t& attribute);
void split_attribute(int16_t& fg, int16_t& bg, uint8_t attribute);
void save_screen(const PcScreen& screen, PcScreen::Cells& cells);

// The 8 x 8 PC font for characters 0..127, most significant bit leftmost.
extern const uint8_t kFont8x8[128][8];

}  // namespace gw
