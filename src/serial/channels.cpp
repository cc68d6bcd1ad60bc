// The backends of the port kit: standard input/output, an inherited descriptor, a
// terminal device and a TCP connection to the BBS (the telnet listener is listener.cpp).
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/run_signals.h"
#include "platform/socket_kind.h"
#include "serial/channel.h"
#include "serial/net_address.h"

namespace gw::serial {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

bool is_socket_fd(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool fd_valid(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The caller's terminal is in raw mode from the first attach to shutdown, so its keys
// never become signals; a suspend from outside must still not stop a door that holds a
// node. A handler, not SIG_IGN, so programs the door starts (the sysop's shell) get the
// default back.
constexpr int kLineSignals[] = {SIGTSTP};

void on_line_signal(int) {}

constexpr int kConnectTimeoutMs = 10'000;

// A pipe or a socket: raw bytes, nothing to set up.
class FdChannel : public Channel {
public:
    FdChannel(int in, int out, UniqueFd own) : Channel(in, out, std::move(own)) {
        socket_ = is_socket_fd(in);
        if (socket_)
            set_nodelay(out);
        else
            make_writes_nonblocking();
    }
    ~FdChannel() override { FdChannel::shutdown(); }
};

// A terminal: raw mode while attached, settings as found otherwise. Speed, data bits,
// parity and stop bits are never changed.
class TtyChannel : public Channel {
public:
    TtyChannel(int in, int out, UniqueFd own, bool device, ModemStatus modem_status)
        : Channel(in, out, std::move(own)), device_(device), modem_status_(std::move(modem_status)) {
        add_tty(in);
        if (out != in) {
            struct stat a {}, b {};
            bool same = fstat(in, &a) == 0 && fstat(out, &b) == 0 && a.st_rdev == b.st_rdev &&
                        S_ISCHR(b.st_mode);
            if (!same) add_tty(out);
        }
        for (const Tty& t : ttys_)
            if (tcgetsid(t.fd) == getsid(0)) controlling_ = true;
        if (!device) make_writes_nonblocking();  // a device is opened non-blocking itself
    }
    ~TtyChannel() override { TtyChannel::shutdown(); }

    void attach(int handshake) override {
        hold_signals();
        driver_flow_ = false;
        for (auto& t : ttys_) {
            if (!t.saved_ok) continue;
            termios raw = t.saved;
            raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                             IXOFF | IXANY | IUCLC | IMAXBEL);
            raw.c_oflag &= ~OPOST;
            raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
            raw.c_cflag |= CREAD;
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            if (handshake & 2) {
                raw.c_iflag |= IXON | IXOFF;
                raw.c_cc[VSTART] = 17;
                raw.c_cc[VSTOP] = 19;
                driver_flow_ = true;
            }
            if (device_) {
                if (handshake & 1)
                    raw.c_cflag |= CRTSCTS;
                else
                    raw.c_cflag &= ~CRTSCTS;
            }
            tcsetattr(t.fd, TCSANOW, &raw);
            t.raw = true;
        }
    }

    void detach() override {
        for (auto& t : ttys_)
            if (t.raw) {
                tcsetattr(t.fd, TCSANOW, &t.saved);
                t.raw = false;
            }
    }

    void shutdown() override {
        detach();
        release_signals();
        Channel::shutdown();
    }

    bool carrier_detect() override {
        // A line set up as local (CLOCAL) has no carrier to watch; a pseudo-terminal
        // has no modem lines at all and hangs up instead.
        if (ttys_.empty() || !ttys_[0].saved_ok || (ttys_[0].saved.c_cflag & CLOCAL)) return true;
        int status = 0;
        if (!modem_status_ || !modem_status_(in_fd_, status)) return true;
        return (status & TIOCM_CAR) != 0;
    }

private:
    struct Tty {
        int fd;
        termios saved;
        bool saved_ok;
        bool raw;
    };
    // From the first attach to shutdown, a caller's keys on the door's controlling
    // terminal never interrupt, quit or stop it.
    void hold_signals() {
        if (!controlling_ || signals_held_) return;
        ignore_interrupt(true);
        struct sigaction sa {};
        sa.sa_handler = on_line_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kLineSignals); ++i)
            sigaction(kLineSignals[i], &sa, &saved_signals_[i]);
        signals_held_ = true;
    }
    void release_signals() {
        if (!signals_held_) return;
        ignore_interrupt(false);
        for (size_t i = 0; i < std::size(kLineSignals); ++i)
            sigaction(kLineSignals[i], &saved_signals_[i], nullptr);
        signals_held_ = false;
    }

