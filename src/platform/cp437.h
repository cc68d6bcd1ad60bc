// Code page 437. Source texts are written in UTF-8 so a reader sees the art; cp437()
// turns them into the PC's bytes at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gw {

// UTF-8 of the glyph shown for each cp437 byte (bytes 1..31 and 127 as their PC glyphs).
extern const std::array<std::string_view, 256> kCp437Glyphs;

// Unicode code point of each cp437 byte's glyph.
char32_t cp437_to_unicode(uint8_t byte);
// The cp437 byte for a code point, or -1.
int unicode_to_cp437(char32_t cp);

// Converts UTF-8 text to cp437 bytes; characters without a cp437 form become '?'.
std::string cp437(std::string_view utf8);
// Converts cp437 bytes to UTF-8 (for dumps and the host terminal).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace gw
