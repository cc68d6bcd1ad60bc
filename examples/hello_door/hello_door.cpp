// Hello Door: a small BBS door on the Gatewick kit. It greets the caller by name, shows
// the minutes left, and offers a menu of single keys: the time, a line of text echoed
// back, a text file shown a page at a time, and the way back to the BBS.
//
// Run it as a BBS would, in a directory holding HELLO.TXT:
//     hello_door DOOR.CFG --dropfile /bbs/node1/DOOR.SYS --line fd:5
// or at your own terminal with no caller: hello_door LOCAL
#include <gatewick/door.h>

#include <string>

namespace {

// Texts are code page 437 bytes: 0xC4 is a horizontal line on the caller's terminal.
const std::string kRule(60, '\xc4');

void show_minutes_left(gw::Door& door, int16_t row) {
    const int minutes = gw::minutes_left(door);
    gw::show_text(door, "You have {" + std::to_string(minutes) + "{ minutes left in the door.",
                  {.fg = 7, .row = row, .col = 3, .newline = true, .markup = true});
}

void draw_menu(gw::Door& door) {
    gw::clear_screen(door, 0);
    gw::show_text(door, "Hello, " + door.user_first_name + "!", {.fg = 14, .row = 2, .col = 3});
    gw::show_text(door, "Welcome to the Hello Door on " + door.bbs_name + ".",
                  {.fg = 11, .row = 3, .col = 3});
    show_minutes_left(door, 4);
    gw::show_text(door, kRule, {.fg = 1, .row = 5, .col = 3});
    gw::show_text(door, "[@T@] Time left", {.fg = 15, .row = 7, .col = 5, .markup = true});
    gw::show_text(door, "[@E@] Echo a line", {.fg = 15, .row = 8, .col = 5, .markup = true});
    gw::show_text(door, "[@F@] File: read HELLO.TXT", {.fg = 15, .row = 9, .col = 5, .markup = true});
    gw::show_text(door, "[@Q@] Quit to the BBS", {.fg = 15, .row = 10, .col = 5, .markup = true});
    gw::show_text(door, "Your choice: ", {.fg = 10, .row = 12, .col = 3});
}

void echo_a_line(gw::Door& door) {
    gw::get_input(door, {.max_length = 60,
                         .echo_fg = 15,
                         .prompt = "Say something: ",
                         .prompt_fg = 14,
                         .row = 14,
                         .column = 3,
                         .echo = true});
    const std::string said = door.input_text;
    gw::show_text(door, said.empty() ? "You said nothing at all." : "You said: " + said,
                  {.fg = 10, .row = 16, .col = 3, .newline = true});
}

void hello(gw::Door& door) {
    gw::detect_ansi(door);
    for (;;) {
        draw_menu(door);
        switch (gw::read_choice(door, "TEFQ", {.echo_fg = 15})) {
            case 'T':
                show_minutes_left(door, 14);
                gw::prompt_enter(door);
                break;
            case 'E':
                echo_a_line(door);
                gw::prompt_enter(door);
                break;
            case 'F':
                gw::show_text_file(door, "HELLO.TXT", true, true);
                break;
            case 'Q':
                gw::show_text(door, "Goodbye, " + door.user_first_name + ".",
                              {.fg = 14, .row = 14, .col = 3, .newline = true});
                gw::door_exit(door, gw::ExitMode::kFarewell);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return gw::run_door(argc, argv, {.command = "hello_door", .name = "Hello Door", .version = "1.0"},
                        hello);
}