    void add_tty(int fd) {
        if (!isatty(fd)) return;
        Tty t{fd, {}, false, false};
        t.saved_ok = tcgetattr(fd, &t.saved) == 0;
        ttys_.push_back(t);
    }

    std::vector<Tty> ttys_;
    bool device_;
    ModemStatus modem_status_;
    bool controlling_ = false;
    bool signals_held_ = false;
    struct sigaction saved_signals_[std::size(kLineSignals)] {};
};

std::unique_ptr<Channel> channel_for_fds(int in, int out, const ChannelSetup& setup) {
    if (isatty(in)) return std::make_unique<TtyChannel>(in, out, UniqueFd(), false, setup.modem_status);
    return std::make_unique<FdChannel>(in, out, UniqueFd());
}

// A non-blocking connect that gives up after timeout_ms, or at once on a hang-up or a
// request to stop.
bool connect_within(int fd, const sockaddr* addr, socklen_t len, int timeout_ms, int& err,
                    bool& timed_out) {
    if (connect(fd, addr, len) == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR) {
        err = errno;
        return false;
    }
    for (int waited = 0; waited < timeout_ms;) {
        if (line_interrupted()) return false;
        pollfd p{fd, POLLOUT, 0};
        const int slice = std::min(250, timeout_ms - waited);
        const int rc = poll(&p, 1, slice);
        if (rc == 0) {
            waited += slice;
            continue;
        }
        if (rc < 0) continue;  // a signal: looked at above
        int so_error = 0;
        socklen_t so_len = sizeof so_error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &so_len);
        if (so_error == 0) return true;
        err = so_error;
        return false;
    }
    timed_out = true;
    return false;
}

std::unique_ptr<Channel> open_tcp(std::string_view where, std::string& error) {
    NetAddress at;
    if (!parse_net_address(where, "", PortZero::kRefused, "tcp:HOST:PORT", at, error)) return nullptr;
    if (at.host.empty()) {
        error = "expected tcp:HOST:PORT";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (int rc = getaddrinfo(at.host.c_str(), at.port.c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + at.host + ": " + gai_strerror(rc);
        return nullptr;
    }
    UniqueFd fd;
    int last_err = 0;
    bool timed_out = false;
    for (addrinfo* a = found; a && !fd && !line_interrupted(); a = a->ai_next) {
        UniqueFd tried(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!tried) {
            last_err = errno;
            continue;
        }
        if (connect_within(tried.get(), a->ai_addr, a->ai_addrlen, kConnectTimeoutMs, last_err, timed_out))
            fd = std::move(tried);
    }
    freeaddrinfo(found);
    const std::string target = at.host + ":" + at.port;
    if (!fd) {
        if (line_interrupted())
            error = "stopped while connecting to " + target;
        else if (timed_out)
            error = "cannot connect to " + target + ": no answer within " +
                    std::to_string(kConnectTimeoutMs / 1000) + " s";
        else
            error = "cannot connect to " + target + ": " + errno_text(last_err);
        return nullptr;
    }
    const int conn = fd.get();
    return std::make_unique<FdChannel>(conn, conn, std::move(fd));
}

// What an inherited descriptor is when the caller cannot be on it, else empty. The
// caller is on a terminal or a connected stream socket: anything else (a pipe, which the
// door would write its screens into and read back as keys, a file, a listening or
// datagram socket) is no line.
std::string unusable_kind(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "not open";
    if (isatty(fd)) return {};
    if (S_ISSOCK(st.st_mode)) {
        switch (socket_kind(fd)) {
        case SocketKind::kListening: return "a listening socket (a connection is accepted from it, not on it)";
        case SocketKind::kDatagram: return "a datagram socket";
        case SocketKind::kUnconnected: return "a stream socket that is not connected";
        case SocketKind::kConnectedStream: return {};
        default: return "a socket of a kind other than a stream";
        }
    }
    if (S_ISFIFO(st.st_mode)) {
        const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
        if (mode == O_RDONLY) return "the read end of a pipe";
        if (mode == O_WRONLY) return "the write end of a pipe";
        return "a pipe (what the door writes it would read back as keys)";
    }
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode)) return "a character device that is not a terminal";
    if (S_ISBLK(st.st_mode)) return "a block device";
    return "neither a terminal nor a socket";
}

