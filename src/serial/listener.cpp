// The telnet listener: waits for the caller who stays. The address is announced at
// once; the run's signals and the door's watch (the sysop's keys) end the wait; a
// connection found closed before it has shown itself (a port scan, a health check) is
// dropped and the wait goes on.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ostream>
#include <vector>

#include "platform/run_signals.h"
#include "serial/channel.h"
#include "serial/net_address.h"

namespace gw::serial {

namespace {

using std::chrono::steady_clock;

// The watch is asked at least this often.
constexpr int kWatchSliceMs = 1000;
// A connection that has neither sent anything nor closed within this is the caller: a
// caller's program may wait for the door to speak first.
constexpr int kStayMs = 1000;

// One wait on a descriptor, with the watch's descriptors beside it.
class WatchedWait {
public:
    explicit WatchedWait(const LineWait* watch) : watch_(watch) {}

    // Waits up to ms for events on fd (their revents in revents). False when the wait
    // for the caller is to end, with why.
    bool wait(int fd, short events, int ms, short& revents, std::string& why) {
        fds_.assign(1, pollfd{fd, events, 0});
        if (watch_ && watch_->add_fds) watch_->add_fds(fds_);
        // A signal ends the poll early; it is looked at below.
        if (poll(fds_.data(), fds_.size(), ms) < 0) fds_[0].revents = 0;
        revents = fds_[0].revents;
        const std::string reason = watch_ && watch_->give_up ? watch_->give_up() : std::string();
        if (line_interrupted()) {
            why = hangup_received() ? "hung up while waiting for a caller"
                                    : "stopped while waiting for a caller";
            return false;
        }
        if (!reason.empty()) {
            why = reason;
            return false;
        }
        return true;
    }

private:
    const LineWait* watch_;
    std::vector<pollfd> fds_;
};

UniqueFd listen_on(const NetAddress& at, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(at.host.c_str(), at.port.c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + at.host + ": " + gai_strerror(rc);
        return UniqueFd();
    }
    UniqueFd lfd;
    int last_err = 0;
    for (addrinfo* a = found; a && !lfd; a = a->ai_next) {
        // Non-blocking: a connection reset between poll and accept must not hold the wait.
        UniqueFd tried(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!tried) {
            last_err = errno;
            continue;
        }
        int one = 1;
        setsockopt(tried.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(tried.get(), a->ai_addr, a->ai_addrlen) == 0 && listen(tried.get(), 1) == 0)
            lfd = std::move(tried);
        else
            last_err = errno;
    }
    freeaddrinfo(found);
    if (!lfd) error = "cannot listen on " + at.host + ":" + at.port + ": " + std::strerror(last_err);
    return lfd;
}

void announce(int lfd, const ChannelSetup& setup) {
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&bound), &len);
    const std::string notice =
        "Waiting for a telnet caller on " + address_text(reinterpret_cast<sockaddr*>(&bound));
    if (setup.wait && setup.wait->notice)
        setup.wait->notice(notice);
    else if (setup.notices)
        *setup.notices << notice << std::endl;
}

// False when the connection is gone. A few bytes on a new connection never block.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

enum class Verdict { kCaller, kGone, kGiveUp };

// A connection is the caller once it sends something (a telnet client answers the
// opening negotiation at once) or has stayed silent for kStayMs; one that closes or
// resets first is not.
Verdict judge(int fd, WatchedWait& waiting, std::string& why) {
    const auto until = steady_clock::now() + std::chrono::milliseconds(kStayMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - steady_clock::now()).count();
        if (left <= 0) return Verdict::kCaller;
        short revents = 0;
        const int slice = static_cast<int>(std::min<int64_t>(left, kWatchSliceMs));
        if (!waiting.wait(fd, POLLIN | POLLRDHUP, slice, revents, why)) return Verdict::kGiveUp;
        if (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return Verdict::kGone;
        if (revents & POLLIN) return Verdict::kCaller;
    }
}

}  // namespace

std::unique_ptr<Channel> open_listener(std::string_view where, std::string& error,
                                       const ChannelSetup& setup) {
    NetAddress at;
    if (!parse_net_address(where, "127.0.0.1", PortZero::kAnyFree, "listen:[HOST:]PORT", at, error))
        return nullptr;
    if (at.host == "*") at.host = "0.0.0.0";
    const UniqueFd lfd = listen_on(at, error);
    if (!lfd) return nullptr;
    announce(lfd.get(), setup);
    WatchedWait waiting(setup.wait);
    for (;;) {
        short revents = 0;
        if (!waiting.wait(lfd.get(), POLLIN, kWatchSliceMs, revents, error)) return nullptr;
        if (!(revents & POLLIN)) continue;
        UniqueFd conn(accept4(lfd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                continue;
            error = std::string("accept failed: ") + std::strerror(errno);
            return nullptr;
        }
        set_nodelay(conn.get());
        const int fd = conn.get();
        std::unique_ptr<Channel> channel = make_telnet_channel(std::move(conn));
        if (!send_all(fd, channel->take_pending())) continue;
        switch (judge(fd, waiting, error)) {
            case Verdict::kCaller:
                return channel;  // one caller per run: the listener closes here
            case Verdict::kGone:
                continue;
            case Verdict::kGiveUp:
                return nullptr;
        }
    }
}

}  // namespace gw::serial
