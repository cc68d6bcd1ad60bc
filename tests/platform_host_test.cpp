// The sysop's terminal: keys through a real pseudo-terminal, the view read back through
// a terminal emulator (libvterm), restoring on every way out, the host console choices
// and the input waiter.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/host_console.h"
#include "platform/host_keyboard.h"
#include "platform/host_terminal.h"
#include "core/poll_waiter.h"
#include "platform/terminal_device.h"

namespace gw {
namespace {

// A pseudo-terminal pair; the door's side is the slave.
struct Pty {
    int master = -1, slave = -1;
    explicit Pty(int rows = 25, int cols = 80) {
        winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    void send(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the door side wrote so far.
    std::string drain() const {
        std::string out;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) return out;
            char buf[8192];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    tcflag_t lflag() const {
        termios t{};
        tcgetattr(slave, &t);
        return t.c_lflag;
    }
};

// The sysop's terminal emulator: UTF-8, with the alternate screen.
class Emulator {
public:
    explicit Emulator(int rows = 25, int cols = 80) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void feed(std::string_view b) { vterm_input_write(vt_, b.data(), b.size()); }
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    char32_t ch(int row, int col) const {
        const uint32_t c = cell(row, col).chars[0];
        return c ? c : U' ';
    }
    // Palette index of the colours (-1 when not indexed: the default colour).
    static int index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }
    int fg(int row, int col) const { return index(cell(row, col).fg); }
    int bg(int row, int col) const { return index(cell(row, col).bg); }
    std::string row_utf8(int row, int from, int to) const {
        std::u32string s;
        for (int c = from; c <= to; ++c) s += ch(row, c);
        std::string out;
        for (char32_t cp : s) {
            const int b = unicode_to_cp437(cp);
            out += cp437_to_utf8(std::string(1, static_cast<char>(b < 0 ? '?' : b)));
        }
        return out;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

struct Keys {
    const char* bytes;
    std::vector<std::string> keys;
};

// Up to n keys, waiting (at most a second each) for bytes still on their way through
// the pseudo-terminal.
std::vector<std::string> read_keys(Keyboard& kb, size_t n) {
    std::vector<std::string> keys;
    while (keys.size() < n) {
        if (kb.key_waiting()) {
            keys.push_back(kb.read_key());
            continue;
        }
        pollfd p{kb.poll_fd(), POLLIN, 0};
        if (kb.poll_fd() < 0 || ::poll(&p, 1, 1000) <= 0) break;
    }
    return keys;
}

std::vector<std::string> decode_all(KeyDecoder& d) {
    std::vector<std::string> out;
    while (d.has_key()) out.push_back(d.take());
    return out;
}

const Keys kKeyCases[] = {
    {"\x1b[A\x1b[B\x1b[D\x1b[C", {{"\0H", 2}, {"\0P", 2}, {"\0K", 2}, {"\0M", 2}}},
    {"\x1bOA\x1bOB\x1bOD\x1bOC", {{"\0H", 2}, {"\0P", 2}, {"\0K", 2}, {"\0M", 2}}},
    {"\x1b[H\x1b[1~\x1bOH", {{"\0G", 2}, {"\0G", 2}, {"\0G", 2}}},
    {"\x1bOR\x1bOS\x1b[13~\x1b[14~\x1b[15~", {{"\0\x3D", 2}, {"\0\x3E", 2}, {"\0\x3D", 2}, {"\0\x3E", 2}, {"\0\x3F", 2}}},
    {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {{"\0\x40", 2}, {"\0\x41", 2}, {"\0\x42", 2}, {"\0\x43", 2}, {"\0\x44", 2}}},
    {"\x1b[[C\x1b[[D\x1b[[E", {{"\0\x3D", 2}, {"\0\x3E", 2}, {"\0\x3F", 2}}},
    {"\x1bx\x1bX\x1bn\x1bN", {{"\0\x2D", 2}, {"\0\x2D", 2}, {"\0\x31", 2}, {"\0\x31", 2}}},
    {"a\r\n\x7f\b", {"a", "\r", "\r", "\b", "\b"}},
    {"\x1b[1;5A\x1b[15;2~", {{"\0H", 2}, {"\0\x3F", 2}}},   // modifiers dropped
    {"\x1b[99~q\x1b[5;3;7zw\x1b]x", {"q", "w", "x"}},  // unknown: dropped whole
    {"\x1b\x1b[A", {"\x1b", {"\0H", 2}}},
    {"\x03\x1a", {"\x03", "\x1a"}},                             // ^C and ^Z are keys
    {"é½", {"\x82", "\xAB"}},                                   // UTF-8 to cp437
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
    for (const Keys& k : kKeyCases) {
        KeyDecoder whole;
        whole.feed(k.bytes);
        whole.flush();
        EXPECT_EQ(decode_all(whole), k.keys) << testing::PrintToString(std::string(k.bytes));
        // Split at every point: the same keys.
        const std::string bytes = k.bytes;
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            KeyDecoder d;
            d.feed(bytes.substr(0, cut));
            d.feed(bytes.substr(cut));
            d.flush();
            ASSERT_EQ(decode_all(d), k.keys) << testing::PrintToString(bytes) << " cut " << cut;
        }
    }
}

TEST(KeyDecoder, LoneEscWaitsForFlush) {
    KeyDecoder d;
    d.feed("\x1b");
    EXPECT_FALSE(d.has_key());
    EXPECT_TRUE(d.pending());
    d.flush();
    EXPECT_EQ(d.take(), "\x1b");
}

TEST(HostKeyboard, DecodesThroughAPseudoTerminalAndRestoresModes) {
    Pty pty;
    const tcflag_t before = pty.lflag();
    ASSERT_TRUE(before & ICANON);
    {
        HostKeyboard kb(pty.slave, false);
        EXPECT_EQ(kb.poll_fd(), pty.slave);
        const tcflag_t raw = pty.lflag();
        EXPECT_FALSE(raw & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(kb.key_waiting());
        EXPECT_EQ(kb.read_key(), "");

        pty.send("\x1b[A\x1bOS\x1b[21~\x1bx\r\x7f\x03Z");
        const std::vector<std::string> want = {{"\0H", 2}, {"\0\x3E", 2}, {"\0\x44", 2}, {"\0\x2D", 2},
                                               "\r",       "\b",          "\x03",        "Z"};
        EXPECT_EQ(read_keys(kb, want.size()), want);

        pty.send("\x1b");  // nothing follows: the ESC key, after a short wait
        EXPECT_EQ(read_keys(kb, 1), std::vector<std::string>{"\x1b"});
        EXPECT_FALSE(kb.key_waiting());
    }
    EXPECT_EQ(pty.lflag(), before);
}

TEST(HostKeyboard, HangUpEndsTheKeyboard) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    HostKeyboard kb(slave, true);
    ::close(master);  // the sysop's terminal goes away
    EXPECT_FALSE(kb.key_waiting());
    EXPECT_TRUE(kb.dead());
    EXPECT_EQ(kb.poll_fd(), -1);
}

TEST(HostTerminal, DrawsGlyphsAndColoursAndOnlyWhatChanged) {
    Pty pty;
    PcScreen screen;
    screen.clear_all(0x07);
    screen.put_cell(1, 1, 0x01, 0x1E);   // ☺ yellow on blue
    screen.put_cell(1, 2, 0xDB, 0x04);   // █ red
    screen.put_cell(2, 80, 0x18, 0x8F);  // ↑ blinking bright white
    screen.put_cell(25, 1, 'S', 0x70);
    screen.put_cell(25, 80, 'E', 0x70);
    screen.place_cursor(5, 10, true);
    Emulator emu;
    HostTerminal term(screen, pty.slave, false);
    term.refresh();
    const std::string first = pty.drain();
    EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);
    emu.feed(first);
    EXPECT_EQ(emu.ch(1, 1), U'☺');
    EXPECT_EQ(emu.fg(1, 1), 11);  // yellow is ANSI bright yellow
    EXPECT_EQ(emu.bg(1, 1), 4);   // blue
    EXPECT_EQ(emu.ch(1, 2), U'█');
    EXPECT_EQ(emu.fg(1, 2), 1);   // red
    EXPECT_EQ(emu.ch(2, 80), U'↑');
    EXPECT_EQ(emu.fg(2, 80), 15);
    EXPECT_TRUE(emu.cell(2, 80).attrs.blink);
    EXPECT_FALSE(emu.cell(1, 1).attrs.blink);
    EXPECT_EQ(emu.ch(25, 80), U'E');
    EXPECT_EQ(emu.bg(25, 80), 7);
    EXPECT_EQ(emu.cursor().row, 4);
    EXPECT_EQ(emu.cursor().col, 9);

    term.refresh();  // nothing changed: nothing sent
    EXPECT_EQ(pty.drain(), "");

    screen.put_cell(12, 40, 0x03, 0x0C);  // ♥ light red
    term.refresh();
    const std::string second = pty.drain();
    EXPECT_LT(second.size(), 40u) << testing::PrintToString(second);
    EXPECT_EQ(second.find("☺"), std::string::npos);
    emu.feed(second);
    EXPECT_EQ(emu.ch(12, 40), U'♥');
    EXPECT_EQ(emu.fg(12, 40), 9);
    EXPECT_EQ(emu.ch(1, 1), U'☺');

    screen.show_cursor(false);
    term.refresh();
    EXPECT_NE(pty.drain().find("\x1b[?25l"), std::string::npos);

    term.restore();
    const std::string last = pty.drain();
    EXPECT_NE(last.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(last.find("\x1b[?25h"), std::string::npos);
    screen.put_cell(3, 3, 'x', 7);
    term.refresh();  // given back: nothing more is drawn
    EXPECT_EQ(pty.drain(), "");
}

TEST(HostTerminal, ThePcBellSoundsOnTheSysopsTerminal) {
    Pty pty;
    PcScreen screen;
    HostTerminal term(screen, pty.slave, false);
    term.refresh();
    EXPECT_EQ(pty.drain().find('\a'), std::string::npos);
    screen.bell();
    screen.bell();
    term.refresh();  // nothing else changed: just one bell
    EXPECT_EQ(pty.drain(), "\a");
    term.refresh();
    EXPECT_EQ(pty.drain(), "");
}

// A terminal smaller than 80 x 25 keeps the status bar (rows 24 and 25) at the bottom:
// it leaves out the top rows and the right-hand columns that do not fit, and its last
// row names them.
struct SmallTerminalCase {
    const char* name;
    int rows, cols;
    int first_row;     // the PC row on the terminal's first row
    const char* note;  // the last row, from column 1; empty: no note, nothing left out
};

void PrintTo(const SmallTerminalCase& c, std::ostream* os) { *os << c.name; }

class SmallTerminal : public ::testing::TestWithParam<SmallTerminalCase> {};

TEST_P(SmallTerminal, KeepsTheStatusBarAndNamesWhatItLeavesOut) {
    const SmallTerminalCase& c = GetParam();
    Pty pty(c.rows, c.cols);
    PcScreen screen;
    screen.clear_all(0x07);
    for (int row = 1; row <= PcScreen::kRows; ++row) {  // each row marked at both ends
        screen.put_cell(row, 1, static_cast<uint8_t>('A' + row - 1), 0x07);
        screen.put_cell(row, std::min(c.cols, PcScreen::kCols), static_cast<uint8_t>('a' + row - 1), 0x07);
    }
    screen.place_cursor(24, 5, true);
    Emulator emu(c.rows, c.cols);
    HostTerminal term(screen, pty.slave, false);
    term.refresh();
    emu.feed(pty.drain());

    const bool noted = std::string_view(c.note).size() > 0;
    const int shown = std::min(PcScreen::kRows - c.first_row + 1, noted ? c.rows - 1 : c.rows);
    for (int at = 1; at <= shown; ++at) {
        const int row = c.first_row + at - 1;
        EXPECT_EQ(emu.ch(at, 1), static_cast<char32_t>('A' + row - 1)) << "terminal row " << at;
        EXPECT_EQ(emu.ch(at, std::min(c.cols, PcScreen::kCols)), static_cast<char32_t>('a' + row - 1))
            << "terminal row " << at;
    }
    EXPECT_EQ(c.first_row + shown - 1, PcScreen::kRows) << "the status bar is cut off";
    if (noted) {
        std::string note = std::string(c.note).substr(0, c.cols);
        note.resize(c.cols, ' ');
        EXPECT_EQ(emu.row_utf8(c.rows, 1, c.cols), note);
    }
    EXPECT_EQ(emu.cursor().row + 1, 24 - c.first_row + 1);
    EXPECT_EQ(emu.cursor().col + 1, 5);

    // What changes later lands on the same rows.
    screen.put_cell(25, 3, 'Z', 0x07);
    term.refresh();
    emu.feed(pty.drain());
    EXPECT_EQ(emu.ch(25 - c.first_row + 1, 3), U'Z');
}

INSTANTIATE_TEST_SUITE_P(
    Views, SmallTerminal,
    ::testing::Values(
        SmallTerminalCase{"FullSize", 25, 80, 1, ""},
        SmallTerminalCase{"OneRowShort", 24, 80, 3, "Not shown: rows 1-2 (terminal 80x24, view 80x25)"},
        SmallTerminalCase{"Narrow", 25, 70, 2, "Not shown: row 1, columns 71-80 (terminal 70x25, view 80x25)"},
        SmallTerminalCase{"NarrowAndTall", 30, 70, 1, "Not shown: columns 71-80 (terminal 70x30, view 80x25)"},
        SmallTerminalCase{"Small", 20, 60, 7, "Not shown: rows 1-6, columns 61-80 (terminal 60x20, view 80x25)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostTerminal, SuspendGivesTheTerminalBackAndResumeRepaints) {
    Pty pty;
    const tcflag_t cooked = pty.lflag();
    PcScreen screen;
    screen.clear_all(0x07);
    screen.put_cell(3, 3, 'Q', 0x02);
    {
        HostTerminal term(screen, pty.slave, false);
        HostKeyboard kb(pty.slave, false);
        term.refresh();
        pty.drain();
        EXPECT_NE(pty.lflag(), cooked);

        term.suspend();
        EXPECT_NE(pty.drain().find("\x1b[?1049l"), std::string::npos);
        EXPECT_EQ(pty.lflag(), cooked);  // the shell gets a terminal in its line mode
        screen.put_cell(3, 4, 'R', 0x02);
        term.refresh();
        EXPECT_EQ(pty.drain(), "");

        term.resume();
        EXPECT_NE(pty.lflag(), cooked);
        Emulator emu;
        emu.feed(pty.drain());  // a whole new frame
        EXPECT_EQ(emu.ch(3, 3), U'Q');
        EXPECT_EQ(emu.ch(3, 4), U'R');
    }
    EXPECT_EQ(pty.lflag(), cooked);
}

// A signal that ends the program leaves the terminal as it was found.
TEST(HostTerminal, FatalSignalRestoresTheTerminal) {
    Pty pty;
    const tcflag_t cooked = pty.lflag();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PcScreen screen;
        HostConsole c{.view = std::make_unique<HostTerminal>(screen, pty.slave, false),
                      .keyboard = std::make_unique<HostKeyboard>(pty.slave, false)};
        c.view->refresh();
        raise(SIGTERM);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(pty.lflag(), cooked);
    const std::string out = pty.drain();
    const size_t enter = out.find("\x1b[?1049h"), leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, leave);
}

TEST(TerminalDevice, SameTerminalThroughAnyDescriptorAndDevTty) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct stat st {};
    ASSERT_EQ(fstat(slave, &st), 0);
    EXPECT_EQ(terminal_device_of(slave), static_cast<uint64_t>(st.st_rdev));
    EXPECT_NE(terminal_device_of(master), terminal_device_of(slave));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_EQ(terminal_device_of(p[0]), 0u);
    EXPECT_EQ(terminal_device_of(-1), 0u);

    // In a session whose controlling terminal is the pty, /dev/tty names that pty.
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        const bool ok = tty >= 0 && terminal_device_of(tty) == static_cast<uint64_t>(st.st_rdev) &&
                        controlling_terminal_device() == static_cast<uint64_t>(st.st_rdev);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(p[0]);
    close(p[1]);
    close(master);
    close(slave);
}

TEST(HostConsole, Choices) {
    PcScreen screen;
    HostConsole none = open_host_console("none", screen);
    EXPECT_EQ(none.view, nullptr);
    EXPECT_EQ(none.keyboard, nullptr);
    EXPECT_EQ(open_host_console("/nonexistent/tty9", screen).view, nullptr);
    EXPECT_EQ(open_host_console("/dev/null", screen).view, nullptr);  // not a terminal

    Pty pty;
    const tcflag_t cooked = pty.lflag();
    {
        HostConsole c = open_host_console(ttyname(pty.slave), screen);
        ASSERT_NE(c.view, nullptr);
        ASSERT_NE(c.keyboard, nullptr);
        screen.clear_all(0x07);
        screen.put_cell(1, 1, 'K', 0x07);
        c.view->refresh();
        Emulator emu;
        emu.feed(pty.drain());
        EXPECT_EQ(emu.ch(1, 1), U'K');
        pty.send("\x1bOR");
        EXPECT_EQ(read_keys(*c.keyboard, 1), std::vector<std::string>{std::string("\0\x3D", 2)});
    }
    EXPECT_EQ(pty.lflag(), cooked);
}

// One view per terminal: a console on a terminal another view holds is headless and
// names the terminal, however each reached it (its path, /dev/tty); the lock of a holder
// killed outright goes with it.
TEST(HostConsole, ATerminalAnotherViewHoldsGivesAHeadlessConsole) {
    Pty pty;
    const std::string path = ttyname(pty.slave);
    PcScreen screen;
    {
        HostConsole first = open_host_console(path, screen);
        ASSERT_NE(first.view, nullptr);
        EXPECT_EQ(first.taken_elsewhere, "");
        HostConsole second = open_host_console(path, screen);
        EXPECT_EQ(second.view, nullptr);
        EXPECT_EQ(second.keyboard, nullptr);
        EXPECT_EQ(second.taken_elsewhere, path);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {  // a door whose view is on its controlling terminal
        setsid();
        if (ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(2);
        PcScreen own;
        HostConsole c = open_host_console("tty", own);
        (void)!write(ready[1], c.view ? "v" : "-", 1);
        pause();
        _exit(0);
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, 'v');
    EXPECT_EQ(open_host_console(path, screen).taken_elsewhere, path);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_NE(open_host_console(path, screen).view, nullptr) << "a killed holder's lock outlived it";
}

// A choice that gives no view says why.
TEST(HostConsole, SaysWhyAChoiceGivesNoView) {
    PcScreen screen;
    EXPECT_EQ(open_host_console("/nonexistent/tty9", screen).unusable, "No such file or directory");
    EXPECT_EQ(open_host_console("/dev/null", screen).unusable, "it is not a terminal");
    EXPECT_EQ(open_host_console("none", screen).unusable, "");
}

// A door whose only way to its terminal is /dev/tty, and which may not open the
// terminal by its name, cannot take the lock: it gets no view (it could be the second on
// that terminal), and the console says why.
TEST(HostConsole, ATerminalWhoseLockCannotBeTakenGivesNoView) {
    Pty pty;
    const std::string path = ttyname(pty.slave);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t door = fork();
    ASSERT_GE(door, 0);
    if (door == 0) {
        setsid();
        if (ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(2);
        // Under root the terminal stays root's and the door becomes nobody; otherwise the
        // terminal's mode lets its owner not open it either.
        const bool root = geteuid() == 0;
        if (chmod(path.c_str(), root ? 0600 : 0) != 0) _exit(3);
        close(pty.slave);
        close(pty.master);
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
        PcScreen own;
        HostConsole c = open_host_console("tty", own);
        const std::string said = (c.view ? "view" : "headless") + std::string(" ") + c.unlockable + ": " + c.lock_failure;
        (void)!write(report[1], said.data(), said.size());
        _exit(0);
    }
    close(report[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(door, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, "headless " + path + ": Permission denied");
}

// A line whose only part that matters here is the descriptor to wait on.
class FdLine final : public SerialLine {
public:
    explicit FdLine(int fd) : fd_(fd) {}
    void open_port(int16_t, int16_t&, int, int, int32_t, int, bool) override {}
    void close_port() override {}
    void purge_input() override {}
    int chars_waiting() override { return 0; }
    int read_char() override { return 0; }
    void send_text(std::string_view) override {}
    bool no_carrier() override { return false; }
    bool is_open() const override { return fd_ >= 0; }
    int poll_fd() const override { return fd_; }

private:
    int fd_;
};

class FdKeyboard final : public Keyboard {
public:
    explicit FdKeyboard(int fd) : fd_(fd) {}
    bool key_waiting() override { return false; }
    std::string read_key() override { return {}; }
    int poll_fd() const override { return fd_; }

private:
    int fd_;
};

TEST(PollWaiter, WaitsToTheNextSecondOrUntilInput) {
    int line_pipe[2], key_pipe[2];
    ASSERT_EQ(pipe(line_pipe), 0);
    ASSERT_EQ(pipe(key_pipe), 0);
    ManualClock clock{DateTime{2026, 12, 31, 23, 59, 59, 300}};
    FdLine line(line_pipe[0]);
    FdKeyboard kb(key_pipe[0]);
    PollWaiter waiter(clock, line, &kb);

    waiter.wait_for_input();  // nothing readable: on to the next whole second
    EXPECT_EQ(clock.now().clock_text(), "00:00:00");
    EXPECT_EQ(clock.now().millisecond, 0);
    waiter.wait_for_input();
    EXPECT_EQ(clock.now().clock_text(), "00:00:01");

    ASSERT_EQ(write(key_pipe[1], "k", 1), 1);
    waiter.wait_for_input();  // a key waits: the clock stays
    EXPECT_EQ(clock.now().clock_text(), "00:00:01");
    char c;
    ASSERT_EQ(read(key_pipe[0], &c, 1), 1);
    ASSERT_EQ(write(line_pipe[1], "x", 1), 1);
    waiter.wait_for_input();
    EXPECT_EQ(clock.now().clock_text(), "00:00:01");

    // Nothing to wait on: sleeps to the next second.
    FdLine closed(-1);
    PollWaiter idle(clock, closed, nullptr);
    clock.advance_ms(250);
    idle.wait_for_input();
    EXPECT_EQ(clock.now().clock_text(), "00:00:02");
    EXPECT_EQ(clock.now().millisecond, 0);

    // The real clock: input that is there ends the wait.
    RealClock real;
    PollWaiter live(real, line, &kb);
    live.wait_for_input();  // the line still holds "x": returns at once
    for (int fd : {line_pipe[0], line_pipe[1], key_pipe[0], key_pipe[1]}) close(fd);
}

}  // namespace
}  // namespace gw
