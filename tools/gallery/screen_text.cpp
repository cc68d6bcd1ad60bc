#include "gallery/screen_text.h"

#include "platform/cp437.h"

namespace gw::gallery {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kCtrlZ = 26;

// The bytes below 32 a screen cannot hold as glyphs: the door drops NUL and ends the
// file at Ctrl-Z, and a terminal acts on BEL, BS, TAB, LF, FF, CR and ESC.
constexpr bool kNoGlyph[32] = {
    true,  false, false, false, false, false, false, true,   // NUL, BEL
    true,  true,  true,  false, true,  true,  false, false,  // BS TAB LF, FF CR
    false, false, false, false, false, false, false, false,
    false, false, true,  true,  false, false, false, false,  // Ctrl-Z ESC
};

// The CP437 byte drawn for a code point outside ASCII, or -1.
int glyph_byte(char32_t cp) {
    const int b = unicode_to_cp437(cp);
    if (b < 0 || (b < 32 && kNoGlyph[b])) return -1;
    return b;
}

// One UTF-8 character at s[i] (not ASCII), strictly: no overlong form, no surrogate,
// nothing past U+10FFFF. Advances i and gives true when it is one.
bool next_utf8_char(std::string_view s, size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
    return true;
}

struct Parts {
    std::string_view mark, text, rest;  // byte-order mark, what is shown, from Ctrl-Z on
};

Parts split(std::string_view bytes) {
    Parts p;
    const size_t z = bytes.find(kCtrlZ);
    p.text = bytes.substr(0, z);
    if (z != std::string_view::npos) p.rest = bytes.substr(z);
    if (p.text.starts_with(kByteOrderMark)) {
        p.mark = p.text.substr(0, kByteOrderMark.size());
        p.text.remove_prefix(kByteOrderMark.size());
    }
    return p;
}

// Fills out's UTF-8 fields when text is valid UTF-8; false (out untouched) when not.
bool read_utf8(std::string_view text, ScreenText& out) {
    size_t non_ascii = 0, without = 0;
    std::string first, first_without;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t at = i;
        char32_t cp;
        if (!next_utf8_char(text, i, cp)) return false;
        const std::string_view ch = text.substr(at, i - at);
        if (non_ascii++ == 0) first = ch;
        if (glyph_byte(cp) < 0 && without++ == 0) first_without = ch;
    }
    out.utf8 = non_ascii > 0;
    out.non_ascii = non_ascii;
    out.without_glyph = without;
    out.first_non_ascii = first;
    out.first_without_glyph = first_without;
    return true;
}

}  // namespace

ScreenText examine_screen(std::string_view bytes) {
    const Parts p = split(bytes);
    ScreenText t;
    t.byte_order_mark = !p.mark.empty();
    for (size_t i = 0; i < p.text.size(); ++i) {
        if (p.text[i] == '\r') t.has_cr = true;
        if (p.text[i] == '\n' && (i == 0 || p.text[i - 1] != '\r')) ++t.stray_lf;
    }
    read_utf8(p.text, t);
    return t;
}

std::vector<Finding> screen_findings(const ScreenText& t) {
    std::vector<Finding> out;
    if (t.stray_lf > 0 && !t.has_cr)
        out.push_back({"has LF-only line ends: a caller's terminal draws its rows as a staircase", true});
    else if (t.stray_lf > 0)
        out.push_back({"has " + std::to_string(t.stray_lf) +
                           (t.stray_lf == 1 ? " LF without a CR before it" : " LFs without a CR before them") +
                           ": a caller's terminal goes down a row there without going back to column 1",
                       true});
    if (t.byte_order_mark)
        out.push_back({"starts with a UTF-8 byte-order mark (EF BB BF): a CP437 caller sees it as " +
                           cp437_to_utf8(kByteOrderMark),
                       true});
    if (t.utf8) {
        std::string s = "is UTF-8 (as a UTF-8 editor saves it): a CP437 caller sees each of its " +
                        std::to_string(t.non_ascii) + " character(s) outside ASCII (such as " + t.first_non_ascii +
                        ") as two or three others";
        if (t.without_glyph > 0)
            s += "; " + std::to_string(t.without_glyph) + " of them (such as " + t.first_without_glyph +
                 ") have no CP437 glyph";
        out.push_back({s, t.without_glyph == 0});
    }
    return out;
}

FixedScreen fix_screen(std::string_view bytes) {
    const Parts p = split(bytes);
    const ScreenText t = examine_screen(bytes);
    FixedScreen f;
    f.mark_removed = !p.mark.empty();
    std::string text;
    if (t.utf8 && t.without_glyph == 0) {
        for (size_t i = 0; i < p.text.size();) {
            char32_t cp;
            if (static_cast<unsigned char>(p.text[i]) >= 0x80 && next_utf8_char(p.text, i, cp)) {
                text += static_cast<char>(glyph_byte(cp));
                ++f.converted;
            } else {
                text += p.text[i++];
            }
        }
    } else {
        text = p.text;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            f.bytes += '\r';
            ++f.line_ends;
        }
        f.bytes += text[i];
    }
    f.bytes += p.rest;
    return f;
}

}  // namespace gw::gallery
