// Reading the small one-value-per-line files (door configuration, SETUP.DAT, drop files,
// PCBOARD.DAT), and the blank trimming their values get.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gw {

// Splits bytes into at most max_lines lines. A line ends at CR; an LF right after the CR
// belongs to that line end, an LF anywhere else stays in the line. A file with no CR at all
// (written on Linux) uses LF as its line end instead. A last line without a terminator
// counts; an empty remainder after the last terminator does not. The file ends at its
// first Ctrl-Z (26), as DOS text files do. Lines come back untrimmed.
std::vector<std::string> split_value_lines(std::string_view bytes, size_t max_lines);

// Removes blanks (32) at both ends, nothing else.
// The text without the given characters at either end (blanks unless told), as a view
// into it; white space is kWhiteSpace.
inline constexpr std::string_view kWhiteSpace = " \t\r\n";
std::string_view trimmed(std::string_view text, std::string_view chars = " ");
// The same as a string of its own.
std::string trim_blanks(std::string_view text);

// Upper-cases ASCII a-z only; other bytes (code page 437) stay as they are.
std::string upper_ascii(std::string_view text);

// True for a text of one or more decimal digits and nothing else.
bool all_digits(std::string_view text);

}  // namespace gw
