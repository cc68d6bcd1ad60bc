// Key input: the caller's line and the sysop's keyboard read in one loop, with the time,
// inactivity and carrier checks on every pass.
#include "door/input.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/sysop_keys.h"
#include "core/caller_output.h"
#include "door/time_carrier.h"
#include "door/waiting.h"
#include "output/display.h"
#include "platform/terminal_keys.h"
#include "platform/run_signals.h"
#include "system/services.h"

namespace gw {

namespace {

constexpr int kCtrlC = 3;
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kDel = 127;
constexpr size_t kMaxWrappedPieces = 20;
// Keys the line's buffer may answer in a row before a pass runs its checks again.
constexpr int kKeysBetweenChecks = 64;

// The pieces of one line that word wrap has moved off the screen line.
struct Wrapped {
    std::vector<std::string> pieces;
    size_t length = 0;

    void push(std::string piece) {
        length += piece.size();
        pieces.push_back(std::move(piece));
    }
    std::string pop() {
        std::string piece = std::move(pieces.back());
        pieces.pop_back();
        length -= piece.size();
        return piece;
    }
    bool full() const { return pieces.size() >= kMaxWrappedPieces; }
};

// Code of the first character of a key (0 for none and for an extended key).
int first_code(std::string_view key) {
    return key.empty() ? 0 : static_cast<unsigned char>(key[0]);
}

// The highest character code a line takes.
int highest_taken(const InputOptions& o) { return o.eight_bit ? 254 : 127; }

// One position back: one column left, from column 1 to column 80 of the row above,
// never before row 1, column 1.
void step_back(int16_t& row, int16_t& col) {
    if (col > 1) {
        --col;
    } else if (row > 1) {
        --row;
        col = 80;
    }
}

void backspace(Door& door, Wrapped& wrapped, int16_t start_column) {
    if (!door.input_text.empty()) {
        if (door.local_display_on) {
            local_backspace(door.machine.screen, door.cursor_row, door.cursor_column);
        } else {
            step_back(door.cursor_row, door.cursor_column);
        }
        if (!door.local_mode) send_to_caller(door, "\b \b");
        door.input_text.pop_back();
        place_local_cursor(door, door.cursor_row, door.cursor_column);
    }
    if (door.input_text.empty() && !wrapped.pieces.empty()) {
        // Back into the line above: its piece becomes the line being edited again.
        const bool first = wrapped.pieces.size() == 1;
        door.input_text = wrapped.pop();
        door.cursor_row = static_cast<int16_t>(door.cursor_row - 1);
        door.cursor_column = static_cast<int16_t>(door.input_text.size() +
                                                  (first ? start_column : 1));
        show_text(door, "", {.fg = colour::black, .row = door.cursor_row, .col = door.cursor_column});
    }
}

// Moves the last word to the next line once the echo has reached column 80.
void word_wrap(Door& door, Wrapped& wrapped, const InputOptions& o) {
    if (door.cursor_column < 80) return;
    std::string& text = door.input_text;
    const size_t blank = text.rfind(' ');
    if (blank == std::string::npos) return;
    const std::string rest = text.substr(blank + 1);
    wrapped.push(text.substr(0, blank + 1));
    door.cursor_column = static_cast<int16_t>(door.cursor_column - rest.size());
    show_text(door, std::string(rest.size(), ' '),
              {.fg = o.echo_fg, .bg = o.echo_bg, .newline = true});
    show_text(door, rest, {.fg = o.echo_fg, .bg = o.echo_bg});
    text = rest;
}

// Would this character, echoed, need a 21st wrapped piece?
bool wrap_table_full(const Door& door, const Wrapped& wrapped, const InputOptions& o, char c) {
    if (!o.echo || !wrapped.full() || door.cursor_column + 1 < 80) return false;
    return c == ' ' || door.input_text.find(' ') != std::string::npos;
}

enum class Outcome { kGoOn, kComplete };

Outcome accept_character(Door& door, Wrapped& wrapped, const InputOptions& o, char c) {
    restart_idle(door);
    door.raw_next_output = true;
    const size_t total = door.input_text.size() + wrapped.length;
    const bool at_max = o.max_length > 0 && total >= static_cast<size_t>(o.max_length);
    if ((at_max && !o.end_when_full) || wrap_table_full(door, wrapped, o, c)) {
        show_text(door, "", {.fg = colour::black, .beep = true});  // refused: the caller's bell
        return Outcome::kGoOn;
    }
    if (o.echo)
        show_text(door, std::string(1, c), {.fg = o.echo_fg, .bg = o.echo_bg});
    door.input_text += c;
    door.raw_next_output = false;
    if (o.echo) word_wrap(door, wrapped, o);

    const size_t now_total = door.input_text.size() + wrapped.length;
    if (o.max_length > 0 && now_total >= static_cast<size_t>(o.max_length) &&
        o.end_when_full)
        return Outcome::kComplete;
    return Outcome::kGoOn;
}

enum class Reading { kLine, kOneKey };

void read_keys(Door& door, const InputOptions& o, Reading reading);

}  // namespace

int16_t key_code(std::string_view key) {
    if (key.empty()) return 0;
    unsigned code = static_cast<unsigned char>(key[0]);
    if (key.size() > 1) code += 256u * static_cast<unsigned char>(key[1]);
    return static_cast<int16_t>(static_cast<uint16_t>(code));
}

void flush_input(Door& door, int16_t which) {
    if (which != 2) door.machine.line.purge_input();
    if (which != 1) flush_keyboard(door.machine);
}

void sysop_key_pass(Door& door, const std::string& key) {
    // The sysop's terminal is raw: its Ctrl-C is a key, and ends the run as SIGINT would
    // (a caller's Ctrl-C never does).
    if (key == std::string(1, static_cast<char>(kCtrlC))) {
        request_stop(SIGINT);
        on_stop_request(door);
    }
    restart_idle(door);
    door.last_key_code = key_code(key);
    sysop_key(door, door.last_key_code);
}

void get_input(Door& door, const InputOptions& o) { read_keys(door, o, Reading::kLine); }

std::string wait_for_key(Door& door, int32_t timeout) {
    read_keys(door, {.timeout = timeout, .keep_idle = true, .eight_bit = true}, Reading::kOneKey);
    return door.input_text;
}

namespace {

// get_input's loop; for wait_for_key it ends at the first key of any kind.
void read_keys(Door& door, const InputOptions& o, Reading reading) {
    Machine& m = door.machine;
    door.input_text.clear();
    if (!o.keep_idle) restart_idle(door);
    const int64_t start = door.kit.run_clock.seconds();  // the input's own time-out counts from here
    Wrapped wrapped;

    if (reading == Reading::kLine)
        show_text(door, o.prompt,
                  {.fg = o.prompt_fg, .bg = o.prompt_bg, .row = o.row, .col = o.column, .markup = true});
    // The answer is complete once its prompt is: it goes out now, in one piece, ahead of
    // the first pass's checks.
    if (!door.local_mode) m.line.flush_output();
    // Where typing begins, so backspacing into the first wrapped piece comes back here.
    const int16_t start_column = door.cursor_column;
    const int top = highest_taken(o);

    HalfMinuteRefresh half_minute;
    // The checks of a pass (the time, the status refresh, the sysop's keyboard, the door's
    // tick) look at what only the clock or a wait can change: a pass that follows one that
    // took a key from the line's buffer skips them, up to kKeysBetweenChecks keys in a
    // row, so a flood of keys costs what taking the keys costs.
    int keys_unchecked = 0;
    for (;;) {
        const bool checks = keys_unchecked == 0;
        if (checks) {
            check_time(door, door.last_key_time);
            half_minute.pass(door);
        }

        if (stop_requested(door)) on_stop_request(door);
        int serial = 0;
        // While output waits for the caller, the caller's keys wait too (as they did
        // behind a sending UART); the sysop's keys, the clock and the carrier do not.
        const bool output_held = !door.local_mode && m.line.output_held();
        if (!door.local_mode) {
            if (caller_gone(door)) on_carrier_lost(door);
            if (!output_held) serial = m.line.read_char();
            check_carrier_event(door);
            if (door.use_fossil && serial == '*') serial = 0;
            // What today's terminals send for Backspace.
            if (serial == kDel) serial = kBackspace;
            door.last_key_code = static_cast<int16_t>(static_cast<uint16_t>(serial));
        }
        // A key the caller's terminal sent as a sequence (an arrow, F1): an extended key.
        const int extended = serial > 255 ? serial : 0;
        if (extended) serial = 0;

        std::string key;
        if (checks && m.keyboard && m.keyboard->key_waiting()) key = m.keyboard->read_key();
        const int local = first_code(key);
        const bool local_char = key.size() == 1;
        const auto taken = [top](int code) { return code >= 32 && code <= top; };

        if (reading == Reading::kOneKey) {
            // Any key of the caller's, or a character the sysop types for them (the local
            // key wins, as below); the sysop's function keys go on to the sysop.
            std::string got;
            if (local_char && local != kCtrlC) {
                got = key;
            } else if (extended != 0) {
                got = extended_key(static_cast<uint8_t>(extended >> 8));
            } else if (serial != 0) {
                got = std::string(1, static_cast<char>(serial));
            }
            if (!got.empty()) {
                restart_idle(door);
                door.last_key_code = key_code(got);
                door.input_text = got;
                return;
            }
        }

        Outcome outcome = Outcome::kGoOn;
        if (serial == kBackspace || (local_char && local == kBackspace)) {
            backspace(door, wrapped, start_column);
        } else if (serial == kEnter || (local_char && local == kEnter)) {
            outcome = Outcome::kComplete;
        } else if (local_char && taken(local) && serial <= top) {
            outcome = accept_character(door, wrapped, o, static_cast<char>(local));
        } else if (taken(serial) && local <= top) {
            outcome = accept_character(door, wrapped, o, static_cast<char>(serial));
        }
        if (outcome == Outcome::kComplete) break;

        if (!key.empty()) {
            sysop_key_pass(door, key);
            if (door.chat_active && key == std::string(1, static_cast<char>(kEsc))) {
                door.input_text = std::string(1, static_cast<char>(kEsc));
                return;
            }
        }

        if (extended && o.end_on_extended_key) {
            restart_idle(door);
            door.input_text = extended_key(static_cast<uint8_t>(extended >> 8));
            return;
        }

        if (checks) tick_pass(door);
        if (o.timeout != 0 && door.kit.run_clock.seconds() - start > std::labs(o.timeout)) {
            door.input_text = reading == Reading::kLine ? "-1" : "";
            return;
        }

        // Nothing came: what this answer gathered goes out now, in one piece. The waiter
        // only sees the line's descriptor, not what the kit already holds: a byte that
        // read as nothing may have more behind it.
        const bool caller_key = serial != 0 || extended != 0;
        keys_unchecked = caller_key && key.empty() ? (keys_unchecked + 1) % kKeysBetweenChecks : 0;
        if (!caller_key && key.empty()) {
            m.present();
            if (door.local_mode || m.line.output_held() || caller_chars_waiting(door) == 0)
                m.waiter.wait_for_input();
        }
    }

    if (door.prompt_pending) {
        door.prompt_pending = false;
    } else {
        new_lines(door, 1);
    }
    if (!wrapped.pieces.empty()) {
        std::string whole;
        for (const std::string& piece : wrapped.pieces) whole += piece;
        door.input_text = whole + door.input_text;
    }
}

}  // namespace

}  // namespace gw
