/*
 * Cuts file bytes into value lines and offers byte-wise trimming, upper-casing and digit checks
 * that do not depend on the locale.
 */
#include "platform/text_lines.h"

namespace gw {

std::vector<std::string> split_value_lines(std::string_view bytes, size_t max_lines) {
    std::vector<std::string> lines;
    if (max_lines == 0) return lines;
    // DOS programs often end a text file with Ctrl-Z; DOS reads nothing past it.
    bytes = bytes.substr(0, bytes.find('\x1a'));
    // One CR anywhere before the Ctrl-Z settles the line end for the whole file: "a\nb\rc" gives
    // "a\nb" and "c".
    const bool cr_ends = bytes.find('\r') != std::string_view::npos;
    const char end = cr_ends ? '\r' : '\n';
    size_t pos = 0;
    while (pos < bytes.size() && lines.size() < max_lines) {
        size_t stop = bytes.find(end, pos);
        if (stop == std::string_view::npos) {
            lines.emplace_back(bytes.substr(pos));
            break;
        }
        lines.emplace_back(bytes.substr(pos, stop - pos));
        pos = stop + 1;
        // Skips one LF only, so "a\r\n\nb" gives "a" and "\nb".
        if (cr_ends && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return lines;
}

std::string_view trimmed(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    // Text made up wholly of chars leaves here, so the search from the end below is sure to find
    // something.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

std::string trim_blanks(std::string_view text) { return std::string(trimmed(text)); }

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace gw
