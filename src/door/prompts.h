// The standard pauses: "Press (ENTER) to Continue" and "... or (E) to Exit".
#pragma once

#include "core/door.h"

namespace gw {

void prompt_enter(Door& door);
void prompt_enter_or_exit(Door& door);

}  // namespace gw