// Descriptors 0-2 by the names a sysop knows them by.
std::string descriptor_name(int fd) {
    static constexpr const char* kStandard[] = {" (standard input)", " (standard output)",
                                                " (standard error)"};
    return "descriptor " + std::to_string(fd) + (fd >= 0 && fd <= 2 ? kStandard[fd] : "");
}

std::unique_ptr<Channel> open_inherited(std::string_view number, std::string& error,
                                        const ChannelSetup& setup) {
    if (number.empty() || number.size() > 6 ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
        error = "expected fd:N";
        return nullptr;
    }
    int fd = std::stoi(std::string(number));
    if (!fd_valid(fd)) {
        error = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    if (const std::string kind = unusable_kind(fd); !kind.empty()) {
        error = descriptor_name(fd) + " is " + kind +
                "; the caller's line must be a terminal or a connected stream socket";
        return nullptr;
    }
    return channel_for_fds(fd, fd, setup);
}

std::unique_ptr<Channel> open_device(std::string_view path, std::string& error,
                                     const ChannelSetup& setup) {
    std::string p(path);
    UniqueFd fd(::open(p.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = "cannot open " + p + ": " + errno_text(errno);
        return nullptr;
    }
    if (!isatty(fd.get())) {
        error = p + " is not a terminal device";
        return nullptr;
    }
    const int dev = fd.get();
    return std::make_unique<TtyChannel>(dev, dev, std::move(fd), true, setup.modem_status);
}

}  // namespace

bool line_interrupted() { return hangup_received() || stop_signal() != 0; }

bool read_modem_lines(int fd, int& bits) { return ioctl(fd, TIOCMGET, &bits) == 0; }

// Whole answers are written at once; Nagle would only hold their tails back until the
// caller's delayed ACK. (Fails harmlessly on sockets that are not TCP.)
void set_nodelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void Channel::make_writes_nonblocking() {
    if (out_fd_ < 0 || socket_) return;
    // A regular file never holds a write back, and opened again it would lose the
    // offset it shares.
    struct stat st {};
    if (fstat(out_fd_, &st) != 0 || S_ISREG(st.st_mode)) return;
    const std::string path = "/proc/self/fd/" + std::to_string(out_fd_);
    write_fd_.reset(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (write_fd_) return;
    // No way to open it again: the shared descriptor itself, its flags put back at the end.
    const int flags = fcntl(out_fd_, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK)) return;
    if (fcntl(out_fd_, F_SETFL, flags | O_NONBLOCK) == 0) {
        restore_flags_fd_ = out_fd_;
        restore_flags_ = flags;
    }
}

void Channel::release_write_fd() {
    write_fd_.reset();
    if (restore_flags_fd_ >= 0) fcntl(restore_flags_fd_, F_SETFL, restore_flags_);
    restore_flags_fd_ = -1;
}

std::unique_ptr<Channel> open_channel(std::string_view spec, std::string& error,
                                      const ChannelSetup& setup) {
    auto starts = [&](std::string_view prefix) {
        return spec.size() >= prefix.size() && spec.substr(0, prefix.size()) == prefix;
    };
    if (spec == "stdio") {
        if (!fd_valid(0) || !fd_valid(1)) {
            error = "standard input or output is closed";
            return nullptr;
        }
        return channel_for_fds(0, 1, setup);
    }
    if (starts("fd:")) return open_inherited(spec.substr(3), error, setup);
    if (starts("tcp:")) return open_tcp(spec.substr(4), error);
    if (starts("listen:")) return open_listener(spec.substr(7), error, setup);
    if (starts("/")) return open_device(spec, error, setup);
    error = "unknown line \"" + std::string(spec) +
            "\" (expected stdio, fd:N, tcp:HOST:PORT, listen:[HOST:]PORT or a device path)";
    return nullptr;
}

}  // namespace gw::serial
