// How the door tells that its last output has been read, by kind of terminal.
//
// A pseudo-terminal's slave reports nothing of what waits in its master: TIOCOUTQ is
// always 0 there, tcdrain returns at once and POLLOUT stays set until the master's buffer
// is nearly full (all measured on Linux 7.3). What it does show: every read of the master
// that leaves at most 128 bytes unread (n_tty's unthrottle check on a pty) wakes the
// slave's writers, which an edge-triggered EPOLLOUT watch sees as one event. A reader that
// has bytes left comes back for them at once, so the other side is taken to have read what
// there was once it has read nothing for kQuietMs: from the start of the wait (a reader
// that took it all before the wait began leaves nothing to see), or from its last read. A
// reader that keeps reading keeps the wait going, up to its bound. A reader that does not
// read at all is not waited for longer than kQuietMs: nothing tells it from one that has
// read everything already.
#include "platform/last_output.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/terminal_device.h"
#include "platform/unique_fd.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

// After the other side's last read, how long nothing more is read before its reading is
// taken to be done.
constexpr std::chrono::milliseconds kQuietMs{100};
// How often a serial terminal's output queue is looked at.
constexpr std::chrono::milliseconds kQueuePollMs{10};

int ms_until(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 60'000));
}

bool hung_up(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void wait_for_queue(int fd, Clock::time_point until) {
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < until)
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kQueuePollMs).count()));
}

void wait_for_reader(int fd, Clock::time_point until) {
    const UniqueFd ep(::epoll_create1(EPOLL_CLOEXEC));
    epoll_event watch{};
    watch.events = EPOLLOUT | EPOLLET;
    if (!ep || ::epoll_ctl(ep.get(), EPOLL_CTL_ADD, fd, &watch) != 0) return;
    epoll_event seen{};
    (void)::epoll_wait(ep.get(), &seen, 1, 0);  // the state it was added in
    for (;;) {
        const int n = ::epoll_wait(ep.get(), &seen, 1, ms_until(std::min(until, Clock::now() + kQuietMs)));
        if (n > 0 && !(seen.events & (EPOLLHUP | EPOLLERR))) continue;  // read: quiet from now
        if (n < 0 && errno == EINTR) continue;
        return;  // quiet, the bound, a hang-up or a failure
    }
}

}  // namespace

void wait_until_output_read(const std::vector<int>& fds, Clock::time_point until) {
    std::vector<uint64_t> done;
    for (int fd : fds) {
        const uint64_t device = terminal_device_of(fd);
        if (device == 0 || std::find(done.begin(), done.end(), device) != done.end()) continue;
        done.push_back(device);
        if (hung_up(fd)) continue;
        if (is_pty_slave(device)) {
            wait_for_reader(fd, until);
        } else {
            wait_for_queue(fd, until);
        }
    }
}

}  // namespace gw
