// The real serial-port kit: one SerialLine over the backend GATEWICK_COM<n> names.
// Connections survive close_port (the idle port refresh closes and re-opens, and the
// caller sees nothing of it: a terminal keeps its raw settings); only shutdown() at
// program end gives terminals back and closes what the door opened itself.
//
// Output is gathered and written when the door is about to wait (flush_output) or when
// a good deal has piled up; writes never block. What the caller's flow control or a
// connection that does not drain holds back stays gathered, and the door goes on
// watching its keys, the clock and the carrier meanwhile.
#include "serial/port_kit.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ostream>
#include <map>

#include "platform/run_signals.h"
#include "platform/stderr_line.h"
#include "platform/terminal_device.h"
#include "serial/caller_keys.h"
#include "serial/channel.h"

namespace gw {

namespace {

constexpr size_t kReadChunk = 4096;
// The unread bytes never exceed this, whatever the caller sends: the kit reads only
// while a whole read fits, and the kernel and the far end's flow control hold the rest.
constexpr size_t kBufferLimit = 64 * 1024;
// Gathered output beyond this is written at once, without waiting for the door to wait.
constexpr size_t kWriteAtOnce = 64 * 1024;
// While this much output waits for a caller who does not take it, the kit reads no keys
// (as a door held in a UART's send would not): keys that the door answers never pile
// its answers up without end.
constexpr size_t kOutputHoldsKeys = 1024 * 1024;
constexpr int kWaitSliceMs = 250;
constexpr char kXon = 17;
constexpr char kXoff = 19;

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

class PortKit final : public SerialLine {
public:
    PortKit(EnvFn env, std::ostream* diagnostics, serial::ModemStatus modem_status)
        : env_(std::move(env)), diag_(diagnostics), modem_status_(std::move(modem_status)) {
        install_run_signals();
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

        const std::string spec = line_for(port, env_);
        Conn& conn = conns_[port];
        if (conn.spec != spec || (!conn.channel && !conn.failed)) {
            if (conn.channel) conn.channel->shutdown();
            conn = Conn{};
            conn.spec = spec;
            // A new caller has sent no XOFF and is owed nothing; the refresh keeps both.
            paused_ = false;
            drop_output();
            std::string error;
            const serial::ChannelSetup setup{.notices = notice_stream(spec),
                                             .wait = &wait_,
                                             .modem_status = modem_status_};
            conn.channel = serial::open_channel(spec, error, setup);
            if (!conn.channel) {
                conn.failed = true;
                conn.lost = true;
                conn.failure = "COM" + std::to_string(port) + " (" + spec + "): " + error;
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
        take_protocol_bytes();
        if (fossil) irq_or_status = 0x1954;
        if (lost()) raise_carrier_lost();
    }

    // The connection and a terminal's settings stay as they are: the caller must see
    // nothing of the idle refresh.
    void close_port() override {
        open_ = false;
        cur_ = nullptr;
    }

    void purge_input() override {
        rx_.clear();
        rx_pos_ = 0;
        caller_keys_.clear();
        if (!live()) return;
        // Drain what the kernel already holds, without waiting for more.
        for (int i = 0; i < 64 && pump(); ++i) {
            rx_.clear();
            rx_pos_ = 0;
        }
        rx_.clear();
        rx_pos_ = 0;
        caller_keys_.clear();
    }

    int chars_waiting() override {
        if (!open_) return 0;
        if (buffered() == 0) refill();
        // The last look of a pass: whoever asks again (after a wait or not) asks the line.
        quiet_ = false;
        check_lines();
        if (lost()) {
            raise_carrier_lost();
            return 0;
        }
        return static_cast<int>(std::min<size_t>(buffered(), INT_MAX));
    }

    int read_char() override {
        if (!open_) return 0;
        if (buffered() == 0) refill();
        return take_key();
    }

    int64_t input_due_ms() const override {
        return caller_keys_.holding() ? caller_keys_.due_in_ms(monotonic_ms()) : -1;
    }

    void send_text(std::string_view text) override {
        if (!open_) return;
        check_lines();
        if (lost()) {
            raise_carrier_lost();
            return;
        }
        std::string_view wire_text = text;
        if (charset() == CallerCharset::kUtf8) {
            utf8_.clear();
            append_utf8_for_caller(text, utf8_);
            wire_text = utf8_;
        }
        // Encoded whole, so telnet's doubled 255s and protocol answers never interleave.
        cur_->channel->encode(wire_text, tx_);
        if (pending() >= kWriteAtOnce) write_some();
        if (lost()) raise_carrier_lost();
    }

    void flush_output() override {
        if (!open_ || pending() == 0) return;
        write_some();
        if (lost()) raise_carrier_lost();
    }

    size_t output_pending() const override { return pending(); }

    bool output_held() const override { return pending() > 0 && stalled_since_ms_ != 0; }

    int64_t output_held_ms() const override {
        if (pending() == 0 || stalled_since_ms_ == 0) return 0;
        return monotonic_ms() - stalled_since_ms_;
    }

    void finish_output(int64_t max_ms) override {
        const int64_t end = monotonic_ms() + std::max<int64_t>(max_ms, 0);
        while (pending() > 0 && live() && !serial::line_interrupted()) {
            write_some();
            const int64_t left = end - monotonic_ms();
            if (pending() == 0 || left <= 0) break;
            pollfd p[2];
            nfds_t n = 0;
            if (int fd = output_fd(); fd >= 0) p[n++] = pollfd{fd, POLLOUT, 0};
            if (int fd = poll_fd(); fd >= 0) p[n++] = pollfd{fd, poll_events(), 0};
            poll(p, n, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
            pump();
            check_lines();
        }
        drop_output();
    }

    void service() override {
        quiet_ = false;
        if (!live()) return;
        pump();
        release_held();
        write_some();
        check_lines();
    }

    // The waiter has just polled the line for input: what it found is read without
    // asking again.
    void service(short line_revents) override {
        quiet_ = false;
        if (!live()) return;
        take_in(line_revents);
        release_held();
        write_some();
        check_lines();
    }

    short poll_events() const override {
        const bool sock = live() && cur_->channel->is_socket();
        short events = sock ? POLLRDHUP : 0;
        if (takes_input()) events |= POLLIN;
        return events;
    }

    int output_fd() const override {
        if (!live() || pending() == 0 || (kit_flow() && paused_)) return -1;
        return cur_->channel->write_fd();
    }

    bool hung_up() const override { return open_ && (lost() || hangup_received()); }

    // Keys already read answer for the line until they are taken: only then is it
    // asked again, so a key the buffer holds costs no system call.
    // What it finds stands for the rest of the pass: until the next wait (or the next
    // question) the reads and writes of the pass do not poll the line again.
    bool no_carrier() override {
        if (!open_) return false;
        check_lines();
        if (!lost() && buffered() == 0) quiet_ = !pump() && live();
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

    void set_line_wait(LineWait wait) override { wait_ = std::move(wait); }

    void shutdown() override {
        for (auto& [port, conn] : conns_) {
            if (conn.channel) conn.channel->shutdown();
        }
        conns_.clear();
        cur_ = nullptr;
        open_ = false;
        drop_output();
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
    bool kit_flow() const { return flow_ && live() && !cur_->channel->driver_flow(); }
    size_t buffered() const { return rx_.size() - rx_pos_; }
    // Room for a whole read, and the caller takes the door's answers. While the caller's
    // XOFF holds output the kit reads on regardless, or the XON behind a full buffer
    // would never be seen.
    bool takes_input() const {
        if (kit_flow() && paused_) return true;
        return buffered() + kReadChunk <= kBufferLimit && pending() < kOutputHoldsKeys;
    }
    size_t pending() const { return tx_.size() - tx_pos_; }
    void mark_lost() {
        if (cur_) cur_->lost = true;
    }
    void drop_output() {
        tx_.clear();
        tx_pos_ = 0;
        stalled_since_ms_ = 0;
    }

    // Hang-up signal and modem lines. While keys read from the line wait in the buffer,
    // the modem lines are not asked again: they were when those keys were read.
    void check_lines() {
        if (!live()) return;
        if (hangup_received() || (buffered() == 0 && !cur_->channel->carrier_detect()))
            mark_lost();
    }

    // The start of a sequence held back long enough (a lone ESC) becomes keys, behind
    // those buffered: also at a wait whose pass takes no keys (output held), or the wait
    // it is due at would come round again at once.
    void release_held() {
        if (caller_keys_.holding()) caller_keys_.release(rx_, monotonic_ms());
    }

    // With nothing buffered: what has arrived (unless the line was just asked and had
    // nothing), and what is held back long enough.
    void refill() {
        if (live() && !quiet_) pump();
        release_held();
    }

    // The next key of the buffer: a byte, or an extended key (NUL + scan code) as the
    // scan code times 256; 0 when none waits.
    int take_key() {
        if (buffered() == 0) return 0;
        const auto c = static_cast<unsigned char>(rx_[rx_pos_++]);
        if (c != 0) return c;
        if (buffered() == 0) return 0;  // half a key, cut off by the buffer's limit
        return static_cast<unsigned char>(rx_[rx_pos_++]) << 8;
    }

    // Takes in what has arrived, without waiting. False when nothing new came (or the
    // line is gone).
    bool pump() {
        if (!live()) return false;
        serial::Channel& ch = *cur_->channel;
        pollfd p{ch.in_fd(), static_cast<short>(POLLIN | (ch.is_socket() ? POLLRDHUP : 0)), 0};
        const int rc = poll(&p, 1, 0);
        return take_in(rc > 0 ? p.revents : 0);
    }

    // Reads what a poll of the line found (revents); false when nothing new came.
    bool take_in(short revents) {
        quiet_ = false;
        serial::Channel& ch = *cur_->channel;
        if (hangup_received()) {
            mark_lost();
            return false;
        }
        if ((revents & POLLIN) && !ch.carrier_detect()) {
            mark_lost();  // keys that come with DCD gone are the line's noise
            return false;
        }
        if (revents == 0) return false;
        pollfd p{ch.in_fd(), 0, revents};
        if (p.revents & POLLNVAL) {
            mark_lost();
            return false;
        }
        if (!(p.revents & POLLIN) || !takes_input()) {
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
        compact_input();
        // The far end sent these and hung up: the hang-up counts at once.
        if ((p.revents & (POLLHUP | POLLRDHUP)) && static_cast<size_t>(n) < sizeof buf)
            mark_lost();
        keys_.clear();
        ch.decode(buf, static_cast<size_t>(n), keys_);
        take_keys(keys_);
        // What arrives past the limit (only while paused: the kit reads on for the XON)
        // is dropped, as a full UART buffer would drop it.
        if (buffered() > kBufferLimit) rx_.resize(rx_pos_ + kBufferLimit);
        take_protocol_bytes();
        return true;
    }

    // The bytes already read go once they are as many as those still waiting, so moving
    // the rest to the front costs no more than reading them did.
    void compact_input() {
        if (rx_pos_ == 0 || rx_pos_ < buffered()) return;
        rx_.erase(0, rx_pos_);
        rx_pos_ = 0;
    }

    // XON/XOFF from the caller are acted on here and never delivered as keys. NUL is
    // dropped: read_char's 0 already means "nothing", and in the buffer a NUL starts an
    // extended key. A UTF-8 caller's characters become their cp437 bytes; the keys a
    // terminal sends as sequences become extended keys.
    void take_keys(const std::string& in) {
        typed_.clear();
        const bool flow = kit_flow();
        size_t run = 0;  // start of the bytes that pass
        for (size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (c != '\0' && !(flow && (c == kXoff || c == kXon))) continue;
            typed_.append(in, run, i - run);
            run = i + 1;
            if (c == kXoff) paused_ = true;
            if (c == kXon) paused_ = false;
        }
        typed_.append(in, run);
        std::string_view keys = typed_;
        if (charset() == CallerCharset::kUtf8) {
            decoded_.clear();
            utf8_keys_.decode(typed_, decoded_);
            keys = decoded_;
        }
        caller_keys_.feed(keys, rx_, monotonic_ms());
    }

    // Negotiation answers and other protocol bytes the backend produced go out at once,
    // behind whatever is gathered, never inside one text.
    void take_protocol_bytes() {
        if (!live()) return;
        std::string answer = cur_->channel->take_pending();
        if (answer.empty()) return;
        tx_ += answer;
        if (!writing_) write_some();
    }

    // Writes as much of the gathered output as the line takes now.
    void write_some() {
        if (!live() || pending() == 0 || writing_) return;
        writing_ = true;
        write_now();
        writing_ = false;
    }
    void write_now() {
        if (kit_flow() && paused_) {
            // Held by an XOFF: the XON may be waiting. An XOFF not read yet counts from
            // the pass that reads it, as one behind a UART's buffered bytes would.
            if (!quiet_) pump();
            if (paused_) {
                note_stalled(false);
                return;
            }
        }
        serial::Channel& ch = *cur_->channel;
        bool moved = false;
        while (pending() > 0) {
            const char* data = tx_.data() + tx_pos_;
            ssize_t n = ch.is_socket()
                            ? send(ch.write_fd(), data, pending(), MSG_NOSIGNAL | MSG_DONTWAIT)
                            : ::write(ch.write_fd(), data, pending());
            if (n > 0) {
                tx_pos_ += static_cast<size_t>(n);
                moved = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            mark_lost();
            drop_output();
            return;
        }
        if (pending() == 0) {
            drop_output();
        } else {
            // Keep the buffer from growing at the front.
            if (tx_pos_ >= kWriteAtOnce) {
                tx_.erase(0, tx_pos_);
                tx_pos_ = 0;
            }
            note_stalled(moved);
        }
    }

    // The clock of "output held": it starts when gathered output first finds the line
    // not taking it, and again after every byte that did go out.
    void note_stalled(bool moved) {
        if (moved || stalled_since_ms_ == 0) stalled_since_ms_ = monotonic_ms();
    }

    // Where a listener announces its address: the diagnostics stream, never the
    // caller's own line.
    std::ostream* notice_stream(const std::string& spec) const {
        return stderr_is_line(spec) ? nullptr : diag_;
    }

    EnvFn env_;
    std::ostream* diag_;
    serial::ModemStatus modem_status_;
    LineWait wait_;
    std::map<int, Conn> conns_;
    Conn* cur_ = nullptr;
    bool open_ = false;
    bool flow_ = false;
    bool quiet_ = false;  // no_carrier found nothing new on the line, and no wait came since
    bool paused_ = false;
    std::string rx_;
    size_t rx_pos_ = 0;
    std::string keys_;     // one read, decoded by the backend
    std::string typed_;    // ... without NUL and the flow-control bytes
    std::string decoded_;  // ... from a UTF-8 caller, in cp437
    Utf8KeyDecoder utf8_keys_;
    CallerKeyDecoder caller_keys_;
    std::string tx_;  // gathered wire bytes; tx_pos_ of them already written
    size_t tx_pos_ = 0;
    int64_t stalled_since_ms_ = 0;
    bool writing_ = false;
    std::string utf8_;
};

}  // namespace

std::unique_ptr<SerialLine> make_port_kit(EnvFn env, std::ostream* diagnostics,
                                          serial::ModemStatus modem_status) {
    return std::make_unique<PortKit>(std::move(env), diagnostics, std::move(modem_status));
}

}  // namespace gw
