// Key input: the door's only way of reading the caller's and the sysop's keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

// get_input's arguments in their order; all default to 0 / empty.
struct InputOptions {
    int16_t max_length = 0;
    int32_t timeout = 0;
    int16_t echo_fg = 0;
    int16_t echo_bg = 0;
    int16_t end_when_full = 0;
    std::string prompt;
    int16_t prompt_fg = 0;
    int16_t prompt_bg = 0;
    int16_t row = 0;
    int16_t column = 0;
    int16_t echo = 0;
};

// The result is door.input_text ("-1" on a time-out).
void get_input(Door& door, const InputOptions& o);
void get_input(Door& door, int16_t max_length, int32_t timeout, int16_t echo_fg, int16_t echo_bg,
               int16_t end_when_full, std::string_view prompt, int16_t prompt_fg,
               int16_t prompt_bg, int16_t row, int16_t column, int16_t echo);
// First character's code plus 256 times the second's.
int16_t key_code(std::string_view key);
// 1 the line, 2 the local keyboard, anything else both.
void flush_input(Door& door, int16_t which);

}  // namespace gw
