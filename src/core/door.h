// One door run inside the kit: the Door (the record plus the machine it runs on, from
// <gatewick/state.h>) with everything the kit's own code reaches through it.
#pragma once

#include <gatewick/state.h>

#include "core/drop_file_carry.h"
#include "core/machine.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
