#include "platform/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>

#include "platform/cp437.h"

namespace gw {

namespace terminal_restore {

namespace {

struct Slot {
    volatile sig_atomic_t used = 0;
    volatile sig_atomic_t suspended = 0;
    int fd = -1;
    dev_t dev = 0;
    bool has_modes = false;
    termios saved{};
    termios raw{};
    char leave[48]{};
    size_t leave_len = 0;
};

constexpr int kSlots = 8;
Slot g_slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
struct sigaction g_previous[kSignalCount];

void undo(Slot& s) noexcept {
    if (s.leave_len) {
        size_t off = 0;
        while (off < s.leave_len) {
            const ssize_t n = ::write(s.fd, s.leave + off, s.leave_len - off);
            if (n > 0)
                off += static_cast<size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    if (s.has_modes) ::tcsetattr(s.fd, TCSANOW, &s.saved);
}

// A signal that ends the program gives the terminals back first; a signal somebody
// else handles (the port kit counts SIGHUP as carrier loss) goes to that handler, and
// the door ends normally through the destructors.
void on_signal(int sig, siginfo_t* info, void* ctx) {
    const int saved_errno = errno;
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] != sig) continue;
        const struct sigaction& prev = g_previous[i];
        if (prev.sa_flags & SA_SIGINFO) {
            prev.sa_sigaction(sig, info, ctx);
        } else if (prev.sa_handler == SIG_IGN) {
        } else if (prev.sa_handler != SIG_DFL) {
            prev.sa_handler(sig);
        } else {
            restore_all();
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            sigaction(sig, &dfl, nullptr);
            raise(sig);  // delivered when the handler returns, as the default would have
        }
    }
    errno = saved_errno;
}

void install_once() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction sa {};
        sa.sa_sigaction = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(kSignals[i], &sa, &g_previous[i]);
    }
    std::atexit([] { restore_all(); });
}

dev_t device_of(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_rdev : 0;
}

// Slot changes run with the signals blocked, so a handler never sees half a slot.
class BlockSignals {
public:
    BlockSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~BlockSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

}  // namespace

int add(int fd, const termios* saved, const termios* raw, std::string_view leave) {
    install_once();
    BlockSignals block;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_slots[i];
        if (s.used) continue;
        s.fd = fd;
        s.dev = device_of(fd);
        s.has_modes = saved != nullptr;
        if (saved) s.saved = *saved;
        s.raw = raw ? *raw : s.saved;
        s.leave_len = std::min(leave.size(), sizeof s.leave);
        if (s.leave_len) std::memcpy(s.leave, leave.data(), s.leave_len);
        s.suspended = 0;
        s.used = 1;
        return i;
    }
    return -1;
}

void release(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    BlockSignals block;
    Slot& s = g_slots[slot];
    if (!s.used) return;
    if (!s.suspended) undo(s);
    s.used = 0;
}

void suspend_device(int fd) {
    BlockSignals block;
    const dev_t dev = device_of(fd);
    for (Slot& s : g_slots)
        if (s.used && !s.suspended && (s.fd == fd || (dev && s.dev == dev))) {
            if (s.has_modes) ::tcsetattr(s.fd, TCSANOW, &s.saved);
            s.suspended = 1;
        }
}

void resume_device(int fd) {
    BlockSignals block;
    const dev_t dev = device_of(fd);
    for (Slot& s : g_slots)
        if (s.used && s.suspended && (s.fd == fd || (dev && s.dev == dev))) {
            if (s.has_modes) ::tcsetattr(s.fd, TCSANOW, &s.raw);
            s.suspended = 0;
        }
}

void restore_all() noexcept {
    for (Slot& s : g_slots)
        if (s.used && !s.suspended) {
            undo(s);
            s.suspended = 1;  // once is enough
        }
}

}  // namespace terminal_restore

namespace {

// Counts SIGWINCH, so that the next refresh measures the terminal again.
volatile sig_atomic_t g_winch = 0;
void on_winch(int) { g_winch = g_winch + 1; }

void install_winch_once() {
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction prev {};
    sigaction(SIGWINCH, nullptr, &prev);
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL) return;  // someone else's
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

// Alternate screen, no autowrap (the last column must not scroll), cursor hidden.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// How long the end of a run or a shell waits for a terminal that does not drain.
constexpr int kDrainMs = 1000;
constexpr int kSliceMs = 50;

// PC colour order (black blue green cyan red magenta brown white) to ANSI's.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_int(std::string& out, int v) {
    char buf[12];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0) out += buf[--n];
}

