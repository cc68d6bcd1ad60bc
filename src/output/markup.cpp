// The colour markup: marker pairs inside a text colour a passage, with optional dark
// and blink prefixes. The coloured copy gets ANSI sequences; the plain copy (shown
// without colour, and counting the columns) loses exactly the markup characters.
#include <string>
#include <vector>

#include "output/display.h"

namespace gw {

namespace {

struct Marker {
    char ch;
    int16_t colour;
};

// The "*" prefix makes a marker's colour dark (minus 8).
constexpr Marker kMarkers[] = {
    {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15}, {'~', 9}, {'`', 10},
};
constexpr std::string_view kMarkerChars = "@^|{}~`";
constexpr char kDarkPrefix = '*';
constexpr char kBlinkPrefix = '%';
constexpr std::string_view kReset = "\x1b[0m";

int16_t marker_colour(char ch) {
    for (const Marker& m : kMarkers)
        if (m.ch == ch) return m.colour;
    return 15;
}

std::string colour_of(const Door& door, int16_t fg, int16_t bg, bool blinking) {
    return blinking ? ansi_blink_colour(door, fg, bg) : ansi_colour(door, fg, bg).sequence();
}

}  // namespace

bool holds_markup(std::string_view text) { return text.find_first_of(kMarkerChars) != std::string_view::npos; }

void apply_markup(const Door& door, std::string& coloured, std::string& plain, int16_t fg,
                  int16_t bg, bool blink) {
    if (door.raw_next_output) return;

    // The coloured copy is the call's colour sequence(s) followed by the plain text.
    // origin[k] is the plain index of coloured[k], -1 for an inserted sequence; the
    // sequences hold no marker or prefix characters, so only text is ever taken as markup.
    const size_t lead = coloured.size() - plain.size();
    std::vector<int> origin(coloured.size(), -1);
    for (size_t k = 0; k < plain.size(); ++k) origin[lead + k] = static_cast<int>(k);
    std::vector<bool> dropped(plain.size(), false);
    auto drop = [&](size_t k) {
        if (origin[k] >= 0) dropped[static_cast<size_t>(origin[k])] = true;
    };

    std::string out;
    std::vector<int> out_origin;
    size_t search = 0;
    for (;;) {
        const size_t i = coloured.find_first_of(kMarkerChars, search);
        if (i == std::string::npos) break;
        const size_t j = coloured.find(coloured[i], i + 1);
        if (j == std::string::npos) {  // no partner: an ordinary character
            search = i + 1;
            continue;
        }
        int16_t c = marker_colour(coloured[i]);

        size_t head_end = i;
        bool dark = false, passage_blinks = false;
        const char before1 = i >= 1 ? coloured[i - 1] : '\0';
        const char before2 = i >= 2 ? coloured[i - 2] : '\0';
        if ((before2 == kBlinkPrefix && before1 == kDarkPrefix) ||
            (before2 == kDarkPrefix && before1 == kBlinkPrefix)) {
            head_end = i - 2;
            dark = passage_blinks = true;
        } else if (before1 == kDarkPrefix) {
            head_end = i - 1;
            dark = true;
        } else if (before1 == kBlinkPrefix) {
            head_end = i - 1;
            passage_blinks = true;
        }
        if (dark) c = static_cast<int16_t>(c - 8);
        for (size_t k = head_end; k <= i; ++k) drop(k);
        drop(j);

        // head, reset, inner part, reset, tail
        const std::string inner_colour = colour_of(door, c, bg, passage_blinks);
        const std::string tail_colour = colour_of(door, fg, bg, blink);
        out.clear();
        out_origin.clear();
        auto put_seq = [&](std::string_view s) {
            out += s;
            out_origin.insert(out_origin.end(), s.size(), -1);
        };
        auto put_text = [&](size_t from, size_t to) {
            out.append(coloured, from, to - from);
            out_origin.insert(out_origin.end(), origin.begin() + static_cast<long>(from),
                              origin.begin() + static_cast<long>(to));
        };
        put_text(0, head_end);
        put_seq(kReset);
        put_seq(inner_colour);
        put_text(i + 1, j);
        put_seq(kReset);
        put_seq(tail_colour);
        put_text(j + 1, coloured.size());
        coloured.swap(out);
        origin.swap(out_origin);

        // Markers inside the passage come next.
        search = head_end;
    }

    std::string kept;
    kept.reserve(plain.size());
    for (size_t k = 0; k < plain.size(); ++k)
        if (!dropped[k]) kept += plain[k];
    plain.swap(kept);
}

}  // namespace gw
