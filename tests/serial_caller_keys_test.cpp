// The caller's key sequences as the line decodes them: a table of what terminals send
// and the keys the door gets, each also fed split at every byte; the lone ESC's wait;
// the bound on what is held back; and the real kit on a loopback TCP connection.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <thread>

#include "serial/caller_keys.h"
#include "serial/port_kit.h"
#include "support/loopback.h"

namespace gw {
namespace {

std::string ext(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct KeysCase {
    const char* name;
    std::string bytes;  // what the caller's terminal sends
    std::string keys;   // what the door gets: bytes, and NUL + scan code for a key
};

const std::string kUp = ext(0x48), kDown = ext(0x50), kLeft = ext(0x4B), kRight = ext(0x4D),
                  kHome = ext(0x47), kEnd = ext(0x4F), kIns = ext(0x52), kDel = ext(0x53),
                  kPgUp = ext(0x49), kPgDn = ext(0x51);

const KeysCase kCases[] = {
    // xterm, VT220 and their kin
    {"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", kUp + kDown + kRight + kLeft},
    {"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", kUp + kDown + kRight + kLeft},
    {"HomeAndEnd", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     kHome + kEnd + kHome + kEnd + kHome + kEnd + kHome + kEnd},
    {"InsertDeletePages", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", kIns + kDel + kPgUp + kPgDn},
    {"F1ToF4", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E) + ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
    {"F5ToF12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     ext(0x3F) + ext(0x40) + ext(0x41) + ext(0x42) + ext(0x43) + ext(0x44) + ext(0x85) + ext(0x86)},
    {"LinuxConsoleF1ToF5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E) + ext(0x3F)},
    // With modifiers: the key itself.
    {"XtermModifiers", "\x1b[1;5A\x1b[1;2C\x1b[1;3H\x1b[5;5~\x1b[3;2~\x1b[1;2P\x1b[15;2~\x1bO2Q",
     kUp + kRight + kHome + kPgUp + kDel + ext(0x3B) + ext(0x3F) + ext(0x3C)},
    {"RxvtModifiers", "\x1b[5^\x1b[6$\x1b[2@", kPgUp + kPgDn + kIns},
    // What ANSI-BBS terminals (SyncTERM and its kin) send for End, Insert, Page Up/Down, F5.
    {"BbsTerminal", "\x1b[K\x1b[@\x1b[V\x1b[U\x1bOt", kEnd + kIns + kPgUp + kPgDn + ext(0x3F)},
    {"ShiftTab", "\x1b[Z", ext(0x0F)},
    // Keys among typed text.
    {"AmongText", "ab\x1b[Ac\x82", "ab" + kUp + "c\x82"},
    // The cursor report the ANSI probe asks for passes whole; xterm's modified F3 looks
    // the same and is taken as one.
    {"CursorReport", "\x1b[12;40R\x1b[1;2R", "\x1b[12;40R\x1b[1;2R"},
    // Unknown sequences are dropped whole.
    {"UnknownDropped", "\x1b[99~q\x1b[5;3;7zw\x1bOxy\x1b[?1;2cz", "qwyz"},
    {"BracketedPaste", "\x1b[200~pasted\x1b[201~", "pasted"},
    {"FocusAndMouseModes", "\x1b[I\x1b[Oa", "a"},
    // An ESC that starts no sequence is the ESC key; the byte after it is typed.
    {"EscThenByte", "\x1b\r\x1bx\x1b\x1b[A", "\x1b\r\x1bx\x1b" + kUp},
    // A sequence broken by a control byte: the part before it dropped, the byte kept.
    {"BrokenSequence", "\x1b[1\r\x1bO\x1b[B", "\r" + kDown},
    // Longer than any key: dropped as it goes, up to its final byte.
    {"Overlong", "\x1b[" + std::string(100, '1') + "Ax\x1b[" + std::string(60, ';') + "\rB",
     "x\rB"},
    // Cut off at the end: held back, then (nothing followed) what was typed.
    {"LoneEsc", "a\x1b", "a\x1b"},
    {"CutOff", "\x1b[12", "\x1b[12"},
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class CallerKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(CallerKeys, BecomeThePcsKeys) {
    const KeysCase& c = GetParam();
    CallerKeyDecoder whole;
    std::string keys;
    whole.feed(c.bytes, keys);
    whole.flush(keys);
    EXPECT_EQ(keys, c.keys);
    // However the bytes are split across reads: the same keys.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
        CallerKeyDecoder d;
        std::string split;
        d.feed(std::string_view(c.bytes).substr(0, cut), split);
        d.feed(std::string_view(c.bytes).substr(cut), split);
        d.flush(split);
        ASSERT_EQ(split, c.keys) << "cut at " << cut;
    }
    // And byte by byte, never holding more than a key's length.
    CallerKeyDecoder d;
    std::string bytewise;
    for (char b : c.bytes) d.feed(std::string_view(&b, 1), bytewise);
    d.flush(bytewise);
    EXPECT_EQ(bytewise, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CallerKeys, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait of a held-back start: the rest in time makes the key; nothing in time makes
// what was typed.
TEST(CallerKeysWait, LoneEscAfterTheWaitTheKeyWithin) {
    constexpr int64_t wait = CallerKeyDecoder::kEscWaitMs;
    CallerKeyDecoder d;
    std::string keys;
    d.feed("\x1b", keys, 1000);
    EXPECT_EQ(d.due_in_ms(1000), wait);
    EXPECT_FALSE(d.release(keys, 1000 + wait - 1));
    d.feed("[", keys, 1000 + wait - 1);  // more came: the wait starts again
    EXPECT_EQ(d.due_in_ms(1000 + wait), wait - 1);
    d.feed("D", keys, 1000 + wait + 10);
    EXPECT_EQ(keys, kLeft);
    EXPECT_EQ(d.due_in_ms(5000), -1);

    keys.clear();
    d.feed("\x1b", keys, 2000);
    EXPECT_FALSE(d.release(keys, 2000 + wait - 1));
    EXPECT_TRUE(d.release(keys, 2000 + wait));
    EXPECT_EQ(keys, "\x1b");
    EXPECT_FALSE(d.holding());
}

// The real kit on the accepted end of a loopback TCP pair, as COM1.
struct KitOnTcp {
    int caller = -1, door = -1;
    std::unique_ptr<SerialLine> line;
    KitOnTcp() {
        int port = 0;
        const int lfd = test::listen_loopback(port);
        caller = test::connect_loopback(port);
        door = accept(lfd, nullptr, nullptr);
        close(lfd);
        const std::string named = "fd:" + std::to_string(door);
        line = make_port_kit(
            [named](const std::string& name) -> std::optional<std::string> {
                if (name == "GATEWICK_COM1") return named;
                return std::nullopt;
            },
            nullptr);
        int16_t st = 0;
        line->open_port(1, st, 0, 0, 0, 3, false);
    }
    ~KitOnTcp() {
        line->shutdown();
        close(caller);
        close(door);
    }
};

// The real kit over loopback TCP: read_char gives an extended key as its code, a lone
// ESC once the wait is over, a cursor report as bytes.
TEST(CallerKeysLine, TheKitDeliversKeyCodes) {
    KitOnTcp tcp;
    ASSERT_GE(tcp.door, 0);
    SerialLine* line = tcp.line.get();
    const int caller = tcp.caller;
    ASSERT_FALSE(line->no_carrier());

    // Reads keys until n have come (or ten seconds have passed: a loaded machine).
    auto read_keys = [&](size_t n) {
        std::vector<int> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got.size() < n && std::chrono::steady_clock::now() < until) {
            if (int k = line->read_char()) {
                got.push_back(k);
                continue;
            }
            pollfd p{line->poll_fd(), POLLIN, 0};
            const int64_t due = line->input_due_ms();
            poll(&p, 1, due >= 0 ? static_cast<int>(due) : 20);
            line->service();
        }
        return got;
    };
    const std::string keys = "\x1b[A\x1b[1;5C\x1bOP\x1b[6~x\x1b[5;1R";
    ASSERT_EQ(send(caller, keys.data(), keys.size(), 0), static_cast<ssize_t>(keys.size()));
    EXPECT_EQ(read_keys(11), (std::vector<int>{0x4800, 0x4D00, 0x3B00, 0x5100, 'x', 27, '[', '5',
                                               ';', '1', 'R'}));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(send(caller, "\x1b", 1, 0), 1);
    EXPECT_EQ(read_keys(1), std::vector<int>{27});
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(CallerKeyDecoder::kEscWaitMs - 5));
}

// A pass that takes no keys (the caller's output held) still waits on the line: a lone
// ESC held back becomes a key at the wait it is due at, and the next wait is not due at
// once again, so such a pass never spins.
TEST(CallerKeysLine, AHeldStartIsReleasedByTheWaitItself) {
    KitOnTcp tcp;
    ASSERT_GE(tcp.door, 0);
    SerialLine* line = tcp.line.get();
    const int caller = tcp.caller;
    ASSERT_FALSE(line->no_carrier());
    ASSERT_EQ(send(caller, "x\x1b", 2, 0), 2);

    int waits = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{line->poll_fd(), POLLIN, 0};
        const int64_t due = line->input_due_ms();
        poll(&p, 1, due >= 0 ? static_cast<int>(due) : 50);
        line->service();
        ++waits;
    }
    EXPECT_EQ(line->input_due_ms(), -1);
    EXPECT_LT(waits, 40) << "the waits came round at once";
    EXPECT_EQ(line->read_char(), 'x');
    EXPECT_EQ(line->read_char(), 27);
    EXPECT_EQ(line->read_char(), 0);
}

}  // namespace
}  // namespace gw
