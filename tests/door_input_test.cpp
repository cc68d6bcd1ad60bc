// Whole runs of key input: the edge cases of get_input on the caller's line and the
// sysop's keyboard.
#include <gtest/gtest.h>

#include <string>

#include "door/input.h"
#include "door/start.h"
#include "output/display.h"
#include "platform/run_signals.h"
#include "core/poll_waiter.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// Starts a remote run (DORINFO1.DEF caller), marks where the input begins and runs it.
struct InputRun {
    TestMachine tm;
    // Length of the line's output just before get_input, so that sent() leaves out start-up and
    // whatever the hook showed.
    size_t sent_before = 0;

    // Runs start-up, then the hook on the started door, then the mark, then the input. When
    // get_input returns, so does the body, and r.ended stays false; it is true if the door ended
    // during the input.
    RunResult run(const InputOptions& o, const std::function<void(Door&)>& before = {}) {
        return run_door(tm, [&](Door& d) {
            door_start(d);
            if (before) before(d);
            sent_before = tm.line.sent.size();
            get_input(d, o);
        });
    }
    std::string sent() const { return sent_since(tm, sent_before); }
};

// A max of 0 sets no fixed length; the wrapping tests use it for lines longer than the screen is
// wide.
InputOptions line_of(int16_t max, int16_t end_when_full, int16_t echo) {
    InputOptions o;
    o.max_length = max;
    o.end_when_full = end_when_full;
    o.echo = echo;
    o.echo_fg = 10;
    return o;
}

TEST(GetInput, OneKeyEndsWhenFull) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("yz", 1);
    auto r = in.run(line_of(1, 1, 1));
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "y");
    EXPECT_EQ(in.sent(), "y\r\n");  // echo, then the line end
    EXPECT_EQ(in.tm.line.pending(), 1u);  // "z" is still waiting
}

TEST(GetInput, EnterAloneGivesAnEmptyLine) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("\r", 2);
    // With a prompt pending, ENTER on an empty line clears the flag and sends no line end.
    auto r = in.run(line_of(1, 1, 1), [](Door& d) { d.prompt_pending = true; });
    EXPECT_EQ(r.door->input_text, "");
    EXPECT_FALSE(r.door->prompt_pending);
    EXPECT_EQ(in.sent(), "");  // a pending prompt: no line end
}

// "d" finds the line full and is answered with the bell instead of an echo. The backspace then
// removes "c" with back, blank, back, and "x" takes its place.
TEST(GetInput, FourthCharacterRefusedWithBellThenBackspaceMakesRoom) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("abcd", 1);
    in.tm.caller_sends("\bx\r", 2);
    auto r = in.run(line_of(3, 0, 1));
    EXPECT_EQ(r.door->input_text, "abx");
    EXPECT_EQ(in.sent(), "abc\x07\b \bx\r\n");
}

// Backspace arrives as BS (8) from DOS-era terminals and as DEL (127) from xterm, PuTTY
// and browser terminals: both erase.
TEST(GetInput, BackspaceWithEchoAsBsOrDel) {
    for (const char* erase : {"\b", "\x7f"}) {
        SCOPED_TRACE(erase[0] == '\b' ? "BS" : "DEL");
        InputRun in;
        dorinfo_caller(in.tm);
        in.tm.caller_sends(std::string("ab") + erase + "\r", 1);
        auto r = in.run(line_of(10, 0, 1));
        EXPECT_EQ(r.door->input_text, "a");
        EXPECT_EQ(in.sent(), "ab\b \b\r\n");
        // The closing line end has moved the cursor down, so the typed text is one row above it.
        // The blank in column 2 is the erased "b".
        EXPECT_EQ(in.tm.screen.row_text(r.door->cursor_row - 1, 1, 2), "a ");
    }
}

// Without echo "a" and "b" do not move the cursor, yet the backspace still sends its erase
// sequence. On the screen it therefore wipes the "Y" shown earlier, while in the text it removes
// "b".
TEST(GetInput, BackspaceWithoutEchoStillErasesOnBothScreens) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("ab\b\r", 1);
    auto r = in.run(line_of(10, 0, 0), [](Door& d) {
        show_text(d, "XY", {.fg = 15, .row = 5, .col = 1});
    });
    EXPECT_EQ(r.door->input_text, "a");
    EXPECT_EQ(in.sent(), "\b \b\r\n");
    EXPECT_EQ(in.tm.screen.row_text(5, 1, 2), "X ");
}

// With nothing typed no erase sequence may go out, or the backspaces would eat into the prompt to
// the left.
TEST(GetInput, BackspaceOnAnEmptyLineDoesNothing) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("\b\b\r", 1);
    auto r = in.run(line_of(10, 0, 1));
    EXPECT_EQ(r.door->input_text, "");
    EXPECT_EQ(in.sent(), "\r\n");
}

