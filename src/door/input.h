// Key input: the door's only way of reading the caller's and the sysop's keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

// get_input's arguments in their order; all default to 0 / off / empty.
struct InputOptions {
    int16_t max_length = 0;     // 0 or less: no limit
    int32_t timeout = 0;        // seconds from the start of the call; 0: never
    int16_t echo_fg = 0;        // colours of the echoed characters
    int16_t echo_bg = 0;
    bool end_when_full = false; // ends by itself at max_length (else a bell refuses more)
    std::string prompt = {};    // shown first, with colour markup
    int16_t prompt_fg = 0;
    int16_t prompt_bg = 0;
    int16_t row = 0;            // where the prompt goes; 0: where the cursor is
    int16_t column = 0;
    bool echo = false;          // typed characters are shown on both screens
};

// The result is door.input_text ("-1" on a time-out).
void get_input(Door& door, const InputOptions& o);
// A one-key menu: where the key is read and how it is echoed.
struct ChoiceOptions {
    int16_t echo_fg = 0;
    int16_t echo_bg = 0;
    bool end_when_full = true;  // false: the key waits for ENTER (BS takes it back)
    int16_t prompt_fg = 0;
    int16_t row = 0;            // 0: where the cursor is
    int16_t column = 0;
};
// Reads one key (echoed, no time-out) until, upper-cased, it is one of `keys` (upper-case
// letters or digits), and returns it.
char read_choice(Door& door, std::string_view keys, const ChoiceOptions& o = {});
// First character's code plus 256 times the second's.
int16_t key_code(std::string_view key);
// 1 the line, 2 the local keyboard, anything else both.
void flush_input(Door& door, int16_t which);

}  // namespace gw
