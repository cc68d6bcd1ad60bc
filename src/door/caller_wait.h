// The sysop's hold on a door whose line waits for its caller (listen:): the waiting
// notice on the view at once, F8 ending the wait, Ctrl-C doing what SIGINT does.
#pragma once

#include <cstdint>
#include <functional>

#include "core/door.h"

namespace gw {

// Runs open (the port's opening, which may wait for a caller) with the sysop's view and
// keys watched. Returns the key code of the sysop's key that ended the wait (F8), for
// the caller to act on as in a run, or 0.
int16_t open_watching_sysop(Door& door, const std::function<void()>& open);

}  // namespace gw