TEST(GetInput, LongSentenceWrapsAtTheLastWordAndComesBackWhole) {
    InputRun in;
    dorinfo_caller(in.tm);
    std::string sentence;
    while (sentence.size() < 100) sentence += "lorem ipsum ";
    sentence = sentence.substr(0, 100);  // "... ipsu" at the end
    in.tm.caller_sends(sentence + "\r", 1);
    int16_t first_row = 0;
    auto r = in.run(line_of(0, 0, 1), [&](Door& d) {
        show_text(d, "", {.row = 3, .col = 1});
        first_row = d.cursor_row;
    });
    EXPECT_EQ(r.door->input_text, sentence);
    // Column 79 was the last typed on the first row; the word there moved down.
    const std::string row1 = in.tm.screen.row_text(first_row);
    const std::string row2 = in.tm.screen.row_text(first_row + 1);
    // The first 79 characters end in "lorem i" with the last blank at index 77, so cut is 78. The
    // first row keeps 78 characters, and the lone "i" moves down to begin the 22 characters of the
    // second row.
    const size_t cut = sentence.substr(0, 79).rfind(' ') + 1;
    EXPECT_EQ(row1, sentence.substr(0, cut) + std::string(80 - cut, ' '));
    EXPECT_EQ(row2.substr(0, 100 - cut), sentence.substr(cut));
    EXPECT_NE(in.sent().find("\r\n" + sentence.substr(cut, 79 - cut)), std::string::npos);
}

// The nine b's do not fit and wrap to the next row. Nine backspaces remove them there. The next
// two must climb back to the first row and take the blank and one "a", leaving 69, after which "Z"
// lands in column 70.
TEST(GetInput, BackspaceIntoTheWrappedLine) {
    InputRun in;
    dorinfo_caller(in.tm);
    const std::string words = std::string(70, 'a') + " bbbbbbbbb";  // 80 characters
    in.tm.caller_sends(words, 1);
    in.tm.caller_sends(std::string(9, '\b'), 2);  // the wrapped word
    in.tm.caller_sends("\b\bZ\r", 3);             // into the first piece
    int16_t row = 0;
    auto r = in.run(line_of(0, 0, 1), [&](Door& d) {
        show_text(d, "", {.row = 4, .col = 1});
        row = d.cursor_row;
    });
    EXPECT_EQ(r.door->input_text, std::string(69, 'a') + "Z");
    EXPECT_EQ(in.tm.screen.row_text(row, 1, 71), std::string(69, 'a') + "Z ");
}

// The text has 1,920 characters, more than the wrap table holds. The bounds leave its exact size
// open, but the input must keep an unbroken beginning of the text, ring for what it refuses and
// still accept ENTER a second later.
TEST(GetInput, FullWrapTableRefusesWithTheBell) {
    InputRun in;
    dorinfo_caller(in.tm);
    std::string text;
    while (text.size() < 24 * 80) text += "word ";
    in.tm.caller_sends(text, 1);
    in.tm.caller_sends("\r", 2);
    auto r = in.run(line_of(0, 0, 1));
    ASSERT_FALSE(r.ended);
    const std::string& got = r.door->input_text;
    EXPECT_LT(got.size(), text.size());
    EXPECT_GT(got.size(), 20u * 70);
    EXPECT_EQ(text.rfind(got, 0), 0u);  // what was taken is the text's beginning
    EXPECT_GT(count_of(in.sent(), "\x07"), 0u);
}

TEST(GetInput, TimeOutGivesMinusOneWithoutLineEnd) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("ab", 1);
    InputOptions o = line_of(10, 0, 1);
    // The two letters come at second 1 and the input gives up at 6, five seconds after the last
    // key. The result "-1" replaces the letters already typed.
    o.timeout = -5;  // the absolute value counts
    auto r = in.run(o);
    EXPECT_EQ(r.door->input_text, "-1");
    EXPECT_EQ(in.sent(), "ab");
    EXPECT_NEAR(in.tm.elapsed_seconds(), 6.0, 0.01);
}

TEST(GetInput, DelErasesHighBytesIgnored) {
    InputRun in;
    dorinfo_caller(in.tm);
    // The first DEL removes "y" and the second finds the line empty. Both high bytes and the
    // caller's ESC are dropped, which leaves "z".
    in.tm.caller_sends("y\x7f\x7f\xc8\xffz\x1b\r", 1);
    auto r = in.run(line_of(10, 0, 0));
    EXPECT_EQ(r.door->input_text, "z");
}

