/*
 * Converts text between UTF-8 and code page 437 bytes. The UTF-8 form of all 256 glyphs is
 * computed at compile time from the code point table, and both the public views and the
 * byte-to-UTF-8 conversion read that one array. The other direction decodes each character and
 * searches the reverse table.
 */
#include "platform/cp437.h"

namespace gw {

namespace {

struct Utf8Glyph {
    char bytes[4];
    uint8_t len;
};

constexpr Utf8Glyph encode(char32_t cp) {
    Utf8Glyph g{};
    if (cp < 0x80) {
        g.bytes[0] = static_cast<char>(cp);
        g.len = 1;
    } else if (cp < 0x800) {
        g.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        g.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        g.len = 2;
    } else {
        // Three bytes suffice because the table has no code point above 0xFFFF; U+2588 becomes E2
        // 96 88.
        g.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        g.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        g.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        g.len = 3;
    }
    return g;
}

constexpr std::array<Utf8Glyph, 256> make_glyphs() {
    std::array<Utf8Glyph, 256> out{};
    for (int b = 0; b < 256; ++b) out[b] = encode(kCp437CodePoints[b]);
    return out;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = make_glyphs();

constexpr std::array<std::string_view, 256> make_views() {
    std::array<std::string_view, 256> out{};
    // The views point into kUtf8, which therefore needs static storage.
    for (int b = 0; b < 256; ++b) out[b] = std::string_view(kUtf8[b].bytes, kUtf8[b].len);
    return out;
}

}  // namespace

constinit const std::array<std::string_view, 256> kCp437Glyphs = make_views();

std::string cp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {  // ASCII passes through, control characters too
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // next_utf8 advances i even on malformed input, so the loop ends and each rejected byte
        // yields one '?'.
        const int byte = unicode_to_cp437(detail::next_utf8(utf8, i));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        // Control bytes become glyphs too: 0x0A gives U+25D9, not a line break.
        const Utf8Glyph& g = kUtf8[static_cast<unsigned char>(c)];
        out.append(g.bytes, g.len);
    }
    return out;
}

}  // namespace gw
