// <gatewick/input.h>: reading what the caller (or the sysop on the caller's behalf)
// types, and the standard pauses.
//
// Every key goes through get_input: it reads the caller's line and the sysop's keyboard
// in one loop, echoes and edits the line, and while it waits it keeps the time limit, the
// inactivity limit and the carrier, refreshes the sysop's status bar and hands the
// sysop's function keys (time, chat, shell, F8 ...) to the kit. The sysop's keys work
// only while a door waits here, so a door never reads keys any other way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gatewick/state.h>

namespace gw {

// get_input's arguments in their order; all default to 0 / off / empty.
struct InputOptions {
    int16_t max_length = 0;     // 0 or less: no limit
    int32_t timeout = 0;        // seconds from the start of the call; 0: never
    int16_t echo_fg = 0;        // colours of the echoed characters (0-15)
    int16_t echo_bg = 0;
    bool end_when_full = false; // ends by itself at max_length (else a bell refuses more)
    std::string prompt = {};    // shown first, with colour markup
    int16_t prompt_fg = 0;
    int16_t prompt_bg = 0;
    int16_t row = 0;            // where the prompt goes; 0: where the cursor is
    int16_t column = 0;
    bool echo = false;          // typed characters are shown on both screens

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
// Characters 32-127 are taken; a line end follows unless a prompt was pending.
void get_input(Door& door, const InputOptions& o);

// A one-key menu: where the key is read and how it is echoed.
struct ChoiceOptions {
    int16_t echo_fg = 0;
    int16_t echo_bg = 0;
    bool end_when_full = true;  // false: the key waits for ENTER (Backspace takes it back)
    int16_t prompt_fg = 0;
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
