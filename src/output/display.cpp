// DISPLAY: one output path to both screens. The local copy always goes first, through
// the console's ANSI driver, so the sysop sees exactly the bytes the caller gets.
#include "output/display.h"

#include <algorithm>
#include <array>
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

void append_colour(const Door& door, std::string& out, int16_t fg, int16_t bg) {
    if (!door.ansi_graphics) {
        out += kFgPiece[15];
        out += kBgPiece[0];
        return;
    }
    out += kFgPiece[fg >= 0 && fg <= 15 ? fg : 15];
    out += kBgPiece[bg >= 0 && bg <= 7 ? bg : 0];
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
    append_colour(door, out, fg, bg);
    if (fg > 7) {
        // Bold stays on from the first copy; the second adds the blink.
        append_colour(door, out, fg, bg);
        out[kSequenceLength + kAttributeDigit] = '5';
    } else {
        out[kAttributeDigit] = '5';
    }
    return out;
}

void show_text(Door& door, std::string_view text_in, const ShowOptions& o) {
    if (o.row != 0) door.cursor_row = o.row;
    if (o.col != 0) door.cursor_column = o.col;

    std::string plain(text_in);
    apply_case(plain, o.case_);

    std::string coloured;
    coloured.reserve(2 * kSequenceLength + plain.size());
    if (o.blink)
        coloured += ansi_blink_colour(door, o.fg, o.bg);
    else
        append_colour(door, coloured, o.fg, o.bg);
    coloured += plain;

    if (o.markup) apply_markup(door, coloured, plain, o.fg, o.bg, o.blink);

    door.cursor_row = clamp16(door.cursor_row, 1, kLastTextRow);
    door.cursor_column = clamp16(door.cursor_column, 1, kLastColumn);

    if (o.centre && plain.size() <= static_cast<size_t>(kLastColumn)) {
        const int pad = kLastColumn - static_cast<int>(plain.size());
        door.cursor_column = static_cast<int16_t>(pad < 2 ? 1 : pad / 2);
    }

    std::string out;
    if (door.remote_ansi) {
        out.reserve(coloured.size() + 16);
        out += "\x1b[";
        out += std::to_string(door.cursor_row);
        out += ';';
        out += std::to_string(door.cursor_column);
        out += 'f';
        out += door.ansi_graphics ? coloured : plain;
        out += kReset;
    } else {
        out = plain;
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
