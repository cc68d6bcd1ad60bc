/*
 * Makes text printable in one pass: bytes that may be shown are copied and each other byte becomes
 * \x and two hex digits, with whole UTF-8 characters kept only under kControls.
 */
#include "platform/escaped_text.h"

#include <cstddef>

namespace gw {

namespace {

// The length of the UTF-8 sequence of a printable character at the start of text, or 0
// when it is a control (C1 included) or not UTF-8 at all.
size_t printable_utf8_length(std::string_view text) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(0);
    size_t length = 0;
    char32_t c = 0;
    // C0 and C1 could only start overlong forms, so two-byte sequences need no check below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would read past the end of a cut-off sequence.
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // E2 82 AC gives 0x2, 0x82, then 0x20AC.
        c = (c << 6) | (b(i) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (overlong || surrogate || c > 0x10FFFF || c < 0xA0) return 0;
    return length;
}

}  // namespace

std::string escaped_text(std::string_view text, Escaped which) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Outside kControls a quote or backslash is escaped too, so every backslash in that output
        // begins an escape.
        if (b >= 0x20 && b < 0x7F &&
            (which == Escaped::kControls || (b != '"' && b != '\\'))) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (b >= 0x80 && which == Escaped::kControls) {
            if (const size_t n = printable_utf8_length(text.substr(i)); n > 0) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            }
        }
        // Only one byte is consumed, so after a broken sequence the scan resumes at the very next
        // byte.
        out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        ++i;
    }
    return out;
}

}  // namespace gw
