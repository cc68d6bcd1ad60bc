// The application's one-key prompts: the ANSI question, the main menu, the view box and
// the viewer's command.
#include "app/app_state.h"
#include "door/input.h"
#include "platform/text_lines.h"

namespace gw {

char read_choice(Door& door, std::string_view keys, int16_t echo_fg, int16_t echo_bg,
                 int16_t end_when_full, int16_t prompt_fg, int16_t row, int16_t col) {
    for (;;) {
        get_input(door, {.max_length = 1, .timeout = 0, .echo_fg = echo_fg, .echo_bg = echo_bg,
                         .end_when_full = end_when_full, .prompt = "", .prompt_fg = prompt_fg,
                         .prompt_bg = 0, .row = row, .column = col, .echo = 1});
        const std::string key = upper_ascii(trim_blanks(door.input_text));
        if (key.size() == 1 && keys.find(key[0]) != std::string_view::npos) return key[0];
    }
}

}  // namespace gw
