#include "platform/host_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/cp437.h"
#include "platform/host_terminal.h"
#include "platform/terminal_device.h"
#include "platform/terminal_keys.h"

namespace gw {

namespace {

// ALT + letter (ESC + letter from the terminal): the PC's scan code of the letter key.
constexpr uint8_t kAltLetter[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
    buf_.append(bytes);
    decode(false);
}

void KeyDecoder::flush() { decode(true); }

std::string KeyDecoder::take() {
    if (keys_.empty()) return {};
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    return k;
}

void KeyDecoder::decode(bool final) {
    size_t i = 0;
    while (i < buf_.size()) {
        const std::string_view rest = std::string_view(buf_).substr(i);
        const auto c = static_cast<unsigned char>(rest[0]);
        if (c == 27) {
            if (rest.size() == 1) {
                if (!final) break;
                keys_.push_back("\x1b");  // nothing followed: the ESC key
                ++i;
                continue;
            }
            const auto next = static_cast<unsigned char>(rest[1]);
            if (next == 27) {  // ESC ESC: the first was a key of its own
                keys_.push_back("\x1b");
                ++i;
                continue;
            }
            if (next != '[' && next != 'O') {
                const char up = static_cast<char>(next & ~0x20);
                if (up >= 'A' && up <= 'Z') keys_.push_back(extended_key(kAltLetter[up - 'A']));
                i += 2;  // ESC + another byte: unknown, dropped
                continue;
            }
            const KeySequence seq = read_key_sequence(rest);
            if (seq.kind == KeySequence::Kind::kIncomplete) {
                if (!final) break;
                i += rest.size();  // cut off for good: dropped whole
                continue;
            }
            // A key becomes the PC's; anything else (a report nobody asked the sysop's
            // terminal for, an unknown sequence) is dropped whole.
            if (seq.kind == KeySequence::Kind::kKey) keys_.push_back(extended_key(seq.scan));
            i += seq.length;
            continue;
        }
        if (c >= 0x80) {  // UTF-8 from the terminal: the cp437 character, else dropped
            size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
            if (rest.size() < len) {
                if (!final) break;
                len = rest.size();
            }
            const std::string b = cp437(rest.substr(0, len));
            if (b.size() == 1 && b != "?" && b[0] != '\0') keys_.push_back(b);
            i += len;
            continue;
        }
        if (c == 127)
            keys_.push_back("\b");  // the terminal's BACKSPACE
        else if (c == '\n' || c == '\r')
            keys_.push_back("\r");
        else if (c != 0)  // a lone NUL would read as half an extended key
            keys_.push_back(std::string(1, static_cast<char>(c)));
        ++i;
    }
    buf_.erase(0, i);
}

HostKeyboard::HostKeyboard(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {
    termios saved{};
    if (::isatty(fd_) && ::tcgetattr(fd_, &saved) == 0) {
        termios raw = saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK | INPCK);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        slot_ = terminal_restore::add(fd_, &saved, &raw, {});
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
}

uint64_t HostKeyboard::terminal_device() const { return terminal_device_of(fd_); }

HostKeyboard::~HostKeyboard() {
    restore();
    if (owns_fd_) ::close(fd_);
}

void HostKeyboard::restore() {
    terminal_restore::release(slot_);
    slot_ = -1;
}

void HostKeyboard::pump(int wait_ms) {
    if (dead_) return;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, wait_ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return;
    if (p.revents & POLLNVAL) {
        dead_ = true;
        return;
    }
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
        decoder_.feed(std::string_view(buf, static_cast<size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        dead_ = true;  // the sysop's terminal closed: no more local keys
        decoder_.flush();
    }
}

bool HostKeyboard::key_waiting() {
    if (decoder_.has_key()) return true;
    pump(0);
    // The rest of a sequence comes at once; an ESC with nothing after it is the ESC key.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEscWaitMs);
    while (!decoder_.has_key() && decoder_.pending() && !dead_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            decoder_.flush();
            break;
        }
        pump(static_cast<int>(left));
    }
    return decoder_.has_key();
}

std::string HostKeyboard::read_key() {
    if (!key_waiting()) return {};
    return decoder_.take();
}

}  // namespace gw
