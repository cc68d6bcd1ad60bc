// Key input: the door's only way of reading the caller's and the sysop's keys
// (declared in <gatewick/input.h>).
#pragma once

#include <string>

#include <gatewick/input.h>

#include "core/door.h"

namespace gw {

// A key from the sysop's keyboard that no line took: the sysop's Ctrl-C ends the run,
// every key restarts the inactivity count, the function keys act (sysop_key).
void sysop_key_pass(Door& door, const std::string& key);

}  // namespace gw
