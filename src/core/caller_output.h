// The caller's side of the line as the whole kit uses it: every byte for the caller and
// every look at what the caller sent goes through here, with the carrier watch after
// each call of the kit. A raised carrier-loss event runs the door's handler (while armed).
#pragma once

#include <string_view>

#include "core/door.h"

namespace gw {

void send_to_caller(Door& door, std::string_view text);
int caller_chars_waiting(Door& door);
// Runs the carrier-loss handler when the kit has raised the event and the watch is armed.
void check_carrier_event(Door& door);

}  // namespace gw
