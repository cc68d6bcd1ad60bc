// A door for the end-to-end tests of the caller's keys: it shows the code of every key
// get_input ends on, extended keys included, one numbered line each ("3: 4800" for the
// third key, the up arrow), until the caller types Q. Built on the kit's public headers
// alone, as any door.
#include <gatewick/door.h>

#include <cstdio>
#include <string>

namespace {

void show_keys(gw::Door& door) {
    gw::detect_ansi(door);
    gw::clear_screen(door, 0);
    gw::show_text(door, "Keys:", {.fg = 15, .row = 1, .col = 1});
    for (int n = 1;; ++n) {
        gw::get_input(door, {.max_length = 1,
                             .end_when_full = true,
                             .row = 1,
                             .column = 7,
                             .end_on_extended_key = true});
        if (door.input_text == "Q" || door.input_text == "q") gw::door_exit(door, gw::ExitMode::kNoFarewell);
        char line[32];
        std::snprintf(line, sizeof line, "%d: %04X", n,
                      static_cast<unsigned>(static_cast<uint16_t>(gw::key_code(door.input_text))));
        gw::show_text(door, line, {.fg = 7, .row = static_cast<int16_t>(2 + (n - 1) % 22), .col = 1});
    }
}

}  // namespace

int main(int argc, char** argv) {
    return gw::run_door(argc, argv, {.command = "key_codes_door", .name = "Key Codes", .version = "1.0"},
                        show_keys);
}
