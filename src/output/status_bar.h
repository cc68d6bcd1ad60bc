// The sysop's two status rows (24 and 25) and the door's time figures.
#pragma once

#include "core/door.h"

namespace gw {

// Recomputes minutes_in_door, minutes_used and time_left; draws when local_display_on.
void draw_status_bar(Door& door);
void toggle_help_line(Door& door);
// Recomputes minutes_in_door, minutes_used and time_left without drawing.
void update_time_figures(Door& door);

}  // namespace gw
