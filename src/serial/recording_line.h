// A serial line held in memory, for tests: it records every byte the door sends and
// delivers bytes the test feeds, with a carrier the test can drop. It behaves like the
// real kit in what the door relies on: nothing is sent or received while the port is
// closed, a missing carrier raises the carrier-loss event inside chars_waiting and
// send_text, XON/XOFF never reach the door, FOSSIL opens answer 0x1954, a UTF-8
// caller gets (and types) UTF-8, and key sequences become extended keys (a lone ESC
// after the wait, on clock_ms). It writes each text at once: `sent` is what went out,
// in order, and output gathering belongs to the real kit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/caller_keys.h"
#include "serial/serial_line.h"

namespace gw {

class RecordingLine final : public SerialLine {
public:
    struct OpenArgs {
        int16_t port = 0;
        int16_t irq_or_status = 0;  // as passed in
        int word_length = 0;
        int parity = 0;
        int32_t speed = 0;
        int handshake = 0;
        bool fossil = false;
    };

    // Every byte the door sent while the port was open and the carrier present.
    std::string sent;
    int open_count = 0;
    int close_count = 0;
    int purge_count = 0;
    int shutdown_count = 0;
    int no_carrier_calls = 0;  // how often the door asked no_carrier
    // The port operations in order: "open", "close", "purge", "no_carrier", "shutdown".
    std::vector<std::string> ops;
    OpenArgs last_open;
    // What a FOSSIL open stores in irq_or_status.
    int16_t fossil_answer = 0x1954;
    // The next opens fail: the port counts as open with the carrier gone (as the real
    // kit does with a line it cannot reach).
    bool open_fails = false;
    std::string failure_reason() const override {
        return open_fails ? "COM1 (test): the line does not open" : std::string();
    }
    // When a text about to be sent contains this (non-empty) piece, the carrier drops
    // just before it: the text is lost and the event raised.
    std::string drop_carrier_on;
    // Called before every input-side operation, so a scripted caller can deliver bytes
    // that have become due.
    std::function<void()> before_input;
    // The test clock (milliseconds), for how long output has been held, and a wait on it
    // (finish_output gives a held caller a moment to send XON).
    std::function<int64_t()> clock_ms;
    std::function<void(int64_t)> wait_ms;
    // Called at every flush_output, where the real kit writes what it gathered.
    std::function<void()> on_flush;

    // Bytes arriving from the caller. XON (17) and XOFF (19) resume and pause sending and
    // are never delivered; while paused, sent bytes are held back until XON.
    void feed(std::string_view bytes);
    void drop_carrier() { carrier_ = false; }
    void restore_carrier() { carrier_ = true; }
    bool carrier() const { return carrier_; }
    // Received bytes not yet read (an extended key counts two).
    size_t pending() const { return incoming_.size(); }
    // Bytes held back by an XOFF (already translated for the caller's charset).
    const std::string& held() const { return held_; }
    // finish_output calls, and what they dropped.
    int finish_count = 0;
    std::string dropped;
    // Descriptor the waiter may poll (a test or bench can hand in a pipe).
    void set_poll_fd(int fd) { poll_fd_ = fd; }
    // The terminal device the line pretends to run on (0: none).
    uint64_t terminal_dev = 0;

    void open_port(int16_t port, int16_t& irq_or_status, int word_length, int parity,
                   int32_t speed, int handshake, bool fossil) override;
    void close_port() override;
    void purge_input() override;
    int chars_waiting() override;
    int read_char() override;
    int64_t input_due_ms() const override;
    // A wait releases what is held back even in a pass that takes no keys.
    void service() override { release_held(); }
    void send_text(std::string_view text) override;
    void flush_output() override {
        if (on_flush) on_flush();
    }
    bool no_carrier() override;
    bool is_open() const override { return open_; }
    int poll_fd() const override { return open_ ? poll_fd_ : -1; }
    uint64_t terminal_device() const override { return open_ ? terminal_dev : 0; }
    void shutdown() override;
    size_t output_pending() const override { return open_ ? held_.size() : 0; }
    bool output_held() const override { return output_pending() > 0; }
    int64_t output_held_ms() const override;
    void finish_output(int64_t max_ms) override;
    bool hung_up() const override { return open_ && !carrier_; }

private:
    void poll_script() {
        if (before_input) before_input();
    }
    int64_t now_ms() const { return clock_ms ? clock_ms() : 0; }
    // A held-back sequence start whose wait is over becomes what was typed.
    void release_held();

    std::deque<unsigned char> incoming_;
    std::string held_;
    int64_t held_since_ms_ = -1;
    Utf8KeyDecoder utf8_keys_;
    CallerKeyDecoder caller_keys_;
    bool open_ = false;
    bool carrier_ = true;
    bool paused_ = false;
    int poll_fd_ = -1;
};

}  // namespace gw