void append_goto(std::string& out, int row, int col) {
    out += "\x1b[";
    append_int(out, row);
    out += ';';
    append_int(out, col);
    out += 'H';
}

// Bright foregrounds as 90-97 (bright colour without a bold face); blink as 5.
void append_attr(std::string& out, uint8_t attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    out += "\x1b[0;";
    append_int(out, (fg < 8 ? 30 : 90) + kPcToAnsi[fg & 7]);
    out += ';';
    append_int(out, 40 + kPcToAnsi[bg]);
    if (attr & 0x80) out += ";5";
    out += 'm';
}

}  // namespace

HostTerminal::HostTerminal(PcScreen& screen, int fd, bool owns_fd)
    : screen_(screen), fd_(fd), wfd_(fd), owns_fd_(owns_fd), bells_heard_(screen.bells()) {
    install_winch_once();
    if (owns_fd_) {
        // Our own open: its flags are ours to set.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    } else {
        // A descriptor shared with others (standard output): writes go through one of our
        // own, so the shared one's flags stay as they are.
        const std::string path = "/proc/self/fd/" + std::to_string(fd_);
        const int w = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (w >= 0) {
            wfd_ = w;
            own_wfd_ = true;
        }
    }
    slot_ = terminal_restore::add(wfd_, nullptr, nullptr, kLeave);
    // The alternate screen is entered at the first frame, not here: until the line is open
    // the door cannot know whether this terminal is really the sysop's.
}

HostTerminal::~HostTerminal() {
    restore();
    if (own_wfd_) ::close(wfd_);
    if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

void HostTerminal::enter() {
    winch_seen_ = static_cast<unsigned>(g_winch);
    query_size();
    send(kEnter);
    entered_ = true;
    full_ = true;
    cursor_visible_ = false;
}

void HostTerminal::leave() {
    if (!entered_) return;
    entered_ = false;
    send(kLeave);
    drain(kDrainMs);
}

void HostTerminal::query_size() {
    winsize ws{};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term_rows_ = ws.ws_row;
        term_cols_ = ws.ws_col;
    } else {
        term_rows_ = PcScreen::kRows;
        term_cols_ = PcScreen::kCols;
    }
}

void HostTerminal::send(std::string_view bytes) {
    if (broken_) return;
    pending_.append(bytes);
    write_pending();
}

void HostTerminal::write_pending() {
    size_t off = 0;
    while (off < pending_.size() && !broken_) {
        const ssize_t n = ::write(wfd_, pending_.data() + off, pending_.size() - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;  // the rest waits for room; the door goes on
        } else {
            broken_ = true;  // the sysop's terminal is gone; the door carries on headless
        }
    }
    pending_.erase(0, off);
    if (broken_) pending_.clear();
    // Since when the terminal has held bytes back: a view nobody reads is not waited for.
    if (pending_.empty() || off > 0) held_since_ = std::chrono::steady_clock::now();
}

void HostTerminal::drain(int max_ms) {
    // A terminal that has taken nothing for as long as this wait would last, or that a
    // wait has already given up on (nobody reads it), is not waited for again: the end of
    // a run waits once at most.
    if (stalled_ || std::chrono::steady_clock::now() - held_since_ >= std::chrono::milliseconds(max_ms))
        max_ms = 0;
    for (int waited = 0; !pending_.empty() && !broken_ && waited < max_ms; waited += kSliceMs) {
        pollfd p{wfd_, POLLOUT, 0};
        ::poll(&p, 1, kSliceMs);
        write_pending();
    }
    if (!pending_.empty()) write_pending();
    stalled_ = !pending_.empty();
}

