// What the caller's terminal decodes. The door thinks in code page 437 throughout; for a
// UTF-8 terminal the line translates on the way out (each glyph to its UTF-8) and back
// (a typed character to its cp437 byte), so nothing above the line knows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gw {

enum class CallerCharset { kCp437, kUtf8 };

// Appends the UTF-8 form of cp437 bytes: the controls a terminal acts on (BEL, BS, TAB,
// LF, FF, CR, ESC) and printable ASCII pass unchanged, so escape sequences are kept;
// NUL is dropped; every other byte is its PC glyph (1-31 and 127 included).
void append_utf8_for_caller(std::string_view cp437, std::string& out);

// Turns a UTF-8 caller's keys back into cp437, one key per character, across reads.
// ASCII passes; a character whose glyph is a cp437 byte of 128 or above becomes that
// byte; anything else (no such glyph, malformed input) is dropped, never several keys.
class Utf8KeyDecoder {
public:
    void decode(std::string_view in, std::string& keys);
    void reset() { need_ = 0; }

private:
    char32_t cp_ = 0;
    int need_ = 0;   // continuation bytes still expected
    char32_t min_ = 0;  // smallest code point the sequence may encode (overlong forms)
};

}  // namespace gw
