// <gatewick/input.h>: reading what the caller (or the sysop on the caller's behalf)
// types, and the standard pauses.
//
// Every key goes through get_input or wait_for_key: they read the caller's line and the
// sysop's keyboard in one loop, and while they wait they keep the time limit, the
// inactivity limit and the carrier, refresh the sysop's status bar, hand the sysop's
// function keys (time, chat, shell, F8 ...) to the kit and run the door's tick
// (on_tick). pause waits the same way without reading the caller's keys. The sysop's
// keys work only while a door waits in these, so a door never reads keys or waits any
// other way.
//
// The inactivity limit (door.keyboard_timeout, 5 minutes unless the door sets it) counts
// from the caller's last key; get_input also restarts it as it begins (unless keep_idle),
// wait_for_key and pause never do. A door whose loop keeps a screen live this way is
// still sent back when the caller types nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <gatewick/output.h>
#include <gatewick/state.h>

namespace gw {

// get_input's arguments in their order, then what a door may add; light grey on black,
// all else 0 / off / empty unless given.
struct InputOptions {
    int16_t max_length = 0;     // 0 or less: no limit
    int32_t timeout = 0;        // seconds from the start of the call; 0: never
    int16_t echo_fg = colour::light_grey;  // colours of the echoed characters
    int16_t echo_bg = colour::black;
    bool end_when_full = false; // ends by itself at max_length (else a bell refuses more)
    std::string prompt = {};    // shown first, with colour markup
    int16_t prompt_fg = colour::light_grey;
    int16_t prompt_bg = colour::black;
    int16_t row = 0;            // where the prompt goes; 0: where the cursor is
    int16_t column = 0;
    bool echo = false;          // typed characters are shown on both screens
    // The call's start leaves the inactivity count running (only a key restarts it), so
    // a door that waits in short time-outs to keep its screen live is still idled out.
    bool keep_idle = false;
    // Code page 437 characters 128-254 are taken too (letters with accents, box
    // drawing); a UTF-8 caller's typed characters arrive as their code page 437 bytes.
    bool eight_bit = false;

    // A caller's extended keys: the keys a caller's terminal sends as sequences (arrows,
    // Home, End, Insert, Delete, Page Up/Down, F1-F12) reach get_input as the PC's
    // extended keys, never as letters. false: they are ignored, as every key outside
    // 32-127 is. true: one ends the input at once, without a line end, with input_text
    // holding that key alone, NUL + scan code (key_code(door.input_text) is 0x4800 for
    // the up arrow, 0x4D00 right, 0x4900 Page Up); what was typed before it is dropped.
    // The sysop's own extended keys stay the sysop's (time, help, F-keys).
    bool end_on_extended_key = false;
};

// Reads one line (ENTER ends it, Backspace erases, long lines wrap at a blank). The
// result is door.input_text: the line without its ENTER, or "-1" on a time-out.
// Characters 32-127 are taken (32-254 with eight_bit); a line end follows unless a
// prompt was pending.
void get_input(Door& door, const InputOptions& o);

// Waits for one key and returns it, without echo or line end: a character ("a", "\r"
// for ENTER, "\b" for Backspace, "\x1b" for ESC, code page 437 bytes above 127
// included) or an extended PC key (NUL + scan code, see key_code); "" when timeout
// seconds (0: none) pass first. The wait leaves the inactivity count running: only a
// key restarts it. The sysop's function keys act as in get_input; a key the sysop types
// is the caller's. door.input_text holds the result too.
std::string wait_for_key(Door& door, int32_t timeout = 0);

// Waits about `seconds` with every watch running (time, inactivity, carrier, the
// sysop's keys, the door's tick); the caller's keys wait in the line for the next read.
// Output gathered so far goes out first. Ended early only by the end of the run.
void pause(Door& door, int32_t seconds);

// While the door waits (get_input and every call built on it, wait_for_key, pause),
// runs callback each time the clock passes a multiple of `seconds` (1: every second;
// 60: as each minute begins), e.g. to redraw a clock or a wall. It may show text (the
// cursor, and a line being typed, are put back afterwards) and even wait itself; it
// never runs within itself or during the sysop's chat. seconds 0 or an empty callback
// stops it; a second call replaces the first.
void on_tick(Door& door, int32_t seconds, std::function<void(Door&)> callback);

// A one-key menu: where the key is read and how it is echoed.
struct ChoiceOptions {
    int16_t echo_fg = colour::light_grey;
    int16_t echo_bg = colour::black;
    bool end_when_full = true;  // false: the key waits for ENTER (Backspace takes it back)
    int16_t prompt_fg = colour::light_grey;
    int16_t row = 0;            // 0: where the cursor is
    int16_t column = 0;

    // true: a caller's extended key (see InputOptions::end_on_extended_key) ends the read
    // and read_choice returns 0, with door.input_text holding the key (NUL + scan code).
    // false: a menu ignores such keys.
    bool end_on_extended_key = false;
};
// Reads one key (echoed, no time-out) until, upper-cased, it is one of `keys` (upper-case
// letters or digits), and returns it.
char read_choice(Door& door, std::string_view keys, const ChoiceOptions& o = {});

// "Press (ENTER) to Continue" (on row 23, wiped afterwards, for an ANSI caller) and
// waits for ENTER.
void prompt_enter(Door& door);
// "Press (ENTER) to Continue or (E) to Exit" and reads one key: door.input_text holds it
// ("E" or "e": the caller wants to stop).
void prompt_enter_or_exit(Door& door);

// A key as a number: the first character's code plus 256 times the second's (an
// extended PC key, NUL + scan code, gives the scan code times 256: up arrow 0x4800).
int16_t key_code(std::string_view key);
// Discards waiting input: 1 the caller's line, 2 the sysop's keyboard, else both.
void flush_input(Door& door, int16_t which);

}  // namespace gw
