// One connection to the caller as the port kit sees it: descriptors to poll, read and
// write, plus what the backend adds (terminal modes, modem lines, telnet coding).
// The kit does buffering, flow control and carrier tracking on top.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace gw::serial {

class Channel {
public:
    virtual ~Channel() = default;

    int in_fd() const { return in_fd_; }
    int out_fd() const { return out_fd_; }
    // Where the kit writes: out_fd, or for a terminal or pipe a non-blocking descriptor
    // of its own, so a caller who stops reading never stops the door.
    int write_fd() const { return write_fd_ >= 0 ? write_fd_ : out_fd_; }
    // Sockets are read and written with recv/send (no SIGPIPE, no blocking).
    bool is_socket() const { return socket_; }
    // True when the terminal driver does XON/XOFF itself (IXON); the kit does it otherwise.
    bool driver_flow() const { return driver_flow_; }

    // (Re)takes the line: raw mode for terminals. handshake 3 = RTS/CTS + XON/XOFF.
    virtual void attach(int handshake) { (void)handshake; }
    // Gives the line back: restores terminal settings, keeps the connection.
    virtual void detach() {}
    // At program end: closes what this backend opened itself.
    virtual void shutdown() {}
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
    // Gives out_fd a non-blocking descriptor for writes (not for sockets, which are
    // written with MSG_DONTWAIT).
    void make_writes_nonblocking();
    void release_write_fd();

    int in_fd_ = -1;
    int out_fd_ = -1;
    int write_fd_ = -1;             // own descriptor, closed by release_write_fd
    int restore_flags_fd_ = -1;     // out_fd got O_NONBLOCK itself; cleared again at release
    int restore_flags_ = 0;
    bool socket_ = false;
    bool driver_flow_ = false;
};

// Builds the backend for a GATEWICK_COMn value: "stdio", "fd:N", "tcp:HOST:PORT",
// "listen:[HOST:]PORT" or a device path. On failure returns null with the reason in error.
// notices (may be null) receives what the sysop should know while it opens (the address
// a listener waits on).
std::unique_ptr<Channel> open_channel(std::string_view spec, std::string& error,
                                      std::ostream* notices);

// The telnet side of a listener, usable on any pair of descriptors (tests drive it
// over a socketpair). Sends the opening negotiation at once.
std::unique_ptr<Channel> make_telnet_channel(int fd, bool owns_fd);

// True when a hang-up or a request to stop has arrived (see platform/run_signals.h).
bool line_interrupted();

}  // namespace gw::serial
