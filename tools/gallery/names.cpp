/*
 * String helpers for screen names: they strip the extension, compare without case and escape bytes
 * that do not print.
 */
#include "gallery/names.h"

#include <cstdio>

#include "platform/text_lines.h"

namespace gw::gallery {

std::string base_of(std::string_view arg) {
    std::string n(arg);
    // Must be longer than 4, so a bare ".ANS" stays as it is instead of becoming an empty name.
    if (n.size() > 4 && upper_ascii(n.substr(n.size() - 4)) == ".ANS") n.resize(n.size() - 4);
    return n;
}

bool same_name(std::string_view a, std::string_view b) { return upper_ascii(a) == upper_ascii(b); }

std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace gw::gallery
