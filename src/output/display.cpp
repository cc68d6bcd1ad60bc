// DISPLAY: one output path to both screens. The local copy goes through the console's
// ANSI driver, so the sysop sees exactly the bytes the caller gets; the screen makes it
// once the caller's bytes have gone out (PcScreen keeps its changes until then).
#include "output/display.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "core/caller_output.h"
#include "output/status_bar.h"

namespace gw {

namespace {

constexpr int16_t kLastTextRow = 23;
constexpr int16_t kLastColumn = 80;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReset = "\x1b[0m";

// Foreground pieces by colour number; 15 is also the piece of any other value.
constexpr std::array<std::string_view, 16> kFgPiece = {
    "\x1b[0;30;", "\x1b[0;34;", "\x1b[0;32;", "\x1b[0;36;", "\x1b[0;31;", "\x1b[0;35;",
    "\x1b[0;33;", "\x1b[0;37;", "\x1b[1;30;", "\x1b[1;34;", "\x1b[1;32;", "\x1b[1;36;",
    "\x1b[1;31;", "\x1b[1;35;", "\x1b[1;33;", "\x1b[1;37;",
};
// Background pieces by colour number; 0 is also the piece of any other value.
constexpr std::array<std::string_view, 8> kBgPiece = {
    "40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m",
};

// Every colour sequence is ten characters: ESC [ attribute ; 3x ; 4y m.
constexpr size_t kSequenceLength = 10;
constexpr size_t kAttributeDigit = 2;

// Every whole sequence, by foreground and background, made from the pieces.
using Sequence = std::array<char, kSequenceLength>;
constexpr std::array<std::array<Sequence, 8>, 16> make_sequences() {
    std::array<std::array<Sequence, 8>, 16> t{};
    for (size_t fg = 0; fg < 16; ++fg)
        for (size_t bg = 0; bg < 8; ++bg) {
            size_t at = 0;
            for (char c : kFgPiece[fg]) t[fg][bg][at++] = c;
            for (char c : kBgPiece[bg]) t[fg][bg][at++] = c;
        }
    return t;
}
constexpr auto kSequences = make_sequences();

void append_colour(const Door& door, std::string& out, int16_t fg, int16_t bg) {
    const Sequence& seq = !door.ansi_graphics ? kSequences[15][0]
                                              : kSequences[fg >= 0 && fg <= 15 ? fg : 15][bg >= 0 && bg <= 7 ? bg : 0];
    out.append(seq.data(), seq.size());
}

void apply_case(std::string& text, int16_t mode) {
    if (mode == 1) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (mode == -1) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

int16_t clamp16(int v, int lo, int hi) { return static_cast<int16_t>(std::clamp(v, lo, hi)); }

// The blink form of the colour, appended to out.
void append_blink_colour(const Door& door, std::string& out, int16_t fg, int16_t bg) {
    const size_t at = out.size();
    append_colour(door, out, fg, bg);
    if (fg > 7) {
        // Bold stays on from the first copy; the second adds the blink.
        append_colour(door, out, fg, bg);
        out[at + kSequenceLength + kAttributeDigit] = '5';
    } else {
        out[at + kAttributeDigit] = '5';
    }
}

// ESC [ row ; col f
void append_position(std::string& out, int row, int col) {
    char seq[32];
    char* p = seq;
    *p++ = '\x1b';
    *p++ = '[';
    p = std::to_chars(p, seq + 10, row).ptr;
    *p++ = ';';
    p = std::to_chars(p, seq + 20, col).ptr;
    *p++ = 'f';
    out.append(seq, static_cast<size_t>(p - seq));
}

}  // namespace

AnsiColour ansi_colour(const Door& door, int16_t fg, int16_t bg) {
    std::string seq;
    seq.reserve(kSequenceLength);
    append_colour(door, seq, fg, bg);
    return AnsiColour{seq.substr(0, 7), seq.substr(7)};
}

std::string ansi_blink_colour(const Door& door, int16_t fg, int16_t bg) {
    std::string out;
    out.reserve(2 * kSequenceLength);
    append_blink_colour(door, out, fg, bg);
    return out;
}

void show_text(Door& door, std::string_view text_in, const ShowOptions& o) {
    if (o.row != 0) door.cursor_row = o.row;
    if (o.col != 0) door.cursor_column = o.col;

    std::string cased;
    std::string_view plain = text_in;
    if (o.case_ == 1 || o.case_ == -1) {
        cased.assign(text_in);
        apply_case(cased, o.case_);
        plain = cased;
    }
    const auto colour = [&](std::string& to) {
        if (o.blink)
            append_blink_colour(door, to, o.fg, o.bg);
        else
            append_colour(door, to, o.fg, o.bg);
    };

    // Marked-up text: its coloured copy and its plain copy are both rewritten.
    std::string marked, marked_plain;
    const bool markup = o.markup && !door.raw_next_output && holds_markup(plain);
    if (markup) {
        marked_plain.assign(plain);
        colour(marked);
        marked += marked_plain;
        apply_markup(door, marked, marked_plain, o.fg, o.bg, o.blink);
        plain = marked_plain;
    }

    door.cursor_row = clamp16(door.cursor_row, 1, kLastTextRow);
    door.cursor_column = clamp16(door.cursor_column, 1, kLastColumn);

    if (o.centre && plain.size() <= static_cast<size_t>(kLastColumn)) {
        const int pad = kLastColumn - static_cast<int>(plain.size());
        door.cursor_column = static_cast<int16_t>(pad < 2 ? 1 : pad / 2);
    }

    // One buffer serves every text: nothing reads it once the caller's copy is handed
    // over, so a text the carrier watch shows from inside send_to_caller may reuse it.
    static thread_local std::string out;
    out.clear();
    if (door.remote_ansi) {
        out.reserve((markup ? marked.size() : plain.size()) + 2 * kSequenceLength + 16);
        append_position(out, door.cursor_row, door.cursor_column);
        if (!door.ansi_graphics) {
            out += plain;
        } else if (markup) {
            out += marked;
        } else {
            colour(out);
            out += plain;
        }
        out += kReset;
    } else {
        out.assign(plain);
    }

    if (door.local_display_on) {
        place_local_cursor(door, door.cursor_row, door.cursor_column);
        console_write(door, out);
    }
    if (!door.local_mode) {
        if (o.beep) out += '\a';
        send_to_caller(door, out);
    }

    door.cursor_column = clamp16(door.cursor_column + static_cast<int>(plain.size()), 1, kLastColumn);
    if (o.newline) new_lines(door, 1);

    // The "current colour" is the one the direct screen operations write in. The ANSI
    // driver keeps its own attribute, which the stream itself sets (ESC [0m after every
    // ANSI text leaves it at 7 on 0), just as ANSI.SYS ignores the program's colour.
    door.machine.screen.set_colour(15, 0);
    door.raw_next_output = false;
}

void new_lines(Door& door, int16_t count) {
    if (count < 1) return;
    for (int i = 0; i < count; ++i) {
        if (!door.local_mode) send_to_caller(door, kCrLf);
        if (door.local_display_on) door.machine.screen.end_line();
        door.cursor_row = static_cast<int16_t>(door.cursor_row + 1);
        if (door.cursor_row > kLastTextRow) {
            // A lone CR as the last input has already moved the caller's terminal on.
            if (door.input_text != "\r" && !door.local_mode) send_to_caller(door, kCrLf);
            door.cursor_row = kLastTextRow;
        }
    }
    door.cursor_column = 1;
}

void clear_screen(Door& door, int16_t bg) {
    door.cursor_row = 1;
    door.cursor_column = 1;
    if (bg >= 32)
        bg = 0;
    else if (bg >= 8)
        bg = static_cast<int16_t>(bg % 8);

    std::string seq;
    append_colour(door, seq, 15, bg);
    seq += "\x1b[2J";

    // The caller's terminal is homed explicitly: ANSI.SYS does it on 2J, VT-style
    // terminals keep the cursor where it was.
    if (!door.local_mode) send_to_caller(door, door.remote_ansi ? seq + "\x1b[H" : "\f");
    if (door.local_display_on) {
        place_local_cursor(door, 1, 1);
        if (door.remote_ansi) {
            // 2J clears all 25 rows, status bar included; it is drawn again below.
            seq += kCrLf;
            console_write(door, seq);
        } else {
            door.machine.screen.clear_window();
        }
        draw_status_bar(door);
    }
}

void clear_to_eol(Door& door, int16_t row, int16_t col, int16_t bg) {
    if (row < 1 || row > kLastTextRow || col < 1 || col > kLastColumn) return;
    std::string seq;
    append_colour(door, seq, 15, bg);
    seq += "\x1b[0K";

    if (door.local_display_on) {
        // No line end after the sequence: on row 23 it would scroll the local text
        // window, which the caller's screen does not do; the cursor is placed below.
        place_local_cursor(door, row, col);
        console_write(door, seq);
    }
    if (!door.local_mode) {
        show_text(door, "", {.fg = colour::black, .row = row, .col = col});
        send_to_caller(door, seq);
    }
    show_text(door, "", {.fg = colour::black, .row = door.cursor_row, .col = door.cursor_column});
    place_local_cursor(door, door.cursor_row, door.cursor_column);
}

void console_write(Door& door, std::string_view bytes) { door.machine.console.write(bytes); }

void place_local_cursor(Door& door, int16_t row, int16_t col, bool shown) {
    door.machine.screen.place_cursor(row, col, shown);
}

}  // namespace gw
