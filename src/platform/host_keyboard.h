// The sysop's keyboard on a Linux terminal: raw mode (no echo, no line editing, no
// signals: ^C, ^Z and ^\ reach the door as the bytes 3, 26 and 28, as they do from a PC
// keyboard), restored on every way out; terminal key sequences become PC keys.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace gw {

// Turns terminal input into PC keys. Feed bytes; take() gives the keys decoded so far.
// An ESC that may still begin a sequence waits until more bytes come or flush() says
// none will (then it is the ESC key, 27).
class KeyDecoder {
public:
    void feed(std::string_view bytes);
    void flush();
    bool pending() const { return !buf_.empty(); }
    bool has_key() const { return !keys_.empty(); }
    std::string take();

private:
    void decode(bool final);
    std::string buf_;
    std::deque<std::string> keys_;
};

class HostKeyboard final : public Keyboard {
public:
    // Reads keys from fd; a terminal is put in raw mode (restored at the end).
    HostKeyboard(int fd, bool owns_fd);
    ~HostKeyboard() override;
    HostKeyboard(const HostKeyboard&) = delete;
    HostKeyboard& operator=(const HostKeyboard&) = delete;

    bool key_waiting() override;
    std::string read_key() override;
    int poll_fd() const override { return dead_ ? -1 : fd_; }
    uint64_t terminal_device() const override;

    // Gives the terminal's line modes back (also done by the destructor).
    void restore();
    // True when the terminal has gone (end of file, hang-up).
    bool dead() const { return dead_; }

    // How long an ESC waits for the rest of a sequence.
    static constexpr int kEscWaitMs = 50;

private:
    // Reads what is there; with wait_ms > 0 first waits that long for something.
    void pump(int wait_ms);

    int fd_;
    bool owns_fd_;
    int slot_ = -1;
    bool dead_ = false;
    KeyDecoder decoder_;
};

}  // namespace gw
