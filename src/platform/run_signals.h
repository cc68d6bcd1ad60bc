// The signals that end a door run. None of them kills the door: SIGHUP counts as the
// caller hanging up, SIGTERM, SIGQUIT and SIGINT ask the run to end at its next safe
// point (drop file written back, terminals given back, exit code 0), SIGPIPE is ignored.
// The handlers only set flags; no SA_RESTART, so a wait in progress returns at once.
#pragma once

namespace gw {

void install_run_signals();
bool hangup_received();
// The signal that asked the run to end, or 0.
int stop_signal();
// While the caller's line is the door's controlling terminal, SIGINT is ignored: it can
// only have come from that terminal's driver, that is, from the caller.
void ignore_interrupt(bool ignore);

// Asks the run to end as the signal would (the sysop's Ctrl-C on a raw terminal, whose
// driver sends no SIGINT); never ignored.
void request_stop(int signal);

// For tests: forget what was received.
void reset_run_signals();

}  // namespace gw
