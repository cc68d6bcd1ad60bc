// The real serial-port kit: one SerialLine over the backend GATEWICK_COM<n> names.
// Connections survive close_port (the idle port refresh closes and re-opens); only
// shutdown() at program end closes what the door opened itself.
#include "serial/port_kit.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iostream>
#include <map>

#include "platform/terminal_device.h"
#include "serial/channel.h"

namespace gw {

namespace {

constexpr size_t kReadChunk = 4096;
// Beyond this many unread bytes the kit stops reading; the kernel and the far end's
// flow control hold the rest.
constexpr size_t kBufferLimit = 64 * 1024;
constexpr int kWaitSliceMs = 1000;
constexpr char kXon = 17;
constexpr char kXoff = 19;

bool same_file(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string trim(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

class PortKit final : public SerialLine {
public:
    PortKit(EnvFn env, std::ostream* diagnostics) : env_(std::move(env)), diag_(diagnostics) {
        serial::install_signal_handlers();
    }
    // Terminals get their settings back and own connections are closed even when
    // nobody called shutdown().
    ~PortKit() override { PortKit::shutdown(); }

    void open_port(int16_t port, int16_t& irq_or_status, int, int, int32_t, int handshake,
                   bool fossil) override {
        if (fossil) irq_or_status = 0;
        cur_ = nullptr;
        open_ = false;
        if (port <= 0) return;

        std::string spec = override_spec_;
        if (spec.empty() && env_) {
            if (auto v = env_("GATEWICK_COM" + std::to_string(port)); v && !trim(*v).empty())
                spec = trim(*v);
        }
        if (spec.empty()) spec = default_spec_.empty() ? "stdio" : default_spec_;
        Conn& conn = conns_[port];
        if (conn.spec != spec || (!conn.channel && !conn.failed)) {
            if (conn.channel) conn.channel->shutdown();
            conn = Conn{};
            conn.spec = spec;
            // A new caller has sent no XOFF; the refresh keeps the one in force.
            paused_ = false;
            std::string error;
            conn.channel = serial::open_channel(spec, error, notice_stream(spec));
            if (!conn.channel) {
                conn.failed = true;
                conn.lost = true;
                conn.failure = "COM" + std::to_string(port) + " (" + spec + "): " + error;
                report(conn.failure, spec);
            }
        }
        cur_ = &conn;
        open_ = true;
        flow_ = (handshake & 2) != 0;
        if (!conn.channel) {
            raise_carrier_lost();
            return;
        }
        conn.channel->attach(handshake);
        flush_pending();
        if (fossil) irq_or_status = 0x1954;
        if (lost()) raise_carrier_lost();
    }

    void choose_line(std::string_view spec, LineChoice how) override {
        (how == LineChoice::kOverride ? override_spec_ : default_spec_) = trim(std::string(spec));
    }

    void close_port() override {
        if (open_ && cur_ && cur_->channel) cur_->channel->detach();
        open_ = false;
        cur_ = nullptr;
    }

    void purge_input() override {
        rx_.clear();
        rx_pos_ = 0;
        if (!live()) return;
        // Drain what the kernel already holds, without waiting for more.
        for (int i = 0; i < 64 && pump(0); ++i) {
            rx_.clear();
            rx_pos_ = 0;
        }
        rx_.clear();
        rx_pos_ = 0;
    }

    int chars_waiting() override {
        if (!open_) return 0;
        if (buffered() == 0) pump(0);
        check_lines();
        if (lost()) {
            raise_carrier_lost();
            return 0;
        }
        return static_cast<int>(std::min<size_t>(buffered(), INT_MAX));
    }

    int read_char() override {
        if (!open_) return 0;
        if (buffered() == 0 && live()) pump(0);
        if (buffered() == 0) return 0;
        unsigned char c = static_cast<unsigned char>(rx_[rx_pos_++]);
        if (rx_pos_ == rx_.size()) {
            rx_.clear();
            rx_pos_ = 0;
        }
        return c;
    }

    void send_text(std::string_view text) override {
        if (!open_) return;
        check_lines();
        if (lost()) {
            raise_carrier_lost();
            return;
        }
        wire_.clear();
        cur_->channel->encode(text, wire_);
        // Answers to what arrives meanwhile wait for the end of the text: sent between
        // two pieces they could split one of its escapes (a doubled 255).
        sending_ = true;
        const bool sent = write_all(wire_, true);
        sending_ = false;
        if (sent) flush_pending();
        if (!sent || (check_lines(), lost())) raise_carrier_lost();
    }

    bool no_carrier() override {
        if (!open_) return false;
        check_lines();
        if (!lost()) pump(0);
        return lost();
    }

    bool is_open() const override { return open_; }

    std::string failure_reason() const override { return cur_ ? cur_->failure : std::string(); }

    int poll_fd() const override {
        if (!open_ || !cur_ || !cur_->channel || cur_->lost) return -1;
        return cur_->channel->in_fd();
    }

    uint64_t terminal_device() const override {
        if (!open_ || !cur_ || !cur_->channel) return 0;
        for (int fd : {cur_->channel->in_fd(), cur_->channel->out_fd()})
            if (uint64_t dev = terminal_device_of(fd)) return dev;
        return 0;
    }

    void shutdown() override {
        for (auto& [port, conn] : conns_) {
            if (conn.channel) conn.channel->shutdown();
        }
        conns_.clear();
        cur_ = nullptr;
        open_ = false;
    }

private:
    struct Conn {
        std::string spec;
        std::unique_ptr<serial::Channel> channel;
        bool failed = false;
        bool lost = false;
        std::string failure;  // why the line could not be opened
    };

    bool lost() const { return !cur_ || cur_->lost; }
    bool live() const { return open_ && cur_ && cur_->channel && !cur_->lost; }
    size_t buffered() const { return rx_.size() - rx_pos_; }
    void mark_lost() {
        if (cur_) cur_->lost = true;
    }

    // Hang-up signal and modem lines.
    void check_lines() {
        if (!live()) return;
        if (serial::hangup_received() || !cur_->channel->carrier_detect()) mark_lost();
    }

    // Takes in what has arrived, waiting up to timeout_ms for something. False when
    // nothing new came (or the line is gone).
    bool pump(int timeout_ms) {
        if (!live()) return false;
        serial::Channel& ch = *cur_->channel;
        pollfd p{ch.in_fd(), static_cast<short>(POLLIN | (ch.is_socket() ? POLLRDHUP : 0)), 0};
        int rc = poll(&p, 1, timeout_ms);
        if (serial::hangup_received()) {
            mark_lost();
            return false;
        }
        if (rc <= 0) return false;
        if (p.revents & POLLNVAL) {
            mark_lost();
            return false;
        }
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) mark_lost();
            return false;
        }
        // While the caller's XOFF holds output the kit keeps reading, or the XON behind
        // a full buffer would never be seen.
        const bool kit_flow = flow_ && !ch.driver_flow();
        const bool full = buffered() >= kBufferLimit;
        if (full && !(kit_flow && paused_)) {
            if (p.revents & (POLLHUP | POLLERR | POLLRDHUP)) mark_lost();
            return false;
        }
        char buf[kReadChunk];
        ssize_t n = ch.is_socket() ? recv(ch.in_fd(), buf, sizeof buf, MSG_DONTWAIT)
                                   : ::read(ch.in_fd(), buf, sizeof buf);
        if (n == 0) {
            mark_lost();
            return false;
        }
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) mark_lost();
            return false;
        }
        if (rx_pos_ > 0 && rx_pos_ == rx_.size()) {
            rx_.clear();
            rx_pos_ = 0;
        }
        // The far end sent these and hung up: the hang-up counts at once.
        if ((p.revents & (POLLHUP | POLLRDHUP)) && static_cast<size_t>(n) < sizeof buf)
            mark_lost();
        size_t before = rx_.size();
        ch.decode(buf, static_cast<size_t>(n), rx_);
        filter_received(before, kit_flow);
        // What arrives while the buffer is full is dropped, as a full UART buffer
        // would; only the flow-control bytes in it counted.
        if (full) rx_.resize(before);
        flush_pending();
        return true;
    }