void HostTerminal::refresh() {
    if (given_back_ || suspended_ || broken_) return;
    // The last frame has not all gone: nothing new until it has.
    if (!pending_.empty()) write_pending();
    if (!pending_.empty()) return;
    if (!entered_) enter();
    if (static_cast<unsigned>(g_winch) != winch_seen_) {
        winch_seen_ = static_cast<unsigned>(g_winch);
        query_size();
        full_ = true;
    }
    std::string out;
    if (screen_.bells() != bells_heard_) {
        bells_heard_ = screen_.bells();
        out += '\a';  // the console bell, once however many rang since the last frame
    }
    if (!full_ && screen_.version() == drawn_version_) {
        if (!out.empty()) send(out);
        return;
    }

    // A terminal too small keeps the status bar: the top rows that do not fit above it
    // (and the right-hand columns) are left out, and its last row says which.
    const bool small = term_rows_ < PcScreen::kRows || term_cols_ < PcScreen::kCols;
    const int first_row = small ? std::max(1, PcScreen::kRows + 2 - term_rows_) : 1;
    const int vis_cols = std::min(PcScreen::kCols, term_cols_);

    out.reserve(full_ ? 16384 : 1024);
    int attr = -1;            // attribute the terminal draws in, -1 unknown
    int at_row = -1, at_col = -1;  // where the terminal's cursor is, -1 unknown
    if (full_) out += "\x1b[0m\x1b[2J";
    for (int row = first_row; row <= PcScreen::kRows; ++row) {
        const int term_row = row - first_row + 1;
        for (int col = 1; col <= vis_cols; ++col) {
            const Cell& cell = screen_.at(row, col);
            Cell& shown = shown_[(row - 1) * PcScreen::kCols + (col - 1)];
            if (!full_ && shown.ch == cell.ch && shown.attr == cell.attr) continue;
            if (term_row != at_row || col != at_col) append_goto(out, term_row, col);
            if (cell.attr != attr) {
                append_attr(out, cell.attr);
                attr = cell.attr;
            }
            out += kCp437Glyphs[cell.ch];
            shown = cell;
            at_row = term_row;
            at_col = col + 1;
        }
    }
    if (full_ && small && term_rows_ >= 1) {
        std::string left_out;
        if (first_row > 2) left_out = "rows 1-" + std::to_string(first_row - 1);
        if (first_row == 2) left_out = "row 1";
        if (vis_cols < PcScreen::kCols)
            left_out += (left_out.empty() ? "" : ", ") + std::string("columns ") + std::to_string(vis_cols + 1) +
                        "-" + std::to_string(PcScreen::kCols);
        std::string note = "Not shown: " + left_out + " (terminal " + std::to_string(term_cols_) + "x" +
                           std::to_string(term_rows_) + ", view 80x25)";
        note.resize(std::min(note.size(), static_cast<size_t>(term_cols_)));
        append_goto(out, term_rows_, 1);
        out += "\x1b[0;7m";
        out += note;
        out += "\x1b[0m";
    }
    const int crow = screen_.cursor_row(), ccol = screen_.cursor_col();
    if (screen_.cursor_shown() && crow >= first_row && ccol <= vis_cols) {
        append_goto(out, crow - first_row + 1, ccol);
        if (!cursor_visible_) out += "\x1b[?25h";
        cursor_visible_ = true;
    } else if (cursor_visible_) {
        out += "\x1b[?25l";
        cursor_visible_ = false;
    }
    send(out);
    full_ = false;
    drawn_version_ = screen_.version();
}

void HostTerminal::restore() {
    given_back_ = true;
    leave();
    pending_.clear();  // given back: whatever the terminal would not take is dropped
    // The keyboard's line modes on this terminal go back as found too; marking the slots
    // suspended keeps a later signal or destructor from undoing them twice.
    terminal_restore::suspend_device(fd_);
    terminal_restore::release(slot_);
    slot_ = -1;
    suspended_ = false;
}

void HostTerminal::print_line(std::string_view text) {
    if (!given_back_ || broken_ || text.empty()) return;
    pending_ = cp437_to_utf8(text) + "\r\n";
    write_pending();
    drain(kDrainMs);
    pending_.clear();
}

void HostTerminal::suspend() {
    if (given_back_ || suspended_) return;
    leave();
    terminal_restore::suspend_device(fd_);
    suspended_ = true;
}

void HostTerminal::resume() {
    if (!suspended_) return;
    suspended_ = false;
    terminal_restore::resume_device(fd_);
    enter();
    refresh();
}

}  // namespace gw
