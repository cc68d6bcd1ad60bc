// The serial line to the caller: the operations of the serial-port kit. Backends
// (stdio, inherited descriptor, TCP, telnet listener, terminal device) and the test
// line all implement this one interface.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "serial/caller_charset.h"

namespace gw {

// What a line that has to wait for its caller (listen:) watches meanwhile besides the
// run's signals; the door gives it, so the sysop's view and keys stay alive.
struct LineWait {
    // Shows at once that the line waits and where ("Waiting for a telnet caller on ...").
    // Not set: the line writes the notice to its diagnostics stream.
    std::function<void(const std::string& notice)> notice;
    // Adds the descriptors that end one wait early (the sysop's keyboard, a view with a
    // frame to write); asked before every wait.
    std::function<void(std::vector<pollfd>& fds)> add_fds;
    // After every wait, at least once a second: why to stop waiting, or empty.
    std::function<std::string()> give_up;
};

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // port: com_port (0 opens nothing). irq_or_status: the IRQ in direct mode; in
    // FOSSIL mode it receives the driver's answer (0x1954 when the line opened, else 0).
    // word_length, parity, speed 0 keep the line settings as found; handshake 3 is
    // RTS/CTS plus XON/XOFF.
    virtual void open_port(int16_t port, int16_t& irq_or_status, int word_length, int parity,
                           int32_t speed, int handshake, bool fossil) = 0;
    virtual void close_port() = 0;
    virtual void purge_input() = 0;
    // Nonzero while received bytes wait; with the carrier gone raises the event, answers 0.
    virtual int chars_waiting() = 0;
    // The next received key, 0 when none waits: a byte (1-255), or for a key the caller's
    // terminal sent as a sequence (an arrow, F1, ...) the PC's extended key code, its
    // scan code times 256 (up arrow 0x4800), as key_code gives for NUL + scan code.
    virtual int read_char() = 0;
    // Milliseconds until bytes held back as the start of a key sequence count as typed
    // (a lone ESC is the ESC key), or -1 when none are held. A waiter waits no longer.
    virtual int64_t input_due_ms() const { return -1; }
    // Sends the bytes in order; raises the event and drops the rest on carrier loss.
    // A line may gather them and write them at flush_output (or when its buffer fills).
    virtual void send_text(std::string_view text) = 0;
    // Writes what has been gathered, as far as the line takes it now; never waits. What
    // the caller's flow control or a full connection holds back stays gathered.
    virtual void flush_output() {}
    // Bytes gathered and not yet written.
    virtual size_t output_pending() const { return 0; }
    // Gathered output the line would not take when it was last offered (flow control, a
    // connection that does not drain), as opposed to output not offered yet.
    virtual bool output_held() const { return false; }
    // How long gathered output has waited without a byte going out (0 when none waits).
    virtual int64_t output_held_ms() const { return 0; }
    // At the end of a run: waits up to max_ms for gathered output to go, then drops it.
    virtual void finish_output(int64_t max_ms) { (void)max_ms; }
    // After a wait on poll_fd / output_fd: takes in what arrived, writes what it can.
    virtual void service() {}
    // The same after a wait that polled poll_fd for input (poll_events()): line_revents is
    // what that poll found there, so the line need not ask again.
    virtual void service(short line_revents) {
        (void)line_revents;
        service();
    }
    // The events to wait for on poll_fd (POLLIN unless the receive buffer is full).
    virtual short poll_events() const { return POLLIN; }
    // Descriptor to wait on for room to write while output is gathered, else -1.
    virtual int output_fd() const { return -1; }
    // True when the line is known to be gone, without asking the device again.
    virtual bool hung_up() const { return false; }

    // What the caller's terminal decodes; the line translates for a UTF-8 terminal.
    void set_charset(CallerCharset charset) { charset_ = charset; }
    CallerCharset charset() const { return charset_; }
    // True when the port is open and the carrier is gone.
    virtual bool no_carrier() = 0;
    virtual bool is_open() const = 0;
    // Descriptor that becomes readable when input (or a hang-up) arrives, or -1.
    virtual int poll_fd() const { return -1; }
    // Why the line could not be opened (for the sysop), or empty.
    virtual std::string failure_reason() const { return {}; }
    // The terminal device (st_rdev) the open line runs on; 0 for sockets or when closed.
    virtual uint64_t terminal_device() const { return 0; }
    // At program end: close connections the door opened itself (tcp:, listen:).
    virtual void shutdown() {}
    // What open_port watches while it waits for a caller; an empty one: signals only.
    virtual void set_line_wait(LineWait wait) { (void)wait; }

    // Which line open_port takes, in the forms of GATEWICK_COM<n> ("stdio", "fd:N", ...).
    // kOverride (--line) wins over the environment for every port; kDefault (the handle
    // a DOOR32.SYS names) is taken where GATEWICK_COM<n> is not set.
    enum class LineChoice { kDefault, kOverride };
    void choose_line(std::string_view spec, LineChoice how);
    const std::string& chosen_line(LineChoice how) const {
        return how == LineChoice::kOverride ? override_line_ : default_line_;
    }
    // The line open_port takes for port, in that order: the override, GATEWICK_COM<port>
    // from env, the default, stdio. Empty for port 0, which opens nothing.
    std::string line_for(int16_t port, const EnvFn& env) const;
    // The same without the stdio it falls back on: empty when nothing names a line.
    std::string named_line(int16_t port, const EnvFn& env) const;

    // The carrier-loss event, raised inside chars_waiting and send_text.
    bool carrier_event_pending() const { return carrier_event_; }
    void clear_carrier_event() { carrier_event_ = false; }

protected:
    void raise_carrier_lost() { carrier_event_ = true; }

private:
    bool carrier_event_ = false;
    CallerCharset charset_ = CallerCharset::kCp437;
    std::string override_line_;
    std::string default_line_;
};

}  // namespace gw
