// Text-file display: screen files and the sysop's message go to both screens exactly
// as stored. Files that move the cursor without counts go out in one piece, since
// paging them would tear the picture apart.
#include "door/text_file.h"

#include <algorithm>
#include <array>
#include <cstring>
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

namespace {

constexpr char kCtrlZ = 26;

const char* find(std::string_view s, size_t from, char c) {
    if (from >= s.size()) return nullptr;
    return static_cast<const char*>(std::memchr(s.data() + from, c, s.size() - from));
}

// The bytes the lines are read from: up to the first Ctrl-Z.
std::string_view before_ctrl_z(std::string_view bytes) {
    const char* z = find(bytes, 0, kCtrlZ);
    return z ? bytes.substr(0, static_cast<size_t>(z - bytes.data())) : bytes;
}

// Hands each line of bytes (no Ctrl-Z in them) to take, NULs still in it: a line ends at
// CR and an LF right after it; bytes after the last line end are a line too.
template <class Take>
void each_line(std::string_view bytes, Take take) {
    size_t at = 0;
    while (at < bytes.size()) {
        const char* cr = find(bytes, at, '\r');
        if (!cr) {
            take(bytes.substr(at));
            return;
        }
        const auto end = static_cast<size_t>(cr - bytes.data());
        take(bytes.substr(at, end - at));
        at = end + 1;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
}

}  // namespace

void scan_text_lines(std::string_view bytes, TextLines& out) {
    out.lines.clear();
    out.kept.clear();
    bytes = before_ctrl_z(bytes);
    const bool nuls = find(bytes, 0, '\0') != nullptr;
    // Reserved whole (and never on the string's own small buffer), so the views into it
    // stay where they are, also when the lines are moved.
    if (nuls) out.kept.reserve(std::max<size_t>(bytes.size(), 64));
    each_line(bytes, [&](std::string_view line) {
        if (!nuls || !find(line, 0, '\0')) {
            out.lines.push_back(line);
            return;
        }
        const size_t from = out.kept.size();
        for (size_t i = 0; i < line.size();) {
            const char* nul = find(line, i, '\0');
            const size_t stop = nul ? static_cast<size_t>(nul - line.data()) : line.size();
            out.kept.append(line.data() + i, stop - i);
            i = stop + 1;
        }
        out.lines.emplace_back(out.kept.data() + from, out.kept.size() - from);
    });
}

size_t count_text_lines(std::string_view bytes) {
    size_t n = 0;
    each_line(before_ctrl_z(bytes), [&](std::string_view) { ++n; });
    return n;
}


// The final bytes of the count-less moves: ESC [ A, B, C, D and S, in either case.
constexpr std::array<bool, 256> make_moves() {
    std::array<bool, 256> t{};
    for (char c : std::string_view("ABCDSabcds")) t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr std::array<bool, 256> kMoveFinal = make_moves();

// Sixteen bytes at a time, the three of a move looked at in place: art holds an ESC
// every few bytes, too many to find one by one.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

bool moves_cursor(std::string_view line) {
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const size_t n = line.size();
    size_t i = 0;
    for (; i + 18 <= n; i += 16) {
        Bytes16 esc, bracket, final;
        std::memcpy(&esc, p + i, 16);
        std::memcpy(&bracket, p + i + 1, 16);
        std::memcpy(&final, p + i + 2, 16);
        const Bytes16 lower = final | 0x20;
        const auto hit = (esc == 27) & (bracket == '[') & ((lower - 'a' < 4) | (lower == 's'));
        uint64_t halves[2];
        std::memcpy(halves, &hit, 16);
        if (halves[0] | halves[1]) return true;
    }
    for (i += 2; i < n; ++i)
        if (kMoveFinal[p[i]] && p[i - 1] == '[' && p[i - 2] == 27) return true;
    return false;
}

TextPieces text_pieces(std::string_view bytes) {
    TextPieces pieces;
    scan_text_lines(bytes, pieces.text);
    pieces.one_piece = std::any_of(pieces.text.lines.begin(), pieces.text.lines.end(),
                                   [](std::string_view l) { return moves_cursor(l); });
    return pieces;
}

// A NUL follows each piece, and the line end is added only when the pieces are separate lines.
std::string caller_piece_end(const TextPieces& pieces, std::string_view cr_lf) {
    std::string end(1, '\0');
    if (!pieces.one_piece) end += cr_lf;
    return end;
}

void append_caller_bytes(const TextPieces& pieces, size_t first, size_t count, std::string_view end,
                         std::string& out) {
    const std::vector<std::string_view>& lines = pieces.text.lines;
    for (size_t i = first; i < lines.size() && i - first < count; ++i) {
        out += lines[i];
        if (!pieces.one_piece) out += end;
    }
    if (pieces.one_piece) out += end;
}

std::string caller_text(std::string_view bytes, std::string_view cr_lf) {
    const TextPieces text = text_pieces(bytes);
    const std::string end = caller_piece_end(text, cr_lf);
    std::string out;
    out.reserve(bytes.size() + text.lines() * end.size() + 1);
    append_caller_bytes(text, 0, text.lines(), end, out);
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
    show_text_pieces(door, text_pieces(bytes), pause_at_end, clear_first);
}

void show_text_pieces(Door& door, const TextPieces& text, bool pause_at_end, bool clear_first) {
    if (clear_first)
        clear_screen(door, 0);
    else
        show_text(door, "", {.fg = kTextStartFg, .bg = kTextStartBg, .row = 1, .col = 1});

    // The lines go out as they were read, each followed by its end: the caller gets the
    // bytes a joined copy would give, gathered by the line.
    const std::string end = caller_piece_end(text, door.cr_lf);
    if (text.one_piece) {
        if (door.local_display_on) {
            for (std::string_view l : text.text.lines) console_write(door, l);
            console_write(door, "\r\n");
        }
        if (!door.local_mode) {
            for (std::string_view l : text.text.lines) send_to_caller(door, l);
            send_to_caller(door, end);
        }
        door.cursor_row = static_cast<int16_t>(
            std::min<size_t>(text.lines(), std::numeric_limits<int16_t>::max()));
    } else {
        int page = 1;
        for (std::string_view l : text.text.lines) {
            if (door.local_display_on) {
                console_write(door, l);
                console_write(door, "\r\n");
            }
            if (!door.local_mode) {
                send_to_caller(door, l);
                send_to_caller(door, end);
            }
            if (door.cursor_row < std::numeric_limits<int16_t>::max()) ++door.cursor_row;
            door.cursor_column = 1;
            if (++page == kPageLines + 1) {
                prompt_enter_or_exit(door);
                if (is_upper_e(door.input_text)) break;
                page = 1;
                clear_screen(door, 0);
            }
        }
    }

    if (pause_at_end) prompt_enter(door);
}

}  // namespace gw
