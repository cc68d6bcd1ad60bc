// Text-file display: screen files and the sysop's message go to both screens exactly
// as stored. Files that move the cursor without counts go out in one piece, since
// paging them would tear the picture apart.
#include "door/text_file.h"

#include <algorithm>
#include <limits>

#include "door/prompts.h"
#include "door/time_carrier.h"
#include "output/display.h"
#include "output/fatal_error.h"
#include "platform/text_lines.h"
#include "system/services.h"

namespace gw {
namespace {

// Location the fatal report logs when the file cannot be read.
constexpr int16_t kStepTextFileRead = 34;
// Counts lines of the file, not screen rows: a line that wraps still counts as one.
constexpr int kPageLines = 21;


// Only a lone E or e matches; an empty answer or a longer word lets the paging go on.
bool is_upper_e(std::string_view key) { return key.size() == 1 && (key[0] == 'E' || key[0] == 'e'); }

}  // namespace

// CR, alone or with LF, ends a line; a lone LF stays in the text. "a", CR LF, CR LF, "b" gives
// "a", "" and "b". Byte 26 stops the reading, but text already gathered before it is kept as the
// last line.
std::vector<std::string> read_text_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open_line = false;  // bytes have been read since the last line end
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == 26) break;
        if (c == '\r') {
            lines.push_back(std::move(line));
            line.clear();
            open_line = false;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        // Set before the NUL test, so a last line made only of NULs still counts as an empty line.
        open_line = true;
        if (c != '\0') line += c;
    }
    if (open_line) lines.push_back(std::move(line));
    return lines;
}

// Looks only at the byte right after ESC [, so ESC[A matches but ESC[5A does not, and such a file
// is still paged.
bool moves_cursor(std::string_view line) {
    for (size_t i = 0; i + 2 < line.size(); ++i) {
        if (line[i] != 27 || line[i + 1] != '[') continue;
        switch (line[i + 2]) {
            case 'A': case 'B': case 'C': case 'D': case 'S':
            case 'a': case 'b': case 'c': case 'd': case 's':
                return true;
            default:
                break;
        }
    }
    return false;
}

TextPieces text_pieces(std::string_view bytes) {
    TextPieces text;
    text.texts = read_text_lines(bytes);
    // Must be taken before the join below shrinks texts to one entry; the one-piece display sets
    // the cursor row from it.
    text.lines = text.texts.size();
    text.one_piece = std::any_of(text.texts.begin(), text.texts.end(),
                                 [](const std::string& l) { return moves_cursor(l); });
    // The lines are joined without their line ends: "ab" and "cd" become "abcd". A match needs at
    // least one line, so texts is never empty when one_piece is set.
    if (text.one_piece) {
        std::string joined;
        for (const std::string& l : text.texts) joined += l;
        text.texts.assign(1, std::move(joined));
    }
    return text;
}

// A NUL follows each piece, and the line end is added only when the pieces are separate lines.
std::string caller_piece_end(const TextPieces& pieces, std::string_view cr_lf) {
    std::string end(1, '\0');
    if (!pieces.one_piece) end += cr_lf;
    return end;
}

// Uses the same pieces and endings as show_text_content, but without page prompts or screen
// clearing.
std::string caller_text(std::string_view bytes, std::string_view cr_lf) {
    const TextPieces text = text_pieces(bytes);
    const std::string end = caller_piece_end(text, cr_lf);
    std::string out;
    for (const std::string& t : text.texts) out += t + end;
    return out;
}

void show_text_file(Door& door, std::string_view name, bool pause_at_end, bool clear_first) {
    std::string_view file = trimmed(name);
    if (!door.machine.files.exists(file)) {
        new_lines(door, 1);
        show_text(door, "File not found!", {.fg = 12, .bg = 0, .beep = true, .newline = true, .centre = true});
        wait_seconds(door.machine, 2);
        return;
    }

    std::string bytes;
    try {
        bytes = door.machine.files.read_file(file);  // as stored: a byte-order mark is the caller's too
    } catch (const DoorError& e) {
        report_fatal_error(door, e.code, kStepTextFileRead);
    }
    show_text_content(door, bytes, pause_at_end, clear_first);
}

void show_text_content(Door& door, std::string_view bytes, bool pause_at_end, bool clear_first) {
    if (clear_first)
        clear_screen(door, 0);
    else
        show_text(door, "", {.fg = kTextStartFg, .bg = kTextStartBg, .row = 1, .col = 1});

    const TextPieces text = text_pieces(bytes);
    const std::string end = caller_piece_end(text, door.cr_lf);
    if (text.one_piece) {
        const std::string& joined = text.texts.front();
        if (door.local_display_on) console_write(door, joined + "\r\n");
        if (!door.local_mode) send_to_caller(door, joined + end);
        // Clamped before the cast: 40000 lines give row 32767 instead of a negative one.
        door.cursor_row = static_cast<int16_t>(
            std::min<size_t>(text.lines, std::numeric_limits<int16_t>::max()));
    } else {
        int page = 1;
        for (const std::string& l : text.texts) {
            if (door.local_display_on) console_write(door, l + "\r\n");
            if (!door.local_mode) send_to_caller(door, l + end);
            if (door.cursor_row < std::numeric_limits<int16_t>::max()) ++door.cursor_row;
            door.cursor_column = 1;
            // page starts at 1 and is raised after each line, so it reaches 22 once the 21st line
            // is out.
            if (++page == kPageLines + 1) {
                prompt_enter_or_exit(door);
                // Leaves only the loop; the closing pause below still follows if it was asked for.
                if (is_upper_e(door.input_text)) break;
                page = 1;
                clear_screen(door, 0);
            }
        }
    }

    if (pause_at_end) prompt_enter(door);
}

}  // namespace gw
