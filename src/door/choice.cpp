// The one-key menu read: get_input for one key, asked again until it is one the menu
// offers.
#include "door/input.h"
#include "platform/text_lines.h"

namespace gw {

char read_choice(Door& door, std::string_view keys, const ChoiceOptions& o) {
    for (;;) {
        get_input(door, {.max_length = 1,
                         .echo_fg = o.echo_fg,
                         .echo_bg = o.echo_bg,
                         .end_when_full = o.end_when_full,
                         .prompt_fg = o.prompt_fg,
                         .row = o.row,
                         .column = o.column,
                         .echo = true,
                         .end_on_extended_key = o.end_on_extended_key});
        if (o.end_on_extended_key && door.input_text.size() == 2 && door.input_text[0] == '\0')
            return 0;
        const std::string key = upper_ascii(trim_blanks(door.input_text));
        if (key.size() == 1 && keys.find(key[0]) != std::string_view::npos) return key[0];
    }
}

}  // namespace gw
