// The program's entry and main flow: start the kit, make sure the caller can see ANSI,
// load the setup, title, caller record and gallery, then run the main menu.
#include "app/billboard.h"

#include <new>

#include "app/app_state.h"
#include "door/exit.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/start.h"
#include "output/display.h"
#include "output/fatal_error.h"
#include "door/text_file.h"
#include "system/services.h"

namespace gw {
namespace {

// The code of an exhausted memory, which carries no code of its own.
constexpr int16_t kOutOfMemory = 7;

void refuse_non_ansi(Door& door) {
    clear_screen(door, 0);
    show_text(door, "This door program requires ANSI.SYS compatibility.",
              {.fg = 7, .bg = 0, .row = 1, .col = 1, .newline = true});
    show_text(door, "Returning you back to the BBS...", {.fg = 7, .bg = 0, .row = 2, .col = 1, .newline = true});
    // Leaves the two lines readable for three seconds before door_exit adds the farewell.
    wait_seconds(door.machine, 3);
    door.end_reason = "refused: the terminal did not answer the ANSI query";
    door_exit(door, ExitMode::kFarewell);
}

struct QuestionLine {
    int16_t row;
    std::string_view text;
};
// Rows 5 and 8 are left out and stay blank on the cleared screen. The last line and the key
// position in ask_ansi_question belong together: changing its row or wording means moving the key
// too.
const QuestionLine kAnsiQuestion[] = {
    {1, "The program has detected that your board setting is"},
    {2, "for a non-ANSI mode.  This door uses ANSI graphics."},
    {3, "Therefore, you must have an ANSI compatiable system."},
    {4, "Does your system support ANSI graphics?"},
    {6, "[Y] - Yes.  This means you can play."},
    {7, "[N] - No.   Quits back to the BBS."},
    {9, "Make your selection:  [ ]"},
};

// True when the caller answers Y.
bool ask_ansi_question(Door& door) {
    clear_screen(door, 0);
    for (const QuestionLine& q : kAnsiQuestion)
        show_text(door, q.text, {.fg = 7, .bg = 0, .row = q.row, .col = 1, .newline = true});
    // Column 24 is the blank between the brackets: the label takes columns 1-20, two blanks
    // follow, and "[" stands in 23. Keys are upper-cased and anything but Y or N is not accepted,
    // so false always means N.
    return read_choice(door, "YN", {.echo_fg = 7, .prompt_fg = 13, .row = 9, .column = 24}) == 'Y';
}

void leave(Door& door, BillboardState& bb) {
    clear_screen(door, 0);
    show_goodbye_screen(door);
    prompt_enter(door);
    clear_screen(door, 0);
    // Put back only after the last screens, which still need ANSI, and before door_exit, which
    // writes the drop file back for the BBS.
    door.ansi_graphics = bb.saved_ansi_graphics;
    door.end_reason = "quit";
    door_exit(door, ExitMode::kFarewell);
}

// The outer loop redraws the menu and the inner one reads keys, until a branch that has
// overwritten the screen sets redraw. The only way out is the exception that ends the run.
[[noreturn]] void main_menu(Door& door, BillboardState& bb) {
    for (;;) {
        clear_screen(door, 0);
        show_main_menu(door);
        bool redraw = false;
        while (!redraw) {
            // Drops keys typed ahead on either side, so that a leftover key cannot pick a menu
            // entry.
            flush_input(door, 0);
            // Repaints the choice cell, wiping the key echoed there when the menu was kept without
            // a redraw.
            show_text(door, " ", {.fg = 0, .bg = 7, .row = 16, .col = 51});
            char menu_key = read_choice(
                door, "VMICQ", {.echo_fg = 9, .echo_bg = 7, .prompt_fg = 13, .row = 16, .column = 51});
            switch (menu_key) {
                case 'V':
                    // False means no viewing took place: the menu stays as drawn and the next key
                    // is read.
                    redraw = view_gallery(door, bb);
                    break;
                case 'I':
                    show_instructions(door);
                    redraw = true;
                    break;
                case 'M':
                    clear_screen(door, 0);
                    // Both flags are off because the screen is already cleared and prompt_enter
                    // follows; a pause at the end would ask for ENTER twice.
                    show_text_file(door, "SYSOPMES.DOC", false, false);
                    prompt_enter(door);
                    redraw = true;
                    break;
                case 'C':
                    clear_screen(door, 0);
                    show_company_screen(door);
                    prompt_enter(door);
                    redraw = true;
                    break;
                // Only Q gets here, since read_choice returns nothing outside its key list.
                default:
                    leave(door, bb);
            }
        }
    }
}

// The caller's place is kept in PLAYERS.DAT, where SETUP.DAT says: a directory the door
// may not write it in is refused before the caller sees anything, not found out after
// the title. A SETUP.DAT that cannot be read is reported where it always was: false, and
// it is read again there.
bool check_players_file(Door& door, BillboardState& bb) {
    try {
        read_setup(door, bb);
    } catch (const DoorError&) {
        return false;
    }
    require_writable(door, bb.players_path);
    return true;
}

[[noreturn]] void fail(Door& door, BillboardState& bb, int16_t code) {
    door.ansi_graphics = bb.saved_ansi_graphics;
    report_fatal_error(door, code, 0);
}

// The visit, on a started door. The application's own failures end in the fatal report
// (location 0) with the caller's ANSI setting put back; ProgramEnd is neither of the
// caught types and passes through.
[[noreturn]] void visit(Door& door, BillboardState& bb) {
    bb.saved_ansi_graphics = door.ansi_graphics;
    try {
        const bool setup_read = check_players_file(door, bb);
        detect_ansi(door);
        if (!door.remote_ansi) refuse_non_ansi(door);

        // Taken again after the detection and before the setting is switched on below; leave and
        // fail restore this value.
        bb.saved_ansi_graphics = door.ansi_graphics;
        if (!door.ansi_graphics) {
            if (!ask_ansi_question(door)) {
                clear_screen(door, 0);
                door.end_reason = "refused: the caller answered N to the ANSI question";
                door_exit(door, ExitMode::kFarewell);
            }
            door.ansi_graphics = true;
        }

        if (!setup_read) read_setup(door, bb);
        show_title_screen(door);
        prompt_enter(door);
        find_caller_record(door, bb);
        load_gallery(door, bb);
        bb.moved_back = false;
        bb.from_beginning = false;
        main_menu(door, bb);
    } catch (const DoorError& e) {
        // For example, a PLAYERS.DAT that another process keeps locked for 30 seconds during the
        // look-up arrives here with code 70.
        fail(door, bb, e.code);
    } catch (const std::bad_alloc&) {
        fail(door, bb, kOutOfMemory);
    }
}

}  // namespace

void run_billboard(Door& door, BillboardState& bb) {
    // Capturing bb by reference is sound because the caller's object outlives the run, which ends
    // by unwinding through this frame.
    run_door_on(door, kBillboardDoor, [&bb](Door& d) { visit(d, bb); });
}

void run_billboard(Door& door) {
    BillboardState bb;
    run_billboard(door, bb);
}

void billboard_visit(Door& door) {
    BillboardState bb;
    visit(door, bb);
}

}  // namespace gw