    // XON/XOFF from the caller are acted on here and never delivered as keys. NUL is
    // dropped: read_char's 0 already means "nothing", and a NUL left in the buffer
    // would make the door wait for input that has in fact arrived.
    void filter_received(size_t from, bool flow) {
        size_t out = from;
        for (size_t i = from; i < rx_.size(); ++i) {
            char c = rx_[i];
            if (c == '\0') continue;
            if (flow && c == kXoff) {
                paused_ = true;
            } else if (flow && c == kXon) {
                paused_ = false;
            } else {
                rx_[out++] = c;
            }
        }
        rx_.resize(out);
    }

    // Negotiation answers and other protocol bytes the backend produced.
    void flush_pending() {
        if (sending_ || !live()) return;
        std::string extra = cur_->channel->take_pending();
        if (!extra.empty() && !write_all(extra, false)) mark_lost();
    }

    // Writes all of data, finishing partial writes. With honour_pause, an XOFF from the
    // caller holds the rest until XON (carrier loss still ends the wait). False when
    // the line is gone.
    bool write_all(std::string_view data, bool honour_pause) {
        size_t off = 0;
        while (off < data.size()) {
            if (!live()) return false;
            serial::Channel& ch = *cur_->channel;
            if (honour_pause && flow_ && !ch.driver_flow()) {
                pump(0);
                while (paused_ && live()) {
                    pump(kWaitSliceMs);
                    check_lines();
                }
                if (!live()) return false;
            }
            pollfd p{ch.out_fd(), POLLOUT, 0};
            int rc = poll(&p, 1, kWaitSliceMs);
            if (serial::hangup_received()) {
                mark_lost();
                return false;
            }
            if (rc == 0) {
                check_lines();
                continue;
            }
            if (rc < 0) continue;  // EINTR
            if (p.revents & (POLLERR | POLLNVAL) ||
                (p.revents & POLLHUP && !(p.revents & POLLOUT))) {
                mark_lost();
                return false;
            }
            ssize_t n = ch.is_socket()
                            ? send(ch.out_fd(), data.data() + off, data.size() - off,
                                   MSG_NOSIGNAL | MSG_DONTWAIT)
                            : ::write(ch.out_fd(), data.data() + off, data.size() - off);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                mark_lost();
                return false;
            }
            off += static_cast<size_t>(n);
        }
        return true;
    }

    // Where a listener announces its address: the diagnostics stream.
    std::ostream* notice_stream(const std::string& spec) const {
        return quiet_for(spec) ? nullptr : diag_;
    }

    // Standard error is not used when it is the caller's own line.
    bool quiet_for(const std::string& spec) const {
        if (!diag_) return true;
        if (diag_ != &std::cerr) return false;
        if (spec == "stdio") return same_file(2, 0) || same_file(2, 1);
        if (spec.rfind("fd:", 0) == 0) {
            std::string digits = spec.substr(3);
            if (digits.empty() || digits.size() > 6 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            return same_file(2, std::stoi(digits));
        }
        return false;
    }

    void report(const std::string& reason, const std::string& spec) {
        if (quiet_for(spec)) return;
        *diag_ << "glimmerboards: cannot open the caller's line " << reason << std::endl;
    }

    EnvFn env_;
    std::string override_spec_;  // --line
    std::string default_spec_;   // where GATEWICK_COM<n> is unset
    std::ostream* diag_;
    std::map<int, Conn> conns_;
    Conn* cur_ = nullptr;
    bool open_ = false;
    bool flow_ = false;
    bool paused_ = false;
    bool sending_ = false;
    std::string rx_;
    size_t rx_pos_ = 0;
    std::string wire_;
};

}  // namespace

std::unique_ptr<SerialLine> make_port_kit(EnvFn env, std::ostream* diagnostics) {
    return std::make_unique<PortKit>(std::move(env), diagnostics);
}

}  // namespace gw
