// Key input: the door's only way of reading the caller's and the sysop's keys
// (declared in <gatewick/input.h>).
#pragma once

#include <gatewick/input.h>

#include "core/door.h"
