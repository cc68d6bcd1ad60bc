// The port kit's backends over real sockets and pseudo-terminals.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/terminal_device.h"
#include "serial/port_kit.h"
#include "support/loopback.h"

namespace gw {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Env {
    std::map<std::string, std::string> vars;
    EnvFn fn() const {
        return [this](const std::string& k) -> std::optional<std::string> {
            auto it = vars.find(k);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
    }
};

// Reads what is there now, waiting at most timeout_ms for the first byte.
std::string read_some(int fd, int timeout_ms = 2000) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, out.empty() ? timeout_ms : 50) > 0) {
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

// Reads until at least want bytes arrived or the peer closed.
std::string read_exact(int fd, size_t want) {
    std::string out;
    while (out.size() < want) {
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

// Descriptors this process has open.
size_t open_fds() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

void write_str(int fd, std::string_view s) {
    ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// What the door does when it is about to wait: the gathered output goes out.
void send(SerialLine& line, std::string_view text) {
    line.send_text(text);
    line.flush_output();
}

// Waits (as the door's waiter does) until the kit has written everything it gathered,
// or the line is gone, or timeout_ms pass. True when nothing is left.
bool settle(SerialLine& line, int timeout_ms = 3000) {
    for (int waited = 0; line.output_pending() > 0 && !line.hung_up() && waited < timeout_ms;
         waited += 10) {
        pollfd p[2];
        nfds_t n = 0;
        if (line.output_fd() >= 0) p[n++] = pollfd{line.output_fd(), POLLOUT, 0};
        if (line.poll_fd() >= 0) p[n++] = pollfd{line.poll_fd(), line.poll_events(), 0};
        poll(p, n, 10);
        line.service();
    }
    return line.output_pending() == 0;
}

// Reads every byte the kit has (waiting for the first) into a string.
std::string drain(SerialLine& line, size_t want) {
    std::string got;
    for (int idle = 0; idle < 100 && got.size() < want;) {
        if (line.chars_waiting() == 0) {
            pollfd p{line.poll_fd(), POLLIN, 0};
            poll(&p, 1, 10);
            ++idle;
            continue;
        }
        got += static_cast<char>(line.read_char());
    }
    return got;
}

class SocketKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
        env_.vars["GATEWICK_COM1"] = "fd:" + std::to_string(sv_[0]);
        line_ = make_port_kit(env_.fn(), &diag_);
    }
    void TearDown() override {
        line_.reset();
        if (sv_[0] >= 0) close(sv_[0]);
        if (sv_[1] >= 0) close(sv_[1]);
    }
    void open(int handshake = 3, bool fossil = false) {
        status_ = 0;
        line_->open_port(1, status_, 0, 0, 0, handshake, fossil);
    }
    int sv_[2] = {-1, -1};
    Env env_;
    std::ostringstream diag_;
    std::unique_ptr<SerialLine> line_;
    int16_t status_ = 0;
};

TEST_F(SocketKit, BytesBothWaysInOrder) {
    open();
    ASSERT_TRUE(line_->is_open());
    EXPECT_FALSE(line_->no_carrier());
    line_->send_text(std::string("\x1b[6n\xff\x00Z", 7));
    pollfd p{sv_[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0) << "written before the door waits";
    line_->flush_output();
    EXPECT_EQ(read_some(sv_[1]), std::string("\x1b[6n\xff\x00Z", 7));
    write_str(sv_[1], "\x1b[12;40R\0Q\xff"s);  // a NUL is never a key
    EXPECT_EQ(drain(*line_, 10), "\x1b[12;40RQ\xff");
    EXPECT_EQ(line_->chars_waiting(), 0);
    EXPECT_EQ(line_->read_char(), 0);
    EXPECT_FALSE(line_->carrier_event_pending());
}

TEST_F(SocketKit, XonXoffNeverDeliveredAndXoffHoldsOutput) {
    open(3);
    write_str(sv_[1], "a\x13" "b");
    EXPECT_EQ(drain(*line_, 2), "ab");
    // Paused: the text waits until XON, and the door is not held meanwhile.
    send(*line_, "HELLO");
    pollfd p{sv_[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "output went out during XOFF";
    EXPECT_EQ(line_->output_pending(), 5u);
    EXPECT_EQ(line_->output_fd(), -1) << "nothing to wait for until XON";
    EXPECT_GE(line_->output_held_ms(), 150);
    write_str(sv_[1], "c\x11" "d");
    EXPECT_TRUE(settle(*line_));
    EXPECT_EQ(read_some(sv_[1]), "HELLO");
    EXPECT_EQ(drain(*line_, 2), "cd");
    EXPECT_FALSE(line_->carrier_event_pending());
}

// Keys typed while output is held fill the kit's buffer; the XON behind them must
// still be seen, or the door would wait for ever (spinning on a readable line).
TEST_F(SocketKit, XonBehindAFullBufferStillResumes) {
    open(3);
    write_str(sv_[1], "\x13");
    EXPECT_EQ(line_->chars_waiting(), 0);
    send(*line_, "HELLO");
    write_str(sv_[1], std::string(80 * 1024, 'k') + "\x11");
    EXPECT_TRUE(settle(*line_));
    EXPECT_EQ(read_some(sv_[1]), "HELLO");
    std::string keys = drain(*line_, 64 * 1024);
    EXPECT_GE(keys.size(), 64u * 1024);
    EXPECT_EQ(keys.find_first_not_of('k'), std::string::npos);
    EXPECT_FALSE(line_->carrier_event_pending());
}

// A caller who holds output with XOFF and then floods keys: the kit reads on (for the
// XON), and what it keeps of the keys stays within its 64 KiB, as at any other time.
TEST_F(SocketKit, KeysFloodedWhileOutputIsHeldStayWithinTheBound) {
    open(3);
    write_str(sv_[1], "\x13");
    EXPECT_EQ(line_->chars_waiting(), 0);
    send(*line_, "HELLO");
    constexpr size_t kFlood = 8u << 20;
    std::atomic<bool> flooded{false};
    std::thread flooder([&] {
        const std::string keys(65536, 'k');
        for (size_t sent = 0; sent < kFlood; sent += keys.size())
            if (::send(sv_[1], keys.data(), keys.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(keys.size())) break;
        flooded = true;
    });
    // Driven as the door's waiter drives it, until the flood is in.
    for (;;) {
        pollfd p{line_->poll_fd(), POLLIN, 0};
        const bool more = poll(&p, 1, 10) > 0;
        if (!more && flooded) break;
        line_->service();
    }
    flooder.join();
    EXPECT_LE(line_->chars_waiting(), 64 * 1024);
    EXPECT_GT(line_->chars_waiting(), 0);
    // The XON behind it still counts.
    write_str(sv_[1], "\x11");
    EXPECT_TRUE(settle(*line_));
    EXPECT_EQ(read_some(sv_[1]), "HELLO");
    EXPECT_FALSE(line_->carrier_event_pending());
}

// The idle refresh keeps the connection, and with it an XOFF the caller has not lifted.
TEST_F(SocketKit, XoffHoldsAcrossTheRefresh) {
    open(3);
    write_str(sv_[1], "\x13");
    EXPECT_EQ(line_->chars_waiting(), 0);
    line_->close_port();
    open(3);
    send(*line_, "HELLO");
    pollfd p{sv_[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "the refresh lifted the caller's XOFF";
    write_str(sv_[1], "\x11");
    EXPECT_TRUE(settle(*line_));
    EXPECT_EQ(read_some(sv_[1]), "HELLO");
}

TEST_F(SocketKit, WithoutSoftwareHandshakeXonXoffAreOrdinaryBytes) {
    open(1);
    write_str(sv_[1], "\x11\x13");
    EXPECT_EQ(drain(*line_, 2), "\x11\x13");
}

TEST_F(SocketKit, HangupWhilePausedEndsTheWait) {
    open(3);
    write_str(sv_[1], "\x13");
    EXPECT_EQ(line_->chars_waiting(), 0);
    send(*line_, "never sent");
    close(sv_[1]);
    sv_[1] = -1;
    EXPECT_FALSE(settle(*line_));
    line_->flush_output();
    EXPECT_TRUE(line_->carrier_event_pending());
    EXPECT_TRUE(line_->no_carrier());
}

TEST_F(SocketKit, LargeTextArrivesWhole) {
    open();
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 26);
    std::string got;
    std::thread reader([&] { got = read_exact(sv_[1], big.size()); });
    line_->send_text(big);  // more than a socket takes at once: written as room comes
    EXPECT_TRUE(settle(*line_));
    reader.join();
    EXPECT_EQ(got, big);
}

// A UTF-8 caller: glyphs go out as UTF-8, and a typed é, split across two reads, comes
// in as the one key 130 (its cp437 byte).
TEST_F(SocketKit, Utf8CallerBothWays) {
    open();
    line_->set_charset(CallerCharset::kUtf8);
    send(*line_, "\x1b[1;1H\xc9\xcd\xbb\r\n");
    EXPECT_EQ(read_some(sv_[1]), "\x1b[1;1H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n");
    write_str(sv_[1], "x\xc3");
    EXPECT_EQ(drain(*line_, 1), "x");
    write_str(sv_[1], "\xa9y");
    EXPECT_EQ(drain(*line_, 2), "\x82y");
}

// What a UTF-8 caller types becomes the key of its cp437 byte when that byte is 128 or
// above; a character whose cp437 byte is a control or plain ASCII (the PC's glyphs for
// 1-31 and 127) or that has none is no key: a pasted note or bullet never presses ENTER,
// Backspace or ESC.
struct TypedCase {
    const char* name;
    std::string_view typed;
    std::string_view key;
};

const TypedCase kTypedUtf8[] = {
    {"LetterWithAccent", "\u00e9"sv, "\x82"sv},
    {"BoxCorner", "\u2554"sv, "\xc9"sv},
    {"Ascii", "x"sv, "x"sv},
    {"EighthNoteIsNoEnter", "\u266a"sv, ""sv},        // cp437 13
    {"InverseBulletIsNoBackspace", "\u25d8"sv, ""sv},  // cp437 8
    {"LeftArrowIsNoEscape", "\u2190"sv, ""sv},        // cp437 27
    {"HouseIsNoDelete", "\u2302"sv, ""sv},            // cp437 127
    {"SmileyIsNoKey", "\u263a"sv, ""sv},              // cp437 1
    {"EuroHasNoGlyph", "\u20ac"sv, ""sv},
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class Utf8Typed : public SocketKit, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(Utf8Typed, IsItsCp437KeyOrNone) {
    open();
    line_->set_charset(CallerCharset::kUtf8);
    write_str(sv_[1], "A" + std::string(GetParam().typed) + "B");
    EXPECT_EQ(drain(*line_, 2 + GetParam().key.size()), "A" + std::string(GetParam().key) + "B");
}

INSTANTIATE_TEST_SUITE_P(Characters, Utf8Typed, ::testing::ValuesIn(kTypedUtf8),
                         [](const auto& info) { return std::string(info.param.name); });

// The controls a terminal acts on reach a UTF-8 caller as themselves; the others are
// the PC's glyphs, and NUL is dropped.
struct ControlCase {
    const char* name;
    char byte;
    const char* wire;
};

const ControlCase kControls[] = {
    {"Nul", '\x00', ""},
    {"Bell", '\x07', "\x07"},
    {"Backspace", '\x08', "\x08"},
    {"Tab", '\x09', "\x09"},
    {"LineFeed", '\x0a', "\x0a"},
    {"FormFeed", '\x0c', "\x0c"},  // never the glyph U+2640
    {"CarriageReturn", '\x0d', "\x0d"},
    {"Escape", '\x1b', "\x1b"},
    {"Soh", '\x01', "\u263A"},
    {"VerticalTab", '\x0b', "\u2642"},
    {"ShiftOut", '\x0e', "\u266B"},
    {"Xon", '\x11', "\u25C4"},
    {"Xoff", '\x13', "\u203C"},
    {"Sub", '\x1a', "\u2192"},
    {"FileSeparator", '\x1c', "\u221F"},
    {"Del", '\x7f', "\u2302"},
};

class ControlToUtf8Caller : public SocketKit, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlToUtf8Caller, PassesOrBecomesItsGlyph) {
    open();
    line_->set_charset(CallerCharset::kUtf8);
    send(*line_, "A" + std::string(1, GetParam().byte) + "B");
    EXPECT_EQ(read_some(sv_[1]), "A" + std::string(GetParam().wire) + "B");
}

INSTANTIATE_TEST_SUITE_P(Bytes, ControlToUtf8Caller, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

// Resident memory of this process in bytes.
size_t resident_bytes() {
    std::ifstream in("/proc/self/statm");
    size_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A caller floods keys while the kit is driven as the door's input loop drives it: a
// carrier check on every pass, a key or a few taken, perhaps an answer (a bell) sent.
struct FloodCase {
    const char* name;
    bool answered;      // every key gets a byte back
    bool caller_reads;  // the caller takes what is sent
};

const FloodCase kFloods[] = {
    {"KeysWithoutAnswers", false, true},
    {"KeysAnsweredToACallerWhoReads", true, true},
    {"KeysAnsweredToACallerWhoNeverReads", true, false},
};

class KeyFlood : public SocketKit, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(KeyFlood, CostsNoMemory) {
    const FloodCase& c = GetParam();
    open(3);
    constexpr size_t kFlood = 32u << 20;
    std::atomic<bool> stop{false};
    std::atomic<size_t> written{0};
    std::thread flooder([&] {
        const std::string keys(65536, 'x');
        while (written < kFlood && !stop) {
            pollfd p{sv_[1], POLLOUT, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::send(sv_[1], keys.data(), std::min(keys.size(), kFlood - written),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) written += static_cast<size_t>(n);
        }
    });
    std::thread reader;
    auto start_reading = [&] {
        reader = std::thread([&] {
            char buf[65536];
            while (!stop) {
                pollfd p{sv_[1], POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && ::recv(sv_[1], buf, sizeof buf, MSG_DONTWAIT) <= 0) break;
            }
        });
    };
    if (c.caller_reads) start_reading();

    // Takes keys until the flood is in or nothing has come for idle_ms.
    size_t taken = 0;
    auto take_keys = [&](int idle_ms) {
        auto last = std::chrono::steady_clock::now();
        while (taken < kFlood &&
               std::chrono::steady_clock::now() - last < std::chrono::milliseconds(idle_ms)) {
            EXPECT_FALSE(line_->no_carrier());
            int got = 0;
            for (int c2; got < 64 && (c2 = line_->read_char()) != 0; ++got)
                if (c.answered) line_->send_text("\x07");
            taken += static_cast<size_t>(got);
            if (got > 0) {
                last = std::chrono::steady_clock::now();
                line_->flush_output();
                continue;
            }
            pollfd p[2] = {{line_->poll_fd(), line_->poll_events(), 0}, {line_->output_fd(), POLLOUT, 0}};
            poll(p, p[1].fd >= 0 ? 2 : 1, 10);
            line_->service();
        }
    };
    const size_t before = resident_bytes();
    take_keys(1000);
    const size_t grown = resident_bytes() - std::min(before, resident_bytes());
    if (!c.caller_reads) {
        // Held: no more keys are taken than the answers waiting allow ...
        EXPECT_LT(taken, kFlood);
        // ... and once the caller reads again, the rest comes in.
        start_reading();
        take_keys(3000);
    }
    stop = true;
    flooder.join();
    if (reader.joinable()) reader.join();
    EXPECT_EQ(taken, kFlood);
    EXPECT_LT(grown, 8u << 20) << "resident memory grew by " << (grown >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Floods, KeyFlood, ::testing::ValuesIn(kFloods),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes never wait for a caller who does not read: the rest stays gathered, and how
// long it has waited is known.
TEST_F(SocketKit, OutputNeverBlocksOnACallerWhoDoesNotRead) {
    open();
    const std::string screen(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) send(*line_, screen);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_GT(line_->output_pending(), 0u);
    EXPECT_GE(line_->output_fd(), 0);
    usleep(150000);
    line_->flush_output();
    EXPECT_GE(line_->output_held_ms(), 100);
    line_->finish_output(100);  // the end of a run gives up on it
    EXPECT_EQ(line_->output_pending(), 0u);
    EXPECT_FALSE(line_->carrier_event_pending());
}

TEST_F(SocketKit, PeerCloseIsCarrierLoss) {
    open();
    write_str(sv_[1], "xy");
    close(sv_[1]);
    sv_[1] = -1;
    EXPECT_TRUE(line_->no_carrier());
    EXPECT_EQ(line_->chars_waiting(), 0);
    EXPECT_TRUE(line_->carrier_event_pending());
    line_->clear_carrier_event();
    line_->send_text("after the hang-up");  // no SIGPIPE, just the event
    EXPECT_TRUE(line_->carrier_event_pending());
    EXPECT_EQ(line_->poll_fd(), -1);
}

TEST_F(SocketKit, PeerResetIsCarrierLoss) {
    open();
    line_->send_text("x");
    linger lg{1, 0};
    setsockopt(sv_[1], SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(sv_[1]);
    sv_[1] = -1;
    line_->send_text(std::string(200000, 'z'));
    EXPECT_TRUE(line_->carrier_event_pending());
}

TEST_F(SocketKit, RefreshKeepsTheConnectionAndCloseNeverClosesInheritedFd) {
    open(3, true);
    EXPECT_EQ(status_, 0x1954);
    write_str(sv_[1], "k");
    line_->close_port();
    EXPECT_FALSE(line_->is_open());
    EXPECT_FALSE(line_->no_carrier());
    open(3, true);
    EXPECT_EQ(status_, 0x1954);
    EXPECT_EQ(drain(*line_, 1), "k");
    send(*line_, "still here");
    EXPECT_EQ(read_some(sv_[1]), "still here");
    line_->close_port();
    line_->shutdown();
    EXPECT_NE(fcntl(sv_[0], F_GETFD), -1) << "inherited descriptor was closed";
    pollfd p{sv_[1], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "peer saw the connection end";
}

TEST_F(SocketKit, PurgeDiscardsWhatArrived) {
    open();
    write_str(sv_[1], "old bytes");
    pollfd p{sv_[0], POLLIN, 0};
    poll(&p, 1, 1000);
    line_->purge_input();
    EXPECT_EQ(line_->chars_waiting(), 0);
    write_str(sv_[1], "[");
    EXPECT_EQ(drain(*line_, 1), "[");
}

TEST(PortKit, PortZeroOpensNothing) {
    Env env;
    auto line = make_port_kit(env.fn(), nullptr);
    int16_t status = 7;
    line->open_port(0, status, 0, 0, 0, 3, true);
    EXPECT_FALSE(line->is_open());
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(line->no_carrier());
    line->send_text("nothing");
    EXPECT_EQ(line->chars_waiting(), 0);
    EXPECT_FALSE(line->carrier_event_pending());
}

struct UnusableLine {
    const char* name;
    const char* spec;
    const char* reason;
};

const UnusableLine kUnusableLines[] = {
    {"MissingDevice", "/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9"},
    {"ClosedDescriptor", "fd:987", "descriptor 987 is not open"},
    {"NobodyListens", "tcp:127.0.0.1:1", "cannot connect to 127.0.0.1:1"},
    {"TcpWithoutPort", "tcp:nohostport", "expected tcp:HOST:PORT"},
    {"UnknownKind", "carrier-pigeon", "unknown line"},
    // Port numbers are never wrapped into the 16 bits of a port.
    {"TcpPortAboveRange", "tcp:127.0.0.1:99999", "port 99999 is outside 1-65535"},
    {"TcpPortZero", "tcp:127.0.0.1:0", "port 0 is outside 1-65535"},
    {"ListenPortAboveRange", "listen:65536", "port 65536 is outside 1-65535"},
    {"ListenPortOfManyDigits", "listen:127.0.0.1:18446744073709551617",
     "port 18446744073709551617 is outside 1-65535"},
};

class LineThatCannotOpen : public ::testing::TestWithParam<UnusableLine> {};

TEST_P(LineThatCannotOpen, IsALostCarrierWithOneLineOfReason) {
    const UnusableLine& c = GetParam();
    Env env;
    env.vars["GATEWICK_COM2"] = c.spec;
    std::ostringstream diag;
    const size_t fds = open_fds();
    auto line = make_port_kit(env.fn(), &diag);
    int16_t status = 99;
    line->open_port(2, status, 0, 0, 0, 3, true);
    EXPECT_EQ(open_fds(), fds) << "a descriptor was left open";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(line->is_open());
    EXPECT_TRUE(line->no_carrier());
    EXPECT_TRUE(line->carrier_event_pending());
    // The reason names the port, the line as named and why, for the door's report and the
    // sysop's screen; the kit itself writes nothing.
    EXPECT_EQ(line->failure_reason().rfind("COM2 (" + std::string(c.spec) + "): ", 0), 0u)
        << line->failure_reason();
    EXPECT_NE(line->failure_reason().find(c.reason), std::string::npos) << line->failure_reason();
    EXPECT_EQ(diag.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Specs, LineThatCannotOpen, ::testing::ValuesIn(kUnusableLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A listener may leave the port to the system: the address it got is announced.
TEST(PortKit, ListenerOnPortZeroAnnouncesThePortItGot) {
    Env env;
    env.vars["GATEWICK_COM1"] = "listen:127.0.0.1:0";
    std::ostringstream diag;
    auto line = make_port_kit(env.fn(), &diag);
    LineWait wait;
    wait.give_up = [&diag]() -> std::string {
        return diag.str().empty() ? "" : "seen";
    };
    line->set_line_wait(wait);
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    const std::string text = diag.str();
    const std::string notice = "Waiting for a telnet caller on 127.0.0.1:";
    ASSERT_EQ(text.rfind(notice, 0), 0u) << text;
    const int port = std::stoi(text.substr(notice.size()));
    EXPECT_GT(port, 0);
    EXPECT_LE(port, 65535);
}

TEST(PortKit, SighupIsCarrierLoss) {
    EXPECT_EXIT(
        {
            int sv[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
            Env env;
            env.vars["GATEWICK_COM1"] = "fd:" + std::to_string(sv[0]);
            auto line = make_port_kit(env.fn(), nullptr);
            int16_t st = 0;
            line->open_port(1, st, 0, 0, 0, 3, false);
            bool before = line->no_carrier();
            raise(SIGHUP);
            bool after = line->no_carrier() && line->chars_waiting() == 0 &&
                         line->carrier_event_pending();
            _exit(!before && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- terminals ---

struct Pty {
    int master = -1, slave = -1;
    Pty() {
        termios t{};
        cfmakeraw(&t);
        t.c_lflag |= ECHO | ICANON;  // a cooked line as a BBS might leave it
        t.c_oflag |= OPOST | ONLCR;
        t.c_iflag |= ICRNL;
        cfsetspeed(&t, B19200);
        openpty(&master, &slave, nullptr, &t, nullptr);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    std::string slave_path() const { return ttyname(slave); }
};

TEST(TerminalKit, DevicePathRawWhileOpenRestoredOnCloseAndHangupNoticed) {
    Pty pty;
    Env env;
    env.vars["GATEWICK_COM3"] = pty.slave_path();
    auto line = make_port_kit(env.fn(), nullptr);
    int16_t st = 0;
    line->open_port(3, st, 0, 0, 0, 3, false);
    ASSERT_FALSE(line->no_carrier());
    termios t{};
    tcgetattr(pty.slave, &t);
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_iflag & ICRNL);
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    send(*line, "A\nB\r");
    EXPECT_EQ(read_some(pty.master), "A\nB\r");
    write_str(pty.master, "x\x13y\x11z\r");
    EXPECT_EQ(drain(*line, 4), "xyz\r");
    // The idle refresh: the caller's terminal keeps its raw settings and its descriptor.
    const size_t fds = open_fds();
    line->close_port();
    tcgetattr(pty.slave, &t);
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(t.c_iflag & ICRNL);
    line->open_port(3, st, 0, 0, 0, 3, false);
    EXPECT_EQ(open_fds(), fds);
    line->shutdown();
    tcgetattr(pty.slave, &t);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_oflag & OPOST);
    line->open_port(3, st, 0, 0, 0, 3, false);
    close(pty.master);
    pty.master = -1;
    close(pty.slave);  // the door's descriptor alone keeps the slave open
    pty.slave = -1;
    EXPECT_TRUE(line->no_carrier());
    line->shutdown();
}

// The carrier of a terminal device is its DCD, read through the modem-status function
// the kit is given; a line that has no modem lines has no carrier to lose.
struct ModemCase {
    const char* name;
    bool has_lines;
    int bits;
    bool carrier;
};

const ModemCase kModemLines[] = {
    {"DcdUp", true, TIOCM_CAR, true},
    {"DcdAndDsrUp", true, TIOCM_CAR | TIOCM_DSR, true},
    {"DsrUpDcdDown", true, TIOCM_DSR | TIOCM_CTS | TIOCM_DTR, false},
    {"AllDown", true, 0, false},
    {"NoModemLines", false, 0, true},
};

class DeviceCarrier : public ::testing::TestWithParam<ModemCase> {};

TEST_P(DeviceCarrier, IsDcd) {
    const ModemCase& c = GetParam();
    Pty pty;
    Env env;
    env.vars["GATEWICK_COM1"] = pty.slave_path();
    int seen_fd = -1;
    auto line = make_port_kit(env.fn(), nullptr, [&](int fd, int& bits) {
        seen_fd = fd;
        bits = c.bits;
        return c.has_lines;
    });
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    EXPECT_EQ(line->no_carrier(), !c.carrier);
    EXPECT_EQ(line->chars_waiting(), 0);
    EXPECT_EQ(line->carrier_event_pending(), !c.carrier);
    EXPECT_EQ(line->terminal_device(), terminal_device_of(pty.slave));
    EXPECT_GE(seen_fd, 0);
    line->shutdown();
}

INSTANTIATE_TEST_SUITE_P(Lines, DeviceCarrier, ::testing::ValuesIn(kModemLines),
                         [](const auto& info) { return std::string(info.param.name); });

// DCD dropping in the middle of a run: the next look for keys or the next text finds it.
TEST(TerminalKit, DcdDropIsCarrierLossOnInputAndOutput) {
    Pty pty;
    Env env;
    env.vars["GATEWICK_COM1"] = pty.slave_path();
    std::atomic<int> lines{TIOCM_CAR | TIOCM_DSR};
    auto line = make_port_kit(env.fn(), nullptr, [&](int, int& bits) {
        bits = lines;
        return true;
    });
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    send(*line, "up");
    EXPECT_EQ(read_some(pty.master), "up");
    EXPECT_FALSE(line->carrier_event_pending());
    lines = TIOCM_DSR;
    write_str(pty.master, "k");
    EXPECT_EQ(line->chars_waiting(), 0);
    EXPECT_TRUE(line->carrier_event_pending());
    line->clear_carrier_event();
    line->send_text("never sent");
    EXPECT_TRUE(line->carrier_event_pending());
    EXPECT_TRUE(line->no_carrier());
    line->shutdown();
}

// A line set up as local (CLOCAL) never loses a carrier it does not have.
TEST(TerminalKit, LocalLineIgnoresDcd) {
    Pty pty;
    termios t{};
    tcgetattr(pty.slave, &t);
    t.c_cflag |= CLOCAL;
    tcsetattr(pty.slave, TCSANOW, &t);
    Env env;
    env.vars["GATEWICK_COM1"] = pty.slave_path();
    auto line = make_port_kit(env.fn(), nullptr, [](int, int& bits) {
        bits = 0;
        return true;
    });
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    EXPECT_FALSE(line->no_carrier());
    line->shutdown();
}

TEST(TerminalKit, StdioTerminalIsRawAndRestored) {
    Pty pty;
    int saved_in = dup(0), saved_out = dup(1);
    dup2(pty.slave, 0);
    dup2(pty.slave, 1);
    termios during{}, after{};
    bool carrier_gone = false;
    {
        Env env;  // no GATEWICK_COM1: stdio
        auto line = make_port_kit(env.fn(), nullptr);
        int16_t st = 0;
        line->open_port(1, st, 0, 0, 0, 3, false);
        send(*line, "hi\n");
        line->close_port();  // the idle refresh changes nothing
        tcgetattr(0, &during);
        line->open_port(1, st, 0, 0, 0, 3, false);
        line->shutdown();
        tcgetattr(0, &after);
        carrier_gone = line->no_carrier();
    }
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_FALSE(carrier_gone);
    EXPECT_EQ(read_some(pty.master), "hi\n");  // no CR added
}

// Standard output redirected to a file: the door's bytes follow what the file held, at
// the offset it shares with whoever wrote before.
TEST(TerminalKit, StdioFileKeepsItsOffset) {
    char name[] = "/tmp/gw-kit-out-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    write_str(file, "HEAD");
    const int null_in = open("/dev/null", O_RDONLY);
    int saved_in = dup(0), saved_out = dup(1);
    dup2(null_in, 0);
    dup2(file, 1);
    {
        Env env;  // stdio
        auto line = make_port_kit(env.fn(), nullptr);
        int16_t st = 0;
        line->open_port(1, st, 0, 0, 0, 3, false);
        send(*line, "TAIL");
        line->shutdown();
    }
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(null_in);
    close(file);
    std::ifstream in(name, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "HEADTAIL");
    unlink(name);
}

// During the refresh the caller's interrupt and quit keys are plain bytes and never end
// the door that has the caller's terminal as its controlling terminal. Run in a child of
// its own session.
[[noreturn]] void refresh_then_caller_types(char key) {
    setsid();
    termios t{};
    cfmakeraw(&t);
    t.c_lflag |= ISIG | ICANON;
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = 28;
    t.c_cc[VSUSP] = 26;
    int master = -1, slave = -1;
    openpty(&master, &slave, nullptr, &t, nullptr);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    Env env;  // stdio
    auto line = make_port_kit(env.fn(), nullptr);
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    line->close_port();
    const char keys[] = {key, 'x', '\n'};
    (void)!write(master, keys, sizeof keys);
    pollfd p{0, POLLIN, 0};
    poll(&p, 1, 2000);  // the key has been through the terminal driver
    line->open_port(1, st, 0, 0, 0, 3, false);
    line->shutdown();
    _exit(0);
}

TEST(TerminalKit, CallerSignalKeysDuringTheRefreshNeverEndTheDoor) {
    EXPECT_EXIT(refresh_then_caller_types('\x03'), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(refresh_then_caller_types('\x1c'), ::testing::ExitedWithCode(0), "");
}

// --- TCP and telnet ---

using test::connect_loopback;
using test::listen_loopback;
using test::loopback_listening;
using test::unused_port;
using test::wait_loopback_listening;

// An accepted TCP socket the BBS hands over without TCP_NODELAY gets it.
TEST(TcpKit, InheritedSocketGetsNoDelay) {
    int port = 0;
    const int lfd = listen_loopback(port);
    const int client = connect_loopback(port);
    const int accepted = accept(lfd, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    int flag = 1;
    socklen_t len = sizeof flag;
    getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &flag, &len);
    ASSERT_EQ(flag, 0);
    Env env;
    env.vars["GATEWICK_COM1"] = "fd:" + std::to_string(accepted);
    auto line = make_port_kit(env.fn(), nullptr);
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &flag, &len);
    EXPECT_EQ(flag, 1);
    line->shutdown();
    close(accepted);
    close(client);
    close(lfd);
}

TEST(TcpKit, ConnectsBackAndClosesOnlyAtShutdown) {
    int port = 0;
    int lfd = listen_loopback(port);
    Env env;
    env.vars["GATEWICK_COM1"] = "tcp:127.0.0.1:" + std::to_string(port);
    auto line = make_port_kit(env.fn(), nullptr);
    int16_t st = 0;
    line->open_port(1, st, 0, 0, 0, 3, false);
    int peer = accept(lfd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    send(*line, "\xff\x13raw");
    EXPECT_EQ(read_some(peer), "\xff\x13raw");
    line->close_port();
    line->open_port(1, st, 0, 0, 0, 3, false);
    send(*line, "again");
    EXPECT_EQ(read_some(peer), "again");
    line->shutdown();
    char c;
    EXPECT_EQ(read(peer, &c, 1), 0) << "connection left open at shutdown";
    close(peer);
    close(lfd);
}

class TelnetKit : public ::testing::Test {
protected:
    void SetUp() override {
        int port = unused_port();
        env_.vars["GATEWICK_COM1"] = "listen:127.0.0.1:" + std::to_string(port);
        line_ = make_port_kit(env_.fn(), &diag_);
        std::thread opener([&] { line_->open_port(1, st_, 0, 0, 0, 3, true); });
        client_ = connect_loopback(port);
        opener.join();
        ASSERT_GE(client_, 0);
        negotiation_ = read_some(client_);
    }
    void TearDown() override {
        line_->shutdown();
        close(client_);
    }
    Env env_;
    std::ostringstream diag_;
    std::unique_ptr<SerialLine> line_;
    int16_t st_ = 0;
    int client_ = -1;
    std::string negotiation_;
};

TEST_F(TelnetKit, OffersEchoSgaBinaryAndAnnouncesTheAddress) {
    EXPECT_EQ(st_, 0x1954);
    for (const char* want : {"\xff\xfb\x01", "\xff\xfb\x03", "\xff\xfd\x03", "\xff\xfb\x00",
                             "\xff\xfd\x00"})
        EXPECT_NE(negotiation_.find(std::string(want, 3)), std::string::npos);
    EXPECT_NE(diag_.str().find("Waiting for a telnet caller on 127.0.0.1:"), std::string::npos);
}

// What the client answers to our WILL BINARY decides how a CR goes out: bare in binary
// mode, CR NUL on a network virtual terminal (a CR LF stays as it is).
struct BinaryCase {
    const char* name;
    std::string_view answer;
    std::string_view wire;
};

const BinaryCase kBinaryAnswers[] = {
    {"ClientAgreesToBinary", "\xff\xfd\x00"sv, "a\rb\r\nc\xff\xff\r"sv},
    {"ClientRefusesBinary", "\xff\xfe\x00"sv, "a\r\0b\r\nc\xff\xff\r\0"sv},
    {"ClientHasNotAnswered", ""sv, "a\r\0b\r\nc\xff\xff\r\0"sv},
};

class TelnetCr : public TelnetKit, public ::testing::WithParamInterface<BinaryCase> {};

TEST_P(TelnetCr, FollowsTheBinaryAnswer) {
    write_str(client_, std::string(GetParam().answer) + "K");
    EXPECT_EQ(drain(*line_, 1), "K");  // the answer has been read by now
    read_some(client_, 100);
    send(*line_, "a\rb\r\nc\xff\r");
    EXPECT_EQ(read_some(client_), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Answers, TelnetCr, ::testing::ValuesIn(kBinaryAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// Enter from a client: CR NUL, or CR LF from one that does not send in binary mode
// (the LF is part of the Enter); a client that sends in binary mode sends its bytes as
// they are, and an LF after a CR is then a key of its own.
struct EnterCase {
    const char* name;
    std::string_view will_binary;  // the client's answer to our DO BINARY
    std::string_view keys;         // what the door gets of "a\r\nb\r\0c"
};

const EnterCase kEnters[] = {
    {"ClientSendsBinary", "\xff\xfb\x00"sv, "a\r\nb\rc"sv},
    {"ClientRefusesBinary", "\xff\xfc\x00"sv, "a\rb\rc"sv},
    {"ClientHasNotAnswered", ""sv, "a\rb\rc"sv},
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class TelnetEnter : public TelnetKit, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(TelnetEnter, FollowsTheClientsBinaryMode) {
    write_str(client_, std::string(GetParam().will_binary) + "K");
    EXPECT_EQ(drain(*line_, 1), "K");  // the answer has been read by now
    write_str(client_, "a\r\nb\r"s + '\0' + "c");
    EXPECT_EQ(drain(*line_, GetParam().keys.size()), GetParam().keys);
    EXPECT_EQ(line_->chars_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, TelnetEnter, ::testing::ValuesIn(kEnters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelnetKit, CommandsNeverBecomeKeysAnd255IsDoubled) {
    // Client agrees to everything, then sends keys mixed with commands.
    write_str(client_, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00"s);
    std::string in = "A";
    in += "\xff\xf4";                                       // IAC IP
    in += "\xff\xfa\x18\x00" "ANSI" "\xff\xf0"s;             // terminal type subnegotiation
    in += "B\r";
    in += std::string("\0", 1);                             // CR NUL
    in += "\xff\xff";                                       // a data byte 255
    in += "\xff\xfb\x1f";                                   // WILL NAWS
    in += "C\x13" "D\x11";
    write_str(client_, in);
    EXPECT_EQ(drain(*line_, 6), "AB\r\xff" "CD");
    EXPECT_EQ(line_->chars_waiting(), 0);
    read_some(client_, 100);  // replies to WILL NAWS
    send(*line_, "x\xffy");
    EXPECT_EQ(read_some(client_), "x\xff\xffy");
}

// Negotiation answers go out while a long text is still being written in pieces;
// they must never land inside a doubled 255 of that text.
TEST_F(TelnetKit, AnswersNeverSplitADoubled255) {
    write_str(client_, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00"s);
    EXPECT_EQ(drain(*line_, 1), "");
    read_some(client_, 100);
    int small = 4096;  // the door's side takes the text in many pieces
    setsockopt(line_->poll_fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const size_t count = 200000;
    // One plain byte first: pieces of even length then end inside a pair.
    line_->send_text("x" + std::string(count, '\xff'));
    std::string wire;
    for (int rounds = 0; line_->output_pending() > 0 && rounds < 100000; ++rounds) {
        line_->flush_output();
        pollfd p{client_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[999];
        ssize_t n = read(client_, buf, sizeof buf);
        if (n <= 0) break;
        wire.append(buf, static_cast<size_t>(n));
        write_str(client_, "\xff\xfb\x1f");  // WILL NAWS: answered each time
        line_->service();
    }
    wire += read_some(client_, 300);
    size_t data = 0, other = 0, answers = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        auto b = static_cast<unsigned char>(wire[i]);
        if (b != 255) {
            ++other;
        } else if (i + 1 < wire.size() && static_cast<unsigned char>(wire[i + 1]) == 255) {
            ++data;
            ++i;
        } else {
            ++answers;
            i += 2;
        }
    }
    EXPECT_EQ(data, count);
    EXPECT_EQ(other, 1u);
    EXPECT_GT(answers, 0u);
}

// The idle refresh neither waits for a new caller nor drops the one connected.
TEST_F(TelnetKit, RefreshKeepsTheCaller) {
    read_some(client_, 100);
    const size_t fds = open_fds();
    for (int i = 0; i < 20; ++i) {
        line_->close_port();
        line_->open_port(1, st_, 0, 0, 0, 3, true);
    }
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(st_, 0x1954);
    EXPECT_FALSE(line_->no_carrier());
    send(*line_, "again");
    EXPECT_NE(read_some(client_).find("again"), std::string::npos);
}

TEST_F(TelnetKit, UnofferedCompressionNeverSwallowsKeys) {
    write_str(client_, "A\xff\xfa\x56\xff\xf0" "BCD");
    EXPECT_EQ(drain(*line_, 4), "ABCD");
    write_str(client_, "\xff\xff\xfa\x56" "E");  // data 255, 250, 'V': not a command
    EXPECT_EQ(drain(*line_, 4), "\xff\xfa\x56" "E");
}

// libtelnet stops buffering a subnegotiation at 16 KiB and hands the rest on as data;
// the kit cuts it short first, so nothing of it becomes keys.
TEST_F(TelnetKit, OverlongSubnegotiationNeverBecomesKeys) {
    std::string sb = "\xff\xfa\x18" + std::string(20000, 'Q') + "\xff\xff" + std::string(100, 'Q');
    for (size_t at = 0; at < sb.size(); at += 3000) write_str(client_, sb.substr(at, 3000));
    write_str(client_, "\xff\xf0" "K");
    EXPECT_EQ(drain(*line_, 1), "K");
    EXPECT_EQ(line_->chars_waiting(), 0);
    write_str(client_, "\xff\xfa\x18" "ANSI\xff\xf0" "L");  // a short one is still fine
    EXPECT_EQ(drain(*line_, 1), "L");
}

TEST_F(TelnetKit, GarbageBurstsNeverCrash) {
    std::mt19937 rng(1234);
    std::string all;
    for (int burst = 0; burst < 50; ++burst) {
        std::string junk(2000, '\0');
        for (auto& c : junk) c = static_cast<char>(rng() & 0xff);
        if (burst % 5 == 0) junk += "\xff\xfa\x56\xff\xf0";  // a compression start marker
        write_str(client_, junk);
        while (line_->chars_waiting() > 0) {
            int c = line_->read_char();
            EXPECT_NE(c, 17);
            EXPECT_NE(c, 19);
        }
        // Keep the client's receive side drained so replies never block us.
        pollfd p{client_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            char buf[65536];
            if (read(client_, buf, sizeof buf) <= 0) break;
        }
    }
    // Whatever state the junk left: end any subnegotiation, resume output, then keys.
    write_str(client_, "\xff\xf0\xff\xf0\x11");
    drain(*line_, 1 << 20);
    write_str(client_, "OK");
    EXPECT_EQ(drain(*line_, 2), "OK");
    EXPECT_FALSE(line_->no_carrier());
    send(*line_, "alive");
    EXPECT_NE(read_some(client_).find("alive"), std::string::npos);
}

TEST_F(TelnetKit, ClientDisconnectIsCarrierLoss) {
    close(client_);
    client_ = -1;
    EXPECT_TRUE(line_->no_carrier());
    client_ = socket(AF_INET, SOCK_STREAM, 0);  // for TearDown
}

// A listener on a free port with the kit opening it in a thread of its own.
struct Listening {
    int port = unused_port();
    Env env;
    std::ostringstream diag;
    std::unique_ptr<SerialLine> line;
    int16_t status = 0;
    std::thread opener;

    explicit Listening(LineWait wait = {}) {
        env.vars["GATEWICK_COM1"] = "listen:127.0.0.1:" + std::to_string(port);
        line = make_port_kit(env.fn(), &diag);
        line->set_line_wait(std::move(wait));
        opener = std::thread([this] { line->open_port(1, status, 0, 0, 0, 3, true); });
    }
    ~Listening() {
        if (opener.joinable()) opener.join();
        line->shutdown();
    }
    void opened() { opener.join(); }
};

// A connection that goes before it has sent anything (a port scan, a health check) is
// not the caller: the door goes on waiting and serves the one who stays.
struct ProbeCase {
    const char* name;
    bool reset;  // closed with a reset rather than an orderly close
};

const ProbeCase kProbes[] = {{"ClosedAtOnce", false}, {"ResetAtOnce", true}};

class ListenerProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ListenerProbe, IsDroppedAndTheWaitGoesOn) {
    Listening l;
    const int probe = connect_loopback(l.port);
    ASSERT_GE(probe, 0);
    if (GetParam().reset) {
        linger lg{1, 0};
        setsockopt(probe, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    close(probe);
    const int caller = connect_loopback(l.port);
    ASSERT_GE(caller, 0);
    write_str(caller, "hello");
    l.opened();
    EXPECT_EQ(l.status, 0x1954);
    EXPECT_FALSE(l.line->no_carrier()) << l.diag.str();
    EXPECT_EQ(drain(*l.line, 5), "hello");
    send(*l.line, "welcome");
    EXPECT_NE(read_some(caller).find("welcome"), std::string::npos);
    close(caller);
}

INSTANTIATE_TEST_SUITE_P(Probes, ListenerProbe, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

// The door's watch is heard while the listener waits, also while a new connection has
// not yet shown itself: its reason ends the wait, the listener closes, and the notice
// went to the watch, not to the diagnostics.
struct WatchCase {
    const char* name;
    bool silent_connection;
};

const WatchCase kWatchCases[] = {{"WhileNobodyConnects", false}, {"WhileAConnectionIsJudged", true}};

class ListenerWatch : public ::testing::TestWithParam<WatchCase> {};

TEST_P(ListenerWatch, EndsTheWaitWithItsReason) {
    int sysop[2];
    ASSERT_EQ(pipe(sysop), 0);
    std::string notice;
    LineWait wait;
    wait.notice = [&notice](const std::string& text) { notice = text; };
    wait.add_fds = [&sysop](std::vector<pollfd>& fds) { fds.push_back({sysop[0], POLLIN, 0}); };
    wait.give_up = [&sysop]() -> std::string {
        pollfd p{sysop[0], POLLIN, 0};
        return poll(&p, 1, 0) > 0 ? "the sysop ended the wait (test)" : "";
    };
    Listening l(wait);
    ASSERT_TRUE(wait_loopback_listening(l.port));
    int conn = -1;
    if (GetParam().silent_connection) {
        conn = connect_loopback(l.port);
        ASSERT_FALSE(read_some(conn).empty()) << "no opening negotiation";
    }
    write_str(sysop[1], "!");
    l.opened();
    EXPECT_EQ(notice, "Waiting for a telnet caller on 127.0.0.1:" + std::to_string(l.port));
    EXPECT_EQ(l.line->failure_reason(), "COM1 (listen:127.0.0.1:" + std::to_string(l.port) +
                                            "): the sysop ended the wait (test)");
    EXPECT_TRUE(l.line->no_carrier());
    EXPECT_FALSE(loopback_listening(l.port));
    if (conn >= 0) {
        char c;
        EXPECT_EQ(read(conn, &c, 1), 0) << "the connection was kept";
        close(conn);
    }
    close(sysop[0]);
    close(sysop[1]);
}

INSTANTIATE_TEST_SUITE_P(Moments, ListenerWatch, ::testing::ValuesIn(kWatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw
