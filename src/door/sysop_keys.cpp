// The sysop's keys at the local console. Keys arrive here only from get_input's local
// keyboard path, never from the caller's line.
#include "door/sysop_keys.h"

#include <poll.h>

#include <string>
#include <vector>

#include "door/exit.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/time_carrier.h"
#include "output/display.h"
#include "output/status_bar.h"
#include "system/services.h"

namespace gw {

namespace {

constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kGreyOnBlack = 0x07;

// "HH:MM" of the clock.
std::string clock_hh_mm(const Door& door) {
    return door.machine.clock.now().clock_text().substr(0, 5);
}

// Blanks in black on white over both status rows, written cell by cell so the cursor
// never reaches row 25, column 80 (which would scroll).
void blank_status_rows(PcScreen& screen) {
    for (int row = 24; row <= 25; ++row)
        for (int col = 1; col <= PcScreen::kCols; ++col) screen.put_cell(row, col, ' ', kBlackOnWhite);
}

// The whole local screen cleared in grey on black inside a full-height window.
void clear_local_screen(PcScreen& screen) {
    screen.set_window(1, PcScreen::kRows);
    screen.set_attribute(kGreyOnBlack);
    screen.clear_window();
}

// Puts the cursor back at the remembered position on both screens.
void place_cursor_both(Door& door, int16_t row, int16_t col) {
    door.cursor_row = row;
    door.cursor_column = col;
    show_text(door, "", {.fg = 15, .bg = 0, .row = row, .col = col});
}

// A shown figure changed by the sysop; the status bar recomputes and shows it at once.
template <typename T, T DoorState::*Field, int Delta>
void adjust(Door& door) {
    door.*Field = static_cast<T>(door.*Field + Delta);
    draw_status_bar(door);
}

void help_line(Door& door) { toggle_help_line(door); }

// The toggle flips, then the help variant is forced on so the sysop sees the new state.
template <bool DoorState::*Flag>
void toggle(Door& door) {
    door.*Flag = !(door.*Flag);
    door.help_line_shown = false;
    toggle_help_line(door);
}

void throw_out(Door& door) {
    door.end_reason = "sent back by the sysop (F8)";
    door_exit(door, ExitMode::kFarewell);
}

void local_display_switch(Door& door) {
    PcScreen& screen = door.machine.screen;
    if (!door.local_display_on) {
        door.local_display_on = true;
        screen.set_window(1, PcScreen::kRows);
        screen.place_cursor(24, 1, true);
        blank_status_rows(screen);
        screen.set_colour(7, 0);
        screen.set_window(1, 23);
        screen.place_cursor(1, 1, true);
        draw_status_bar(door);
    } else {
        door.local_display_on = false;
        screen.set_window(1, PcScreen::kRows);
        screen.set_colour(7, 0);
        screen.place_cursor(1, 1, false);
        screen.clear_all(kGreyOnBlack);
    }
    door.machine.present();
}

// PCBoard's sysop-next flag: blank when it already shows the key's letter, else the
// letter (so ALT-X turns an "N" straight into "X"). The bar is redrawn for any format.
template <char Letter>
void sysop_next(Door& door) {
    if (door.drop_file_type == kPcboardSys || door.drop_file_type == kUsersSys)
        door.sysop_next_flag = door.sysop_next_flag == std::string(1, Letter) ? " " : std::string(1, Letter);
    if (door.local_display_on) draw_status_bar(door);
}

// What the shell and the chat put aside and give back when they are done: the screen,
// the cursor, the line being typed under them and its prompt's flag (a prompt may be
// waiting under us; our own pause must not use up its flag).
struct PutAside {
    PcScreen::Cells cells{};
    int16_t row = 0;
    int16_t col = 0;
    std::string input_text;
    bool prompt_pending = false;
};

PutAside put_aside(const Door& door) {
    PutAside saved{.row = door.cursor_row,
                   .col = door.cursor_column,
                   .input_text = door.input_text,
                   .prompt_pending = door.prompt_pending};
    save_screen(door.machine.screen, saved.cells);
    return saved;
}

void take_back(Door& door, const PutAside& saved) {
    repaint_screen(door, saved.cells);
    place_cursor_both(door, saved.row, saved.col);
    door.input_text = saved.input_text;
    door.prompt_pending = saved.prompt_pending;
}

// While the shell runs, the run is watched as anywhere else: a stop request or the
// caller hanging up must end it at once, and output for the caller goes on going out.
bool run_must_end(Door& door) {
    door.machine.line.service();
    return stop_requested(door) || (!door.local_mode && caller_gone(door));
}

std::vector<pollfd> line_descriptors(const Door& door) {
    std::vector<pollfd> fds;
    const SerialLine& line = door.machine.line;
    if (door.local_mode) return fds;
    if (line.poll_fd() >= 0) fds.push_back(pollfd{line.poll_fd(), line.poll_events(), 0});
    if (line.output_fd() >= 0) fds.push_back(pollfd{line.output_fd(), POLLOUT, 0});
    return fds;
}

void dos_shell(Door& door) {
    PcScreen& screen = door.machine.screen;
    const PutAside saved = put_aside(door);

    new_lines(door, 1);
    show_text(door, "Sysop has exited to DOS ...", {.fg = 12, .bg = 0, .newline = true});
    new_lines(door, 1);

    clear_local_screen(screen);
    door.machine.present();
    if (door.machine.shell)
        door.machine.shell->run({.descriptors = [&door] { return line_descriptors(door); },
                                 .must_end = [&door] { return run_must_end(door); }});
    clear_local_screen(screen);
    door.machine.present();
    // A shell cut short by a stop or a hang-up: the run ends the way it would elsewhere.
    watch_line(door);

    // Time spent in the shell is not the caller's inactivity.
    restart_idle(door);

    clear_screen(door, 0);
    new_lines(door, 2);
    show_text(door, "I'm back. Thanks for waiting!", {.fg = 11, .bg = 0, .newline = true, .centre = true});
    prompt_enter(door);
    take_back(door, saved);
}

void chat(Door& door) {
    if (door.chat_active) return;
    PcScreen& screen = door.machine.screen;

    const bool display_was_on = door.local_display_on;
    door.local_display_on = true;
    const PutAside saved = put_aside(door);
    // The flag of a prompt waiting under us would swallow the line end of the first
    // chat line.
    door.prompt_pending = false;

    clear_screen(door, 0);
    show_text(door, "Sysop CHAT active at " + clock_hh_mm(door), {.fg = 15, .bg = 0, .newline = true});

    const int16_t start_minute = minute_of_day(door);
    door.chat_active = true;
    door.cursor_row = 3;
    door.cursor_column = 1;

    // Each pass is one line typed by either side; the sysop's ESC ends the chat.
    for (;;) {
        place_local_cursor(door, door.cursor_row, door.cursor_column);
        if (door.input_text == "\x1b") break;
        get_input(door, {.echo_fg = 10, .end_when_full = true, .prompt_fg = 11, .echo = true});
    }

    door.input_text.clear();
    new_lines(door, 2);
    show_text(door, "Sysop CHAT ended at " + clock_hh_mm(door), {.fg = 15, .bg = 0, .newline = true});

    // The chat does not use up the caller's time.
    int chat_minutes = minute_of_day(door) - start_minute;
    if (chat_minutes < 0) chat_minutes += 1440;
    door.time_adjust = static_cast<int16_t>(door.time_adjust - chat_minutes);
    draw_status_bar(door);

    door.chat_active = false;
    door.local_display_on = display_was_on;
    if (!display_was_on) {
        clear_local_screen(screen);
        door.machine.present();
    }

    prompt_enter(door);
    take_back(door, saved);
}

struct SysopKey {
    int16_t code;
    void (*act)(Door&);
};

// Codes are key_code values: extended keys are the scan code times 256.
constexpr SysopKey kSysopKeys[] = {
    {0x4800, adjust<int16_t, &DoorState::time_adjust, -5>},     // Up arrow: 5 minutes more
    {0x5000, adjust<int16_t, &DoorState::time_adjust, +5>},     // Down arrow: 5 minutes less
    {0x4B00, adjust<int32_t, &DoorState::security_level, -1>},  // Left arrow
    {0x4D00, adjust<int32_t, &DoorState::security_level, +1>},  // Right arrow
    {0x4700, help_line},                          // HOME
    {0x3D00, toggle<&DoorState::printer_on>},     // F3
    {0x3E00, toggle<&DoorState::page_bell_on>},   // F4
    {0x3F00, dos_shell},                          // F5
    {0x4100, toggle<&DoorState::caller_alarm_on>},// F7
    {0x4200, throw_out},                          // F8
    {0x4300, local_display_switch},               // F9
    {0x4400, chat},                               // F10
    {0x2D00, sysop_next<'X'>},                    // ALT-X
    {0x3100, sysop_next<'N'>},                    // ALT-N
    // ESC (27) ends a chat line inside get_input; nothing to do here.
};

}  // namespace

void sysop_key(Door& door, int16_t code) {
    for (const SysopKey& key : kSysopKeys) {
        if (key.code == code) {
            key.act(door);
            return;
        }
    }
}

void repaint_screen(Door& door, const PcScreen::Cells& cells) {
    clear_screen(door, 0);

    struct Colours {
        int16_t fg = 0, bg = 0;
        bool blink = false;
        bool operator==(const Colours&) const = default;
    };
    auto colours_of = [](uint16_t cell) {
        Colours c;
        split_attribute(c.fg, c.bg, static_cast<uint8_t>(cell >> 8));
        c.blink = c.fg > 15;
        c.fg = static_cast<int16_t>(c.fg % 16);
        return c;
    };
    auto print = [&door](const std::string& text, const Colours& c, bool newline) {
        show_text(door, text, {.fg = c.fg, .bg = c.bg, .blink = c.blink, .newline = newline});
    };

    Colours run_colours = colours_of(cells[0]);
    std::string run;
    for (int row = 1; row <= 23; ++row) {
        for (int col = 1; col <= PcScreen::kCols; ++col) {
            const uint16_t cell = cells[(row - 1) * PcScreen::kCols + (col - 1)];
            const char ch = static_cast<char>(cell & 0xFF);
            const Colours c = colours_of(cell);
            if (c == run_colours) {
                run += ch;
            } else {
                print(run, run_colours, false);
                print(std::string(1, ch), c, false);
                run.clear();
                run_colours = c;
            }
        }
        print(run, run_colours, row < 23);
        run.clear();
    }

    // The console wraps as soon as column 80 is written, so the full rows 22 and 23 have
    // scrolled the local text window on their way; the caller's copy is right. Put the
    // saved cells back directly so the sysop, too, sees the screen as it was.
    if (door.local_display_on) {
        PcScreen& screen = door.machine.screen;
        for (int row = 1; row <= 23; ++row)
            for (int col = 1; col <= PcScreen::kCols; ++col) {
                const uint16_t cell = cells[(row - 1) * PcScreen::kCols + (col - 1)];
                screen.put_cell(row, col, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
            }
        door.machine.present();
    }
}

}  // namespace gw
