// The sysop's view: the PC screen drawn on a Linux terminal in UTF-8 with the code page
// 437 glyphs, 16 colours and blink, on the alternate screen, repainting only the cells
// that changed. It never waits for the terminal: a terminal that does not drain (stopped,
// Scroll Lock, a slow serial console) keeps the rest of one frame waiting, and the next
// frame is drawn, from the screen as it is then, once that has gone. The terminal is given back as found on every way out: destructor,
// restore(), exit(), and the signals that end the program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGABRT when nobody else handles them).
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_view.h"
#include "platform/screen.h"

namespace gw {

// What must be undone on a terminal at the end, kept where a signal handler can reach
// it: the line modes found (restored) and the bytes that leave our screen mode.
namespace terminal_restore {

// Registers fd; saved/raw may be null (no line modes to restore). Returns a slot or -1.
int add(int fd, const termios* saved, const termios* raw, std::string_view leave);
// Undoes the slot now (leave bytes, then saved modes) and forgets it.
void release(int slot);
// Gives the terminal of fd back in its saved line modes (for a shell), and takes it
// again with the raw modes. Applies to every slot on the same terminal device.
void suspend_device(int fd);
void resume_device(int fd);
// Undoes every slot; async-signal-safe.
void restore_all() noexcept;

}  // namespace terminal_restore

class HostTerminal final : public HostView {
public:
    // Draws screen on fd, which must be a terminal; owns_fd closes it at the end.
    HostTerminal(PcScreen& screen, int fd, bool owns_fd);
    ~HostTerminal() override;
    HostTerminal(const HostTerminal&) = delete;
    HostTerminal& operator=(const HostTerminal&) = delete;

    void refresh() override;
    void restore() override;
    void suspend() override;
    void resume() override;
    int output_fd() const override { return pending_.empty() || broken_ || given_back_ ? -1 : wfd_; }
    void write_pending() override;
    void print_line(std::string_view text) override;

    int fd() const { return fd_; }
    // Bytes of a frame the terminal has not taken yet.
    size_t pending() const { return pending_.size(); }
    // The terminal went away (writes fail); nothing more is drawn.
    bool broken() const { return broken_; }
    // Size of the terminal as last seen.
    int rows() const { return term_rows_; }
    int cols() const { return term_cols_; }

private:
    void enter();
    void leave();
    void query_size();
    // Queues bytes behind what waits and writes as much as the terminal takes now.
    void send(std::string_view bytes);
    // Waits up to max_ms for what waits to be taken (the shell and the end need the
    // terminal's modes changed behind a finished frame).
    void drain(int max_ms);

    PcScreen& screen_;
    int fd_;
    int wfd_;  // non-blocking descriptor for writes: fd_ itself, or one of our own
    bool own_wfd_ = false;
    bool owns_fd_;
    std::string pending_;
    int slot_ = -1;
    bool entered_ = false, suspended_ = false, broken_ = false;
    bool stalled_ = false;  // the last drain ended with bytes the terminal would not take
    // The last time the terminal took bytes (or had none waiting).
    std::chrono::steady_clock::time_point held_since_ = std::chrono::steady_clock::now();
    bool given_back_ = false;  // restore() ran: nothing more is drawn
    bool full_ = true;         // next refresh repaints everything
    bool cursor_visible_ = false;
    uint64_t drawn_version_ = 0;
    int bells_heard_ = 0;  // PC bells already sounded on the sysop's terminal
    unsigned winch_seen_ = 0;
    int term_rows_ = PcScreen::kRows, term_cols_ = PcScreen::kCols;
    std::array<Cell, PcScreen::kRows * PcScreen::kCols> shown_{};
};

}  // namespace gw
