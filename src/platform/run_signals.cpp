/*
 * Signal handlers here only store into sig_atomic_t flags, for ordinary code to poll through
 * hangup_received and stop_signal.
 */
#include "platform/run_signals.h"

#include <signal.h>

#include <initializer_list>

namespace gw {

namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_ignore_interrupt = 0;

void on_hangup(int) { g_hangup = 1; }

void on_stop(int sig) {
    if (sig == SIGINT && g_ignore_interrupt) return;
    // The first stop wins: SIGTERM followed by SIGINT still reports SIGTERM.
    if (!g_stop) g_stop = sig;
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

// The static flag makes a second call a no-op, so handlers put in place later by other code are
// not replaced.
void install_run_signals() {
    static bool done = false;
    if (done) return;
    done = true;
    set_handler(SIGHUP, on_hangup);
    for (int sig : {SIGTERM, SIGQUIT, SIGINT}) set_handler(sig, on_stop);
    set_handler(SIGPIPE, SIG_IGN);
}

bool hangup_received() { return g_hangup != 0; }
int stop_signal() { return g_stop; }
void ignore_interrupt(bool ignore) { g_ignore_interrupt = ignore ? 1 : 0; }

void request_stop(int signal) {
    if (!g_stop) g_stop = signal;
}

void reset_run_signals() {
    g_hangup = 0;
    g_stop = 0;
}

}  // namespace gw
