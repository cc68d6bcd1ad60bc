// The ANSI viewer: choose where to start, then page with N, P and Q (or the arrows and
// Page Up/Down); the caller's last-read screen is kept as the viewer counts it and saved
// on Q.
#include <string>

#include "app/app_state.h"
#include "app/gallery_catalog.h"
#include "door/input.h"
#include "output/display.h"
#include "door/text_file.h"
#include "platform/terminal_keys.h"
#include "system/services.h"

namespace gw {
namespace {

// A notice on row 21 for about two seconds, then blanked again.
void end_notice(Door& door, std::string_view text, int16_t col) {
    show_text(door, text, {.fg = 13, .bg = 0, .beep = true, .row = 21, .col = col, .newline = true});
    wait_seconds(door.machine, 2);
    show_text(door, std::string(text.size(), ' '), {.fg = 13, .bg = 0, .row = 21, .col = col, .newline = true});
}

constexpr int16_t kFileNotFound = 53;

// The caller's extended keys that page at once, as their command followed by ENTER does.
struct PagingKey {
    uint8_t scan;
    char command;
};
constexpr PagingKey kPagingKeys[] = {
    {scan::kRight, 'N'}, {scan::kPageDown, 'N'}, {scan::kLeft, 'P'}, {scan::kPageUp, 'P'},
};

// The command of an extended key (NUL + scan code), or 0 for one that does nothing here.
char paging_command(std::string_view key) {
    for (const PagingKey& k : kPagingKeys)
        if (static_cast<uint16_t>(key_code(key)) == k.scan << 8) return k.command;
    return 0;
}

int16_t plus_one(int16_t n) { return n < 32767 ? static_cast<int16_t>(n + 1) : n; }

}  // namespace

int16_t last_read_value(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 32767) return 32767;
    }
    return static_cast<int16_t>(value);
}

bool view_gallery(Door& door, BillboardState& bb) {
    bb.total_screens = bb.screens_loaded;
    if (bb.total_screens == 0) {
        show_text(door, "Sorry!  No ANSI's to read.", {.fg = 13, .bg = 0, .row = 21, .col = 28, .newline = true});
        wait_seconds(door.machine, 2);
        show_text(door, std::string(26, ' '), {.fg = 13, .bg = 0, .row = 21, .col = 28, .newline = true});
        return false;
    }

    show_view_menu(door);
    char choice =
        read_choice(door, "BSQ", {.echo_fg = 9, .echo_bg = 7, .prompt_fg = 13, .row = 13, .column = 15});
    bb.from_beginning = false;
    if (choice == 'B') {
        bb.from_beginning = true;
        bb.current_screen = 1;
    } else if (choice == 'S') {
        if (trim_blanks(bb.last_read_text) == "0") {
            bb.current_screen = 1;
        } else {
            bb.last_read = last_read_value(bb.last_read_text);
            if (bb.last_read > bb.total_screens) bb.last_read = bb.total_screens;
            bb.current_screen = static_cast<int16_t>(bb.last_read + 1);
            if (bb.current_screen > bb.total_screens) --bb.current_screen;
        }
    } else {
        erase_view_menu(door);
        return false;
    }

    clear_screen(door, 0);
    do {
        show_current_screen(door, bb);
        read_viewer_command(door, bb);
    } while (!bb.quit_viewer);
    save_caller_record(door, bb);
    return true;
}

void show_current_screen(Door& door, BillboardState& bb) {
    if (bb.current_screen == bb.total_screens) {
        bb.last_read = bb.current_screen;
    } else if (!bb.moved_back) {
        bb.last_read = plus_one(bb.last_read);
        if (bb.current_screen <= last_read_value(bb.last_read_text) && !bb.from_beginning)
            --bb.last_read;
    }
    bb.last_read_text = std::to_string(bb.last_read);

    clear_screen(door, 0);
    // The viewer's own open: a screen the catalogue names without a file ends the run
    // in the application's failure handler. A name that is not a plain DOS name (a path
    // out of the door directory, a drive) is never opened: it is a screen that is not
    // there.
    const Text& file = bb.screen_files[static_cast<size_t>(bb.current_screen)];
    std::string base = trim_blanks(file);
    if (base.ends_with(kScreenSuffix)) base.resize(base.size() - kScreenSuffix.size());
    if (!plain_dos_name(base))
        throw DoorError(kFileNotFound, "not a plain DOS file name: " + file, file,
                        "not a plain DOS file name");
    // Read once, as stored, and its lines found once: counted, then shown from them.
    const std::string bytes = door.machine.files.read_file(file);
    const TextPieces text = text_pieces(bytes);
    int line_count = 1 + static_cast<int>(text.lines());
    if (line_count <= kMaxScreenLines + 1) {
        show_text_pieces(door, text, false, false);
    } else {
        show_text(door, "The ANSI " + Text(trim_blanks(file)) + " is " + std::to_string(line_count - 20) +
                            " line(s) too long.",
                  {.fg = 14, .bg = 0, .row = 1, .col = 1});
        show_text(door, "Please write this information down and leave a message",
                  {.fg = 7, .bg = 0, .row = 3, .col = 1});
        show_text(door, "to the sysop notifying them of this error.", {.fg = 7, .bg = 0, .row = 4, .col = 1});
    }
    show_text(door, "\x1b[1;37mCommand: \x1b[0;31m[ ]", {.fg = 7, .bg = 0, .row = 22, .col = 1});
    show_text(door, "[N]ext  [P]rior  [Q]uit", {.fg = 7, .bg = 0, .row = 22, .col = 55});
}

void read_viewer_command(Door& door, BillboardState& bb) {
    bb.moved_back = false;
    bb.quit_viewer = false;
    show_text(door, "ANSI:", {.fg = 14, .bg = 0, .row = 22, .col = 22});
    show_text(door, std::to_string(bb.current_screen) + " of " + std::to_string(bb.total_screens) + "  ",
              {.fg = 15, .bg = 0, .row = 22, .col = 28});
    for (;;) {
        show_text(door, " ", {.fg = 15, .bg = 0, .row = 22, .col = 11});
        char command = read_choice(door, "NPQ",
                                   {.echo_fg = 15,
                                    .end_when_full = false,
                                    .prompt_fg = 15,
                                    .row = 22,
                                    .column = 11,
                                    .end_on_extended_key = true});
        if (command == 0 && (command = paging_command(door.input_text)) == 0) continue;
        if (command == 'Q') {
            bb.quit_viewer = true;
            return;
        }
        if (command == 'P') {
            if (bb.current_screen > 1) {
                bb.moved_back = true;
                --bb.current_screen;
                return;
            }
            end_notice(door, "Beginning of ANSI's!", 31);
        } else {
            if (bb.current_screen < bb.total_screens) {
                ++bb.current_screen;
                return;
            }
            end_notice(door, "End of ANSI's!", 33);
        }
    }
}

}  // namespace gw
