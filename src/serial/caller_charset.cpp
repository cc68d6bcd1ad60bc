#include "serial/caller_charset.h"

#include "platform/cp437.h"

namespace gw {

namespace {

// The controls a terminal acts on; the other bytes below 32 are shown as glyphs.
constexpr bool kActedOn[32] = {
    false, false, false, false, false, false, false, true,   // 7 BEL
    true,  true,  true,  false, true,  true,  false, false,  // BS TAB LF, FF CR
    false, false, false, false, false, false, false, false,
    false, false, false, true,  false, false, false, false,  // 27 ESC
};

bool passes(unsigned char b) { return (b >= 32 && b < 127) || (b < 32 && kActedOn[b]); }

}  // namespace

void append_utf8_for_caller(std::string_view cp437, std::string& out) {
    out.reserve(out.size() + cp437.size() + cp437.size() / 2);
    size_t run = 0;  // start of the bytes that pass unchanged
    for (size_t i = 0; i < cp437.size(); ++i) {
        const auto b = static_cast<unsigned char>(cp437[i]);
        if (passes(b)) continue;
        out.append(cp437.data() + run, i - run);
        if (b != 0) out += kCp437Glyphs[b];
        run = i + 1;
    }
    out.append(cp437.data() + run, cp437.size() - run);
}

void Utf8KeyDecoder::decode(std::string_view in, std::string& keys) {
    for (char c : in) {
        const auto b = static_cast<unsigned char>(c);
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                cp_ = (cp_ << 6) | (b & 0x3F);
                if (--need_ == 0 && cp_ >= min_) {
                    const int byte = unicode_to_cp437(cp_);
                    if (byte >= 128) keys += static_cast<char>(byte);
                }
                continue;
            }
            need_ = 0;  // a broken sequence is dropped; this byte starts afresh
        }
        if (b < 0x80) {
            keys += c;
        } else if ((b & 0xE0) == 0xC0) {
            cp_ = b & 0x1F, need_ = 1, min_ = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp_ = b & 0x0F, need_ = 2, min_ = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp_ = b & 0x07, need_ = 3, min_ = 0x10000;
        }
        // A stray continuation byte or an invalid lead byte is dropped.
    }
}

}  // namespace gw
