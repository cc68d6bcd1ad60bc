// The standard pauses. The coloured forms sit on row 23 and are wiped afterwards; the
// plain forms stay in the scrolling text.
#include "door/prompts.h"

#include <string>

#include "door/input.h"
#include "output/display.h"

namespace gw {

namespace {

constexpr const char* kEnterColoured = " Press (%}ENTER}) to Continue ";
constexpr const char* kEnterPlain = " Press (ENTER) to Continue ";
constexpr int kEnterPlainIndent = 27;
constexpr const char* kEnterOrExitColoured = " Press (%}ENTER}) to Continue or (%}E}) to Exit ";
constexpr const char* kEnterOrExitPlain = "Press (ENTER) to Continue or (E) to Exit";
constexpr int kEnterOrExitPlainIndent = 20;

void show_coloured(Door& door, const char* text) {
    show_text(door, text, {.fg = 12, .bg = 0, .row = 23, .col = 1, .centre = true, .markup = true});
}

}  // namespace

void prompt_enter(Door& door) {
    if (door.cursor_row == 23) new_lines(door, 1);
    const int16_t row = door.cursor_row;
    const int16_t col = door.cursor_column;
    if (door.remote_ansi) {
        clear_to_eol(door, 23, 1, 0);
        show_coloured(door, kEnterColoured);
    } else {
        if (door.cursor_row < 23) new_lines(door, 1);
        show_text(door, std::string(kEnterPlainIndent, ' ') + kEnterPlain, {.fg = 15, .bg = 0});
    }
    door.prompt_pending = true;
    get_input(door, {.max_length = 80, .prompt_fg = 11});
    if (door.remote_ansi) {
        clear_to_eol(door, 23, 1, 0);
        door.cursor_row = row;
        door.cursor_column = col;
    }
}

void prompt_enter_or_exit(Door& door) {
    if (door.cursor_row == 23) new_lines(door, 1);
    // Remembered before row 23 is cleared: the clear moves the cursor there.
    const int16_t row = door.cursor_row;
    const int16_t col = door.cursor_column;
    // A terminal without ANSI would show the clear sequence as text.
    if (row != 23 && door.remote_ansi) clear_to_eol(door, 23, 1, 0);
    if (door.remote_ansi) {
        show_coloured(door, kEnterOrExitColoured);
    } else {
        if (door.cursor_row < 23) new_lines(door, 1);
        show_text(door, std::string(kEnterOrExitPlainIndent, ' ') + kEnterOrExitPlain,
                  {.fg = 15, .bg = 0, .newline = true});
    }
    door.prompt_pending = true;
    get_input(door, {.max_length = 1, .echo_fg = 10, .end_when_full = true, .prompt_fg = 11});
    if (door.remote_ansi) {
        clear_to_eol(door, 23, 1, 0);
        door.cursor_row = row;
        door.cursor_column = col;
    }
}

}  // namespace gw
