// The door's last output read before it exits: a BBS that stops reading the door's
// terminal as soon as the door has gone (WWIV's pump does) would drop whatever still
// waits in it, the farewell or a refusal's line.
#pragma once

#include <chrono>
#include <vector>

namespace gw {

// Waits, at most until `until`, for the output of the terminals among fds to have been
// read by the other side. A serial terminal: until the driver's output queue (TIOCOUTQ)
// is empty. A pseudo-terminal, whose queue Linux does not show from this side: until the
// other side has read nothing for a tenth of a second (each read of the master that leaves
// little unread wakes the writers of the slave, which the wait sees). Hung-up terminals
// and descriptors that are no terminal are passed over.
void wait_until_output_read(const std::vector<int>& fds, std::chrono::steady_clock::time_point until);

}  // namespace gw
