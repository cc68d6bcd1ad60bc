// The BBS's own terminal as standard input/output, and a caller's connection handed over
// beside it: what a door started for a caller finds when the BBS put the caller on a
// socket and the door was not told (WWIV's Normal mode without --line fd:N).
#pragma once

namespace gw {

// True when standard input is a terminal the door shares with the BBS that started it:
// the door's controlling terminal, in a session that neither the door nor its parent
// leads. A BBS that gives its door a pseudo-terminal of its own starts the door, or the
// shell that runs it, as the leader of that terminal's session; the BBS's own terminal is
// led by the login shell (or the like) the BBS was started from.
bool stdin_is_the_bbs_terminal();

// The lowest descriptor above standard error that holds a connected stream socket (not a
// listening one), or -1.
int handed_over_socket();

}  // namespace gw
