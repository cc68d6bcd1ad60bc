// One connection to the caller as the port kit sees it: descriptors to poll, read and
// write, plus what the backend adds (terminal modes, modem lines, telnet coding).
// The kit does buffering, flow control and carrier tracking on top.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"
#include "serial/serial_line.h"

namespace gw::serial {

// Reads the modem lines of a terminal (TIOCM_* bits into bits); false when it has none,
// as a pseudo-terminal has none. The kit's device backend is given one; tests give
// their own.
using ModemStatus = std::function<bool(int fd, int& bits)>;
// The real one: TIOCMGET.
bool read_modem_lines(int fd, int& bits);

class Channel {
public:
    virtual ~Channel() = default;

    int in_fd() const { return in_fd_; }
    int out_fd() const { return out_fd_; }
    // Where the kit writes: out_fd, or for a terminal or pipe a non-blocking descriptor
    // of its own, so a caller who stops reading never stops the door.
    int write_fd() const { return write_fd_ ? write_fd_.get() : out_fd_; }
    // Sockets are read and written with recv/send (no SIGPIPE, no blocking).
    bool is_socket() const { return socket_; }
    // True when the terminal driver does XON/XOFF itself (IXON); the kit does it otherwise.
    bool driver_flow() const { return driver_flow_; }

    // (Re)takes the line: raw mode for terminals. handshake 3 = RTS/CTS + XON/XOFF.
    virtual void attach(int handshake) { (void)handshake; }
    // Gives the line back: restores terminal settings, keeps the connection.
    virtual void detach() {}
    // At program end: closes what this backend opened itself.
    virtual void shutdown() {
        release_write_fd();
        own_.reset();
    }
    // Data carrier detect from the modem lines; true where there are none.
    virtual bool carrier_detect() { return true; }

    // Wire bytes received -> the caller's bytes (appended to keys).
    virtual void decode(const char* data, size_t size, std::string& keys) {
        keys.append(data, size);
    }
    // The caller's bytes -> wire bytes (appended to wire).
    virtual void encode(std::string_view text, std::string& wire) { wire.append(text); }
    // Protocol bytes the backend wants sent on its own (negotiation); taken and cleared.
    virtual std::string take_pending() { return {}; }

protected:
    // in and out are the caller's descriptors; own, when set, is the one of them this
    // backend opened itself and closes at shutdown.
    Channel(int in, int out, UniqueFd own) : in_fd_(in), out_fd_(out), own_(std::move(own)) {}
    // Gives out_fd a non-blocking descriptor for writes (not for sockets, which are
    // written with MSG_DONTWAIT).
    void make_writes_nonblocking();
    void release_write_fd();

    int in_fd_ = -1;
    int out_fd_ = -1;
    UniqueFd own_;
    UniqueFd write_fd_;
    int restore_flags_fd_ = -1;     // out_fd got O_NONBLOCK itself; cleared again at release
    int restore_flags_ = 0;
    bool socket_ = false;
    bool driver_flow_ = false;
};

// What a backend is given besides the line as named (stdio, fd:N, ...).
struct ChannelSetup {
    // Where the address a listener waits on is announced when wait has no notice (may
    // be null).
    std::ostream* notices = nullptr;
    // What a listener watches while it waits for its caller (may be null).
    const LineWait* wait = nullptr;
    ModemStatus modem_status = read_modem_lines;
};

// Builds the backend for a GATEWICK_COMn value: "stdio", "fd:N", "tcp:HOST:PORT",
// "listen:[HOST:]PORT" or a device path. On failure returns null with the reason in error.
std::unique_ptr<Channel> open_channel(std::string_view spec, std::string& error,
                                      const ChannelSetup& setup);

// The telnet side of a listener, usable on any descriptor (tests drive it over a
// socketpair); fd is closed at shutdown. The opening negotiation waits in take_pending.
std::unique_ptr<Channel> make_telnet_channel(UniqueFd fd);

// Waits on a listener for the caller who stays (listener.cpp).
std::unique_ptr<Channel> open_listener(std::string_view where, std::string& error,
                                       const ChannelSetup& setup);

// Gives TCP_NODELAY to a socket (harmless on others).
void set_nodelay(int fd);

// True when a hang-up or a request to stop has arrived (see platform/run_signals.h).
bool line_interrupted();

}  // namespace gw::serial