// Asked for (eight_bit), code page 437 characters 128-254 are taken and echoed as they
// are: letters with accents, box drawing; 255 and control characters are not.
TEST(GetInput, EightBitTakesCodePage437Characters) {
    struct Case {
        const char* name;
        bool eight_bit;
        std::string typed, line;
    };
    const Case cases[] = {
        {"seven bits", false, "caf\x82 \xc9\xcd\xff!\r", "caf !"},
        {"eight bits", true, "caf\x82 \xc9\xcd\xfe\xff\x1b\x80!\r", "caf\x82 \xc9\xcd\xfe\x80!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRun in;
        dorinfo_caller(in.tm);
        in.tm.caller_sends(c.typed, 1);
        InputOptions o = line_of(20, 0, 1);
        o.eight_bit = c.eight_bit;
        auto r = in.run(o);
        EXPECT_EQ(r.door->input_text, c.line);
        EXPECT_EQ(in.sent(), c.line + "\r\n");  // the echo, then the line end
    }
}

TEST(GetInput, FossilStarNeverArrives) {
    InputRun in;
    dorinfo_caller(in.tm, 60, {"/FD"});
    in.tm.caller_sends("*a*\r", 1);
    auto r = in.run(line_of(10, 0, 0));
    EXPECT_EQ(r.door->input_text, "a");
}

// The real waiter sees only the line's descriptor, not the bytes a kit already holds:
// bytes that read as nothing (a NUL, a FOSSIL "*") must not make the input wait while
// more are buffered behind them.
TEST(GetInput, TakesEveryBufferedByteBeforeItWaits) {
    for (const std::string& bytes : {std::string("\0\0a", 3), std::string("**a")}) {
        SCOPED_TRACE(bytes[0] == '*' ? "stars" : "nuls");
        TestMachine tm;
        dorinfo_caller(tm, 60, {"/FD"});
        PollWaiter waiter(tm.scripted_clock, tm.line, nullptr);
        Machine m{{.clock = tm.scripted_clock,
                   .screen = tm.screen,
                   .console = tm.console,
                   .line = tm.line,
                   .waiter = waiter},
                  {.files = tm.files, .env = tm.machine.env, .command_line = parse_command_line(tm.args)}};
        Door door(m);
        double waited = -1;
        try {
            door_start(door);
            tm.line.feed(bytes);
            const double before = tm.elapsed_seconds();
            get_input(door, line_of(1, 1, 0));
            waited = tm.elapsed_seconds() - before;
        } catch (const ProgramEnd&) {
            ADD_FAILURE() << "the door ended";
        }
        EXPECT_EQ(door.input_text, "a");
        EXPECT_EQ(waited, 0.0);
    }
}

TEST(GetInput, SysopTypesOnTheCallersBehalfAndKeysReachTheHandler) {
    InputRun in;
    dorinfo_caller(in.tm);
    // F3 goes to the key handler and must not show up in the text, while the letters are taken and
    // echoed to the caller as if he had typed them.
    in.tm.sysop_presses(pc_key(0x3D), 1);  // F3: printer toggle
    in.tm.sysop_presses("h", 2);
    in.tm.sysop_presses("i", 2);
    in.tm.sysop_presses("\r", 3);
    bool printer_before = true;
    auto r = in.run(line_of(10, 0, 1), [&](Door& d) { printer_before = d.printer_on; });
    EXPECT_EQ(r.door->input_text, "hi");
    EXPECT_NE(r.door->printer_on, printer_before);
    EXPECT_EQ(in.sent().substr(0, 2), "hi");
}

// The sysop's terminal is raw, so Ctrl-C arrives there as a key: it ends the run as
// SIGINT does (no farewell, drop file written back). The caller's Ctrl-C is nothing.
TEST(GetInput, SysopsCtrlCEndsTheRunCallersDoesNot) {
    InputRun in;
    dorinfo_caller(in.tm);
    // The literal is split because "\x03b" would be read as the single character 0x3B.
    in.tm.caller_sends("a\x03" "b", 1);
    in.tm.sysop_presses("\x03", 2);
    auto r = in.run(line_of(10, 0, 1));
    // The stop request is held outside the Door, so without this a later run in the same process
    // could see it.
    reset_run_signals();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->input_text, "ab");
    EXPECT_EQ(r.door->end_reason, "stopped by SIGINT");
    EXPECT_EQ(in.sent().find("Thank you"), std::string::npos);
    EXPECT_NE(in.tm.read_file("DORINFO1.DEF").find("JOHN"), std::string::npos);
}

// In a chat the sysop's ESC ends the line at once: the result is the ESC alone, the caller's "abc"
// is dropped and no line end is sent.
TEST(GetInput, LocalEscEndsAChatLine) {
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends("abc", 1);
    in.tm.sysop_presses("\x1b", 2);
    auto r = in.run(line_of(0, 0, 1), [](Door& d) { d.chat_active = true; });
    EXPECT_EQ(r.door->input_text, "\x1b");
    EXPECT_EQ(in.sent(), "abc");
    EXPECT_EQ(r.door->last_key_code, 27);
}

