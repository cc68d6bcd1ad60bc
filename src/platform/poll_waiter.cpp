#include "platform/poll_waiter.h"

#include <poll.h>


namespace gw {

void PollWaiter::wait_for_input() {
    const int ms = 1000 - clock_.now().millisecond;  // to the next whole second
    pollfd fds[2];
    nfds_t n = 0;
    if (line_.poll_fd() >= 0) fds[n++] = pollfd{line_.poll_fd(), POLLIN, 0};
    if (keyboard_ && keyboard_->poll_fd() >= 0) fds[n++] = pollfd{keyboard_->poll_fd(), POLLIN, 0};

    auto* manual = dynamic_cast<ManualClock*>(&clock_);
    if (n == 0) {
        clock_.sleep_ms(ms);
        return;
    }
    // A signal (SIGHUP from the line, SIGWINCH) ends the wait early; the caller looks.
    const int r = ::poll(fds, n, manual ? 0 : ms);
    bool usable = false;
    for (nfds_t i = 0; i < n; ++i) usable = usable || (fds[i].revents & ~POLLNVAL) != 0;
    if (r > 0 && !usable) {
        clock_.sleep_ms(ms);  // only closed descriptors: waiting on them would spin
    } else if (manual && r == 0) {
        manual->advance_ms(ms);
    }
}

}  // namespace gw
