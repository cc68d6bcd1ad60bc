// The probe of the caller's terminal: does it answer ANSI's cursor-position report?
#include "door/terminal_probe.h"

#include "core/caller_output.h"
#include "system/services.h"

namespace gw {

void detect_ansi(Door& door) {
    if (door.local_mode) {
        door.remote_ansi = true;
        return;
    }
    SerialLine& line = door.machine.line;
    for (int attempt = 0; attempt < 2; ++attempt) {
        line.purge_input();
        send_to_caller(door, "\x1b[6n");
        wait_seconds(door.machine, 2);
        // Bounded: a line that keeps answering must not hold the door here.
        for (int taken = 0; taken < 4096 && caller_chars_waiting(door) > 0; ++taken) {
            if (line.read_char() == '[') {
                door.remote_ansi = true;
                line.purge_input();
                return;
            }
        }
    }
}

}  // namespace gw
