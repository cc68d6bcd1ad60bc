// A caller's end for the benchmarks: collects the bytes as they come (no terminal
// emulator in the way) and answers the door's cursor probes as a code page 437
// terminal at row 1 would: the ANSI query at column 1, the two-byte character after it
// at column 3. Header-only.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace gw::test {

class ByteCaller {
public:
    // after_read runs after every read (a benchmark keeps delaying its ACKs there).
    explicit ByteCaller(int fd, std::function<void()> after_read = {})
        : fd_(fd), after_read_(std::move(after_read)) {}
    ~ByteCaller() { ::close(fd_); }
    ByteCaller(const ByteCaller&) = delete;
    ByteCaller& operator=(const ByteCaller&) = delete;

    // Reads until the bytes received from position from on contain text, or timeout.
    bool wait_for(std::string_view text, size_t from = 0, int timeout_ms = 20000) {
        return wait_until([&] { return got_.find(text, from) != std::string::npos; }, timeout_ms);
    }
    // Reads until size bytes have come in all, or timeout.
    bool wait_size(size_t size, int timeout_ms = 20000) {
        return wait_until([&] { return got_.size() >= size; }, timeout_ms);
    }
    // Reads until nothing arrived for quiet_ms.
    void settle(int quiet_ms) {
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, quiet_ms) > 0)
            if (!read_once()) return;
    }
    void send(std::string_view s) { (void)!::write(fd_, s.data(), s.size()); }
    size_t size() const { return got_.size(); }
    const std::string& got() const { return got_; }

private:
    bool wait_until(const std::function<bool()>& done, int timeout_ms) {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) > 0 && !read_once()) return false;
        }
        return true;
    }
    bool read_once() {
        char buf[65536];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        if (after_read_) after_read_();
        const size_t before = got_.size();
        got_.append(buf, static_cast<size_t>(n));
        for (size_t at = got_.find("\x1b[6n", before >= 3 ? before - 3 : 0); at != std::string::npos;
             at = got_.find("\x1b[6n", at + 1)) {
            if (at < answered_) continue;
            send(probes_++ == 0 ? "\x1b[1;1R" : "\x1b[1;3R");
            answered_ = at + 1;
        }
        return true;
    }

    int fd_;
    std::function<void()> after_read_;
    std::string got_;
    size_t answered_ = 0;
    int probes_ = 0;
};

}  // namespace gw::test