// A caller's terminal sends its arrows, Home/End, Page Up/Down and F-keys as sequences:
// get_input sees one extended key for each, never letters. Ignored unless the input asks
// to end on one; then input_text is that key alone and nothing is echoed for it.
struct ExtendedCase {
    const char* name;
    std::string bytes;  // from the caller at 1 s (then ENTER at 2 s)
    bool end_on_extended;
    std::string text;   // input_text
    std::string sent;   // what the caller got back
    int16_t last_key;   // last_key_code
};

const ExtendedCase kExtendedCases[] = {
    {"ArrowsAreIgnoredNotTyped", "a\x1b[Ab\x1bOD\x1b[5~\x1b[1;5Cc", false, "abc", "abc\r\n", 13},
    {"UpEndsTheInput", "ab\x1b[A", true, pc_key(0x48), "ab", 0x4800},
    {"PageDownEndsTheInput", "\x1b[6~", true, pc_key(0x51), "", 0x5100},
    {"F1EndsTheInput", "\x1bOP", true, pc_key(0x3B), "", 0x3B00},
    {"F12EndsTheInput", "\x1b[24~", true, pc_key(0x86), "", static_cast<int16_t>(0x8600)},
    {"LoneEscStaysEsc", "a\x1b", true, "a", "a\r\n", 13},
    {"UnknownSequenceDropsWhole", "\x1b[99~x", true, "x", "x\r\n", 13},
};

void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << c.name; }

class ExtendedKeys : public ::testing::TestWithParam<ExtendedCase> {};

TEST_P(ExtendedKeys, ReachGetInputAsOneKey) {
    const ExtendedCase& c = GetParam();
    InputRun in;
    dorinfo_caller(in.tm);
    in.tm.caller_sends(c.bytes, 1);
    in.tm.caller_sends("\r", 2);
    InputOptions o = line_of(10, 0, 1);
    o.end_on_extended_key = c.end_on_extended;
    auto r = in.run(o);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, c.text);
    EXPECT_EQ(in.sent(), c.sent);
    EXPECT_EQ(r.door->last_key_code, c.last_key);
    if (c.text.size() == 2 && c.text[0] == '\0') {
        EXPECT_EQ(key_code(r.door->input_text), c.last_key);
        EXPECT_NEAR(in.tm.elapsed_seconds(), 1.0, 0.01);  // at once, not at the ENTER
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ExtendedKeys, ::testing::ValuesIn(kExtendedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone ESC reaches the door once the short wait has passed with nothing after it.
TEST(GetInput, LoneEscComesAfterTheShortWait) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\x1b", 1);
    int key = 0;
    double at = 0;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        while ((key = d.machine.line.read_char()) == 0) d.machine.waiter.wait_for_input();
        at = tm.elapsed_seconds();
    });
    EXPECT_EQ(key, 27);
    EXPECT_NEAR(at, 1.1, 0.01);
}

// A menu ignores the caller's extended keys; asked, it hands them back as 0.
TEST(ReadChoice, IgnoresExtendedKeysUnlessAsked) {
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        TestMachine tm;
        dorinfo_caller(tm);
        tm.caller_sends("\x1b[C", 1);
        tm.caller_sends("b", 2);
        char got = '?';
        std::string text;
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            got = read_choice(d, "AB", {.end_on_extended_key = asked});
            text = d.input_text;
        });
        EXPECT_EQ(got, asked ? '\0' : 'B');
        EXPECT_EQ(text, asked ? pc_key(0x4D) : "b");
    }
}

// An ordinary key gives its byte, unsigned, so 0xE0 alone is 224 and not negative. An extended key
// gives its scan code in the high byte: 0x48 becomes 0x4800. No key gives 0.
TEST(KeyCode, OrdinaryAndExtendedKeys) {
    EXPECT_EQ(key_code(""), 0);
    EXPECT_EQ(key_code("A"), 65);
    EXPECT_EQ(key_code(pc_key(0x48)), 0x4800);
    EXPECT_EQ(key_code(pc_key(0x3D)), 0x3D00);
    EXPECT_EQ(key_code("\xe0"), 0xE0);
}

TEST(FlushInput, LineKeyboardOrBoth) {
    // 1 empties the caller's line, 2 the sysop's keyboard and 3 both. With 2 the three fed bytes
    // stay on the line, and with 1 the pushed key stays on the keyboard.
    for (int16_t which : {1, 2, 3}) {
        SCOPED_TRACE(which);
        TestMachine tm;
        dorinfo_caller(tm);
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            tm.line.feed("abc");
            tm.keyboard.push("x");
            flush_input(d, which);
        });
        EXPECT_EQ(tm.line.pending(), which == 2 ? 3u : 0u);
        EXPECT_EQ(tm.keyboard.pending(), which == 1 ? 1u : 0u);
    }
}

}  // namespace
}  // namespace gw::test
