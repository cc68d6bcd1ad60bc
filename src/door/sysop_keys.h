// The sysop's keys at the local console: time, level, toggles, shell, chat, throw out.
#pragma once

#include <cstdint>

#include "core/door.h"
#include "platform/screen.h"

namespace gw {

void sysop_key(Door& door, int16_t code);
// Sends a saved screen back to both screens (rows 1..23).
void repaint_screen(Door& door, const PcScreen::Cells& cells);

}  // namespace gw
