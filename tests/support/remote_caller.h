// The caller's side of a remote door run: a descriptor (socket, pty master) whose
// received bytes feed a terminal emulator that answers the cursor-position probe.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "support/vterm_caller.h"

namespace gw::test {

class RemoteCaller {
public:
    explicit RemoteCaller(int fd, bool answer_probe = true,
                          VtermCaller::Decodes decodes = VtermCaller::Decodes::kCp437)
        : term(25, 80, decodes), fd_(fd), answer_(answer_probe) {}
    ~RemoteCaller() { hang_up(); }
    RemoteCaller(const RemoteCaller&) = delete;
    RemoteCaller& operator=(const RemoteCaller&) = delete;

    VtermCaller term;

    // Reads and shows what arrives until pred holds, the line closes or timeout_ms
    // pass. True when pred held.
    bool wait_for(const std::function<bool(const VtermCaller&)>& pred, int timeout_ms = 20000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (pred(term)) return true;
            if (fd_ < 0 || eof_) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            read_once();
        }
    }
    bool wait_text(std::string_view text, int timeout_ms = 20000) {
        return wait_for([&](const VtermCaller& t) { return t.shows(text); }, timeout_ms);
    }
    // Waits for bytes received after position from (see received_size()).
    bool wait_bytes(std::string_view bytes, size_t from = 0, int timeout_ms = 20000) {
        return wait_for(
            [&](const VtermCaller& t) {
                return t.received().size() > from &&
                       t.received().find(bytes, from) != std::string::npos;
            },
            timeout_ms);
    }
    // Reads until the door closes the line (or timeout). True on end of file.
    bool wait_closed(int timeout_ms = 20000) {
        wait_for([&](const VtermCaller&) { return eof_; }, timeout_ms);
        return eof_;
    }
    size_t received_size() const { return term.received().size(); }

    void send(std::string_view keys) {
        while (!keys.empty() && fd_ >= 0) {
            ssize_t n = ::write(fd_, keys.data(), keys.size());
            if (n <= 0) return;
            keys.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Keys as the caller's terminal's own keyboard sends them.
    void press(VtermCaller::Key k, bool ctrl = false) { send(term.key(k, ctrl)); }
    void type(std::string_view text) { send(term.typed(text)); }
    void hang_up() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool closed_by_door() const { return eof_; }
    int fd() const { return fd_; }

private:
    void read_once() {
        char buf[8192];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            eof_ = true;
            return;
        }
        term.feed(std::string_view(buf, static_cast<size_t>(n)));
        std::string replies = term.take_replies();
        if (answer_ && !replies.empty()) send(replies);
    }

    int fd_;
    bool answer_;
    bool eof_ = false;
};

// Where a visit stands, as the caller's terminal shows it.
inline bool at_title_prompt(const VtermCaller& t) {
    return t.shows("Have something to advertise") && t.find_row("Press (ENTER) to Continue") == 23;
}
// Drawn, and the prompt waits in the bracket (keys typed ahead were flushed before).
inline bool at_main_menu(const VtermCaller& t) {
    return t.find_col(10, "[V]iew ANSI Glimmerboards") == 29 &&
           t.find_col(16, "Make your selection: [") > 0 && t.cursor_row() == 16 &&
           t.cursor_col() >= 51 && t.cursor_col() <= 52;
}

// From the viewer's command row: Q and ENTER back to the menu, Q, and ENTER at the
// goodbye. Empty when each step showed; else the screen where one did not.
inline std::string quit_from_viewer(RemoteCaller& c) {
    c.type("Q");
    c.press(VtermCaller::Key::kEnter);
    if (!c.wait_for(at_main_menu)) return "no menu after Q:\n" + c.term.screen_text();
    c.type("Q");
    if (!c.wait_text("Thank you for playing!")) return "no goodbye:\n" + c.term.screen_text();
    c.press(VtermCaller::Key::kEnter);
    return "";
}

}  // namespace gw::test
