#include "platform/terminal_keys.h"

namespace gw {

namespace {

using Kind = KeySequence::Kind;

struct FinalKey {
    char final;
    uint8_t scan;
};

// ESC [ x and ESC [ 1 ; mod x: cursor keys, Home/End, F1-F4 (xterm's modified forms),
// Shift-Tab; K, V, U and @ are what ANSI-BBS terminals send for End, Page Up, Page Down
// and Insert.
constexpr FinalKey kCsiKeys[] = {
    {'A', scan::kUp},   {'B', scan::kDown},   {'C', scan::kRight},    {'D', scan::kLeft},
    {'H', scan::kHome}, {'F', scan::kEnd},    {'P', scan::kF1},       {'Q', scan::kF2},
    {'S', scan::kF4},   {'Z', scan::kShiftTab}, {'K', scan::kEnd},    {'V', scan::kPageUp},
    {'U', scan::kPageDown}, {'@', scan::kInsert},
};

// ESC O x: cursor keys and Home/End in the terminal's application mode, F1-F4 (and F5
// as SyncTERM sends it).
constexpr FinalKey kSs3Keys[] = {
    {'A', scan::kUp},   {'B', scan::kDown}, {'C', scan::kRight}, {'D', scan::kLeft},
    {'H', scan::kHome}, {'F', scan::kEnd},  {'P', scan::kF1},    {'Q', scan::kF2},
    {'R', scan::kF3},   {'S', scan::kF4},   {'t', scan::kF5},
};

// ESC [ [ x: the Linux console's F1-F5.
constexpr FinalKey kLinuxConsoleKeys[] = {
    {'A', scan::kF1}, {'B', scan::kF2}, {'C', scan::kF3}, {'D', scan::kF4}, {'E', scan::kF5},
};

struct NumberKey {
    int number;
    uint8_t scan;
};

// ESC [ n ~ (VT220, xterm; rxvt ends modified ones with ^, @ or $ instead of ~).
constexpr NumberKey kNumberKeys[] = {
    {1, scan::kHome},  {2, scan::kInsert}, {3, scan::kDelete}, {4, scan::kEnd},
    {5, scan::kPageUp}, {6, scan::kPageDown}, {7, scan::kHome}, {8, scan::kEnd},
    {11, scan::kF1},   {12, scan::kF2},    {13, scan::kF3},    {14, scan::kF4},
    {15, scan::kF5},   {17, scan::kF6},    {18, scan::kF7},    {19, scan::kF8},
    {20, scan::kF9},   {21, scan::kF10},   {23, scan::kF11},   {24, scan::kF12},
};

constexpr std::string_view kNumberFinals = "~^@$";

template <size_t N>
KeySequence key_of(const FinalKey (&table)[N], char final, size_t length) {
    for (const FinalKey& k : table)
        if (k.final == final) return {Kind::kKey, length, k.scan};
    return {Kind::kUnknown, length, 0};
}

bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool is_parameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

// The numbers of a parameter text of digits and ';' (at most two; larger figures are
// capped, so no text overflows). False for anything else.
bool parameters(std::string_view p, int& first, int& second, bool& has_first) {
    int* n = &first;
    first = second = 0;
    has_first = false;
    int fields = 1;
    for (char c : p) {
        if (c == ';') {
            if (++fields > 2) return false;
            n = &second;
        } else if (c >= '0' && c <= '9') {
            if (n == &first) has_first = true;
            if (*n < 10000) *n = *n * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

KeySequence read_csi(std::string_view s) {
    // ESC [ [ x: one more byte decides.
    if (s.size() >= 3 && s[2] == '[') {
        if (s.size() < 4) return {};
        if (!is_final(static_cast<unsigned char>(s[3]))) return {Kind::kUnknown, 3, 0};
        return key_of(kLinuxConsoleKeys, s[3], 4);
    }
    bool digits_only = true;
    for (size_t i = 2; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (is_parameter(c)) {
            digits_only = digits_only && c >= '0' && c <= '9';
            continue;
        }
        // rxvt's Shift form ESC [ 5 $ ends where an intermediate byte would stand.
        const bool rxvt_dollar = c == '$' && digits_only && i > 2;
        if (is_intermediate(c) && !rxvt_dollar) {
            digits_only = false;
            continue;
        }
        if (!is_final(c) && !rxvt_dollar) return {Kind::kUnknown, i, 0};  // broken here
        const size_t length = i + 1;
        int first = 0, second = 0;
        bool has_first = false;
        if (!parameters(s.substr(2, i - 2), first, second, has_first))
            return {Kind::kUnknown, length, 0};
        if (c == 'R') return {Kind::kReport, length, 0};
        if (kNumberFinals.find(static_cast<char>(c)) != std::string_view::npos && has_first) {
            for (const NumberKey& k : kNumberKeys)
                if (k.number == first) return {Kind::kKey, length, k.scan};
            return {Kind::kUnknown, length, 0};
        }
        // A letter key: no number, or xterm's 1 before its modifier.
        if (has_first && first != 1) return {Kind::kUnknown, length, 0};
        if (c == '@' && has_first) return {Kind::kUnknown, length, 0};
        return key_of(kCsiKeys, static_cast<char>(c), length);
    }
    return {};
}

KeySequence read_ss3(std::string_view s) {
    for (size_t i = 2; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c >= '0' && c <= '9') || c == ';') continue;  // a modifier (ESC O 2 P)
        if (!is_final(c)) return {Kind::kUnknown, i, 0};
        return key_of(kSs3Keys, static_cast<char>(c), i + 1);
    }
    return {};
}

}  // namespace

KeySequence read_key_sequence(std::string_view s) {
    if (s.size() < 2) return {};
    if (s[1] == '[') return read_csi(s);
    if (s[1] == 'O') return read_ss3(s);
    return {Kind::kNotSequence, 1, 0};
}

}  // namespace gw
