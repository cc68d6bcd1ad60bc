// Code page 437. Source texts are written in UTF-8 so a reader sees the art; cp437()
// turns them into the PC's bytes (and the _cp437 literal does it at compile time:
// `using namespace gw::literals; constexpr auto box = "╔══╗"_cp437;`).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gw {

// UTF-8 of the glyph shown for each cp437 byte (bytes 1..31 and 127 as their PC glyphs).
extern const std::array<std::string_view, 256> kCp437Glyphs;

// Unicode code point of each cp437 byte's glyph. Byte 0 shows as a blank.
inline constexpr std::array<char32_t, 256> kCp437CodePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace detail {

struct Cp437Pair {
    char32_t cp;
    uint8_t byte;
};

// Other spellings of a few glyphs that source texts use (Greek beta for sharp s, ...).
inline constexpr Cp437Pair kCp437Aliases[] = {
    {0x03B2, 0xE1}, {0x2211, 0xE4}, {0x03BC, 0xE6}, {0x2126, 0xEA},
    {0x2205, 0xED}, {0x2208, 0xEE}, {0x2713, 0xFB}, {0x25AA, 0xFE},
};

inline constexpr size_t kCp437Reverse = 31 + 1 + 128 + std::size(kCp437Aliases);

// Non-ASCII glyph code points sorted, for the reverse look-up.
consteval std::array<Cp437Pair, kCp437Reverse> make_cp437_reverse() {
    std::array<Cp437Pair, kCp437Reverse> out{};
    size_t n = 0;
    for (int b = 1; b < 32; ++b) out[n++] = {kCp437CodePoints[b], static_cast<uint8_t>(b)};
    out[n++] = {kCp437CodePoints[127], 127};
    for (int b = 128; b < 256; ++b) out[n++] = {kCp437CodePoints[b], static_cast<uint8_t>(b)};
    for (const auto& a : kCp437Aliases) out[n++] = a;
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && out[j - 1].cp > out[j].cp; --j) {
            const Cp437Pair t = out[j];
            out[j] = out[j - 1];
            out[j - 1] = t;
        }
    return out;
}

inline constexpr auto kCp437ReverseTable = make_cp437_reverse();

}  // namespace detail

// The cp437 byte for a code point, or -1. Code points below 128 (control characters
// included) are their own byte.
constexpr int unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    size_t lo = 0, hi = detail::kCp437ReverseTable.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (detail::kCp437ReverseTable[mid].cp < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < detail::kCp437ReverseTable.size() && detail::kCp437ReverseTable[lo].cp == cp)
        return detail::kCp437ReverseTable[lo].byte;
    return -1;
}

constexpr char32_t cp437_to_unicode(uint8_t byte) { return kCp437CodePoints[byte]; }

namespace detail {

// Decodes one UTF-8 character at s[i], advancing i; malformed input gives 0xFFFFFFFF
// and consumes one byte.
constexpr char32_t next_utf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFFFFFF;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFFFFFF;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

constexpr size_t utf8_count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) next_utf8(s, i);
    return n;
}

template <size_t N>
struct Utf8Literal {
    char text[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

}  // namespace detail

// cp437 bytes made at compile time; usable as std::string_view or std::string.
template <size_t N>
struct Cp437Text {
    std::array<char, N> bytes{};
    constexpr std::string_view view() const { return {bytes.data(), N}; }
    constexpr operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }
    constexpr size_t size() const { return N; }
};

namespace literals {

// A character without a cp437 form makes the literal fail to compile.
template <detail::Utf8Literal L>
consteval auto operator""_cp437() {
    constexpr size_t n = detail::utf8_count(L.view());
    Cp437Text<n> out{};
    const std::string_view s = L.view();
    size_t i = 0;
    for (size_t k = 0; k < n; ++k) {
        const int b = unicode_to_cp437(detail::next_utf8(s, i));
        if (b < 0) throw "character without a code page 437 form";
        out.bytes[k] = static_cast<char>(b);
    }
    return out;
}

}  // namespace literals

// Converts UTF-8 text to cp437 bytes; characters without a cp437 form become '?'.
std::string cp437(std::string_view utf8);
// Converts cp437 bytes to UTF-8 (for dumps and the host terminal).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace gw
