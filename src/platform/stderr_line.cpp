/*
 * Gives report lines a stream that gathers text and sends it a line at a time, and tells whether
 * standard error is the caller's line. Characters pass through overflow into line_, a newline or
 * flush calls sync, and write_line then sends what has gathered. Delivery is best effort: lost
 * output is not reported to the stream's user.
 */
#include "platform/stderr_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <streambuf>
#include <string>

#include "platform/unique_fd.h"

namespace gw {

namespace {

// Device and inode together identify a file, so separate openings of one terminal node match too.
// A closed descriptor fails fstat and matches nothing.
bool same_file(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Gathers a line, writes it whole at its end (or at a flush).
class NonBlockingLines final : public std::streambuf {
public:
    explicit NonBlockingLines(int wait_ms) : wait_ms_(wait_ms) {
        // A description of our own, non-blocking, so the flags the BBS's descriptor shares
        // are never touched; a regular file never blocks and keeps its shared offset.
        struct stat st {};
        if (fstat(2, &st) == 0 && !S_ISREG(st.st_mode))
            own_.reset(::open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    }
    ~NonBlockingLines() override { sync(); }

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        line_ += static_cast<char>(c);
        if (c == '\n') sync();
        return c;
    }
    // Going through overflow ends lines inside a block as well: "a\nb" sends "a\n" and holds "b".
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
        return n;
    }
    // Clears the line even if write_line gave up, so unsent text does not pile up; returning 0
    // keeps the stream usable.
    int sync() override {
        write_line();
        line_.clear();
        return 0;
    }

private:
    void write_line() const {
        const int fd = own_ ? own_.get() : 2;
        // With own_ set, one deadline covers the whole line: partial writes and retries share
        // wait_ms_ rather than each getting it afresh.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms_);
        size_t off = 0;
        while (off < line_.size()) {
            if (own_) {
                pollfd p{fd, POLLOUT, 0};
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now());
                if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
            }
            const ssize_t n = ::write(fd, line_.data() + off, line_.size() - off);
            if (n > 0) {
                off += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            } else {
                return;
            }
        }
    }

    int wait_ms_;
    UniqueFd own_;
    std::string line_;
};

class NonBlockingStream final : public std::ostream {
public:
    // The base is built before buf_, so it starts with a null buffer; rdbuf then attaches buf_ and
    // clears the error state that null left.
    explicit NonBlockingStream(int wait_ms) : std::ostream(nullptr), buf_(wait_ms) { rdbuf(&buf_); }

private:
    NonBlockingLines buf_;
};

}  // namespace

std::unique_ptr<std::ostream> standard_error_stream(int wait_ms) {
    return std::make_unique<NonBlockingStream>(wait_ms);
}

bool stderr_is_line(std::string_view spec) {
    if (spec == "stdio") return same_file(2, 0) || same_file(2, 1);
    if (spec.substr(0, 3) == "fd:") {
        const std::string_view digits = spec.substr(3);
        // Six digits at most keep std::stoi within int.
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        return same_file(2, std::stoi(std::string(digits)));
    }
    return false;
}

}  // namespace gw
