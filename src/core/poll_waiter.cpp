#include "core/poll_waiter.h"

#include <poll.h>

#include <algorithm>

namespace gw {

void PollWaiter::wait(int64_t ms, bool line_input, bool keys) {
    pollfd fds[4];
    nfds_t n = 0;
    // The line is always watched: for input, or at least for a hang-up.
    const bool line_polled = line_.poll_fd() >= 0;
    if (line_polled) {
        const short events = line_input ? line_.poll_events() : (line_.poll_events() & ~POLLIN);
        fds[n++] = pollfd{line_.poll_fd(), events, 0};
    }
    if (line_.output_fd() >= 0) fds[n++] = pollfd{line_.output_fd(), POLLOUT, 0};
    if (keys && keyboard_ && keyboard_->poll_fd() >= 0)
        fds[n++] = pollfd{keyboard_->poll_fd(), POLLIN, 0};
    if (view_ && view_->output_fd() >= 0) fds[n++] = pollfd{view_->output_fd(), POLLOUT, 0};

    auto* manual = dynamic_cast<ManualClock*>(&clock_);
    if (n == 0) {
        clock_.sleep_ms(ms);
        return;
    }
    // A signal (SIGHUP from the line, SIGTERM, SIGWINCH) ends the wait early; the caller looks.
    const int r = ::poll(fds, n, manual ? 0 : static_cast<int>(ms));
    bool usable = false;
    for (nfds_t i = 0; i < n; ++i) usable = usable || (fds[i].revents & ~POLLNVAL) != 0;
    if (r > 0 && !usable) {
        clock_.sleep_ms(ms);  // only closed descriptors: waiting on them would spin
    } else if (manual && r == 0) {
        manual->advance_ms(ms);
    }
    // What this poll found on the line for input is not asked for again.
    if (line_polled && line_input && r >= 0)
        line_.service(fds[0].revents);
    else
        line_.service();
    if (view_) view_->write_pending();
}

void PollWaiter::wait_for_input(int64_t max_ms) {
    const int64_t to_second = 1000 - clock_.now().millisecond;
    int64_t ms = std::clamp<int64_t>(max_ms, 0, to_second);
    // The start of a key sequence becomes what was typed once its wait is over.
    if (const int64_t due = line_.input_due_ms(); due >= 0) ms = std::min(ms, due);
    wait(ms, true, true);
}

void PollWaiter::wait_for_keys(int64_t max_ms) {
    const int64_t to_second = 1000 - clock_.now().millisecond;
    wait(std::clamp<int64_t>(max_ms, 0, to_second), false, true);
}

void PollWaiter::pause(int64_t ms) { wait(std::max<int64_t>(ms, 0), false, false); }

}  // namespace gw
