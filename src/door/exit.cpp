// The one normal end of the door: farewell, drop file written back, port closed.
#include "door/exit.h"

#include <algorithm>
#include <string>

#include "door/time_carrier.h"
#include "dropfiles/registry.h"
#include "output/display.h"
#include "output/fatal_error.h"
#include "platform/text_lines.h"
#include "system/services.h"

namespace gw {

namespace {

constexpr size_t kMeasureLimit = 78;
constexpr uint8_t kBannerAttribute = 0xCF;  // blinking bright white on red
constexpr int16_t kUnusedType = 5;
constexpr int64_t kFarewellGraceMs = 3000;

// (80 - length) / 2 to the nearest whole number, halves to the even neighbour.
size_t farewell_pad(size_t length) {
    const size_t diff = 80 - std::min(length, kMeasureLimit);
    const size_t half = diff / 2;
    if (diff % 2 == 0) return half;
    return half % 2 == 0 ? half : half + 1;
}

void farewell(Door& door) {
    new_lines(door, 1);
    const std::string thanks = "Thank you for using " + door.program_name;
    const std::string thanks_marked = "Thank you for using ^" + door.program_name + "^";
    if (door.remote_ansi) {
        show_text(door, thanks_marked, {.fg = 14, .bg = 0, .newline = true, .centre = true, .markup = true});
    } else {
        show_text(door, std::string(farewell_pad(thanks.size()), ' ') + thanks_marked,
                  {.fg = 14, .bg = 0, .newline = true, .markup = true});
    }
    new_lines(door, 1);

    const std::string bbs = trim_blanks(door.bbs_name);
    const std::string wait = "Please wait while " + bbs + " RELOADS.";
    const std::string wait_marked = "Please wait while |" + bbs + "| reloads.";
    if (door.remote_ansi) {
        show_text(door, wait_marked, {.fg = 11, .bg = 0, .centre = true, .markup = true});
    } else {
        show_text(door, std::string(farewell_pad(wait.size()), ' ') + wait_marked,
                  {.fg = 11, .bg = 0, .markup = true});
    }
    show_text(door, " ", {.fg = 15, .bg = 0, .newline = true});
}

void write_back(Door& door) {
    if (door.drop_file_type == kUnusedType) return;
    if (const DropFormat* format = drop_format_for_type(door.drop_file_type)) {
        if (!format->write) return;  // GTUSER.BBS has no writer
        try {
            format->write(door);
        } catch (const DoorError& e) {
            report_fatal_error(door, e.code, kStepWriteBack);
        }
        return;
    }
    PcScreen& screen = door.machine.screen;
    screen.bell();
    screen.set_colour(7, 0);
    screen.clear_window();
    draw_banner(screen, "ERROR!", "#", 8, 20, kBannerAttribute);
    screen.place_cursor(20, 20);
    screen.set_colour(15, 0);
    screen.write_text("Error writing System File!!");
    door.machine.present();
    wait_seconds(door.machine, 4);
}

}  // namespace

size_t farewell_pad_for(size_t measured_length) { return farewell_pad(measured_length); }

std::string run_summary(const Door& door) {
    if (door.end_reason.empty()) return {};
    std::string line = door.machine.command + ": ";
    if (door.user_name.empty()) return line + door.end_reason;
    int minutes = minute_of_day(door) - door.door_start_minute;
    if (minutes < 0) minutes += 24 * 60;
    line += door.user_name + " on node " + std::to_string(door.node_number) + ": " + door.end_reason +
            ", " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") + " in the door";
    return line;
}

void door_exit(Door& door, ExitMode mode) {
    // The kit's own ends say why first; a door's own door_exit is the caller quitting.
    if (door.end_reason.empty()) door.end_reason = "quit";
    if (door.machine.command_line.local) {
        PcScreen& screen = door.machine.screen;
        screen.end_line();
        if (!door.kit.hooks.local_farewell.empty()) {
            screen.write_text(door.kit.hooks.local_farewell);
            screen.end_line();
        }
    } else {
        if (mode == ExitMode::kFarewell) farewell(door);
        door.machine.line.flush_output();
        write_back(door);
    }
    // A caller who holds output back (XOFF, or not reading) gets a moment, not the node.
    door.machine.line.finish_output(kFarewellGraceMs);
    // Also after a carrier loss made the run local: the port still gives its terminal back.
    if (door.kit.port_open) door.machine.line.close_port();
    door.kit.port_open = false;
    door.machine.line.shutdown();
    door.machine.present();
    throw ProgramEnd{0};
}

}  // namespace gw
