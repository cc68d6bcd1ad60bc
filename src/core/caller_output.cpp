/*
 * Wraps the caller's line so that each send or count ends in a carrier check, which may not
 * return.
 */
#include "core/caller_output.h"

namespace gw {

void check_carrier_event(Door& door) {
    SerialLine& line = door.machine.line;
    if (!door.kit.carrier_watch_armed || !line.carrier_event_pending() || !door.kit.carrier_lost_handler)
        return;
    // Cleared first, so that output sent by the handler does not start it again.
    line.clear_carrier_event();
    door.kit.carrier_lost_handler(door);
}

void send_to_caller(Door& door, std::string_view text) {
    if (!text.empty() && door.machine.line.is_open()) door.kit.caller_reached = true;
    door.machine.line.send_text(text);
    check_carrier_event(door);
}

int caller_chars_waiting(Door& door) {
    const int n = door.machine.line.chars_waiting();
    check_carrier_event(door);
    return n;
}

}  // namespace gw
