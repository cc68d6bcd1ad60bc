// The colour markup: the coloured copy and the plain copy after the pass.
#include <gtest/gtest.h>

#include <string>

#include "output/display.h"
#include "support/harness.h"

namespace gw::test {
namespace {

const std::string E = "\x1b";
const std::string R = E + "[0m";

// Digits are in ANSI order, while pass takes DOS colour numbers, so the two differ: DOS 12 on 0 is
// bright red, written here as 1, 1, 0 and sent as ESC[1;31;40m.
std::string seq(std::string attr, std::string fg, std::string bg) {
    return E + "[" + attr + ";3" + fg + ";4" + bg + "m";
}

// The door is built on tm.machine, so tm has to stay declared before d.
struct Markup : ::testing::Test {
    TestMachine tm;
    Door d{tm.machine};
    void SetUp() override { d.ansi_graphics = true; }

    struct Result {
        std::string coloured, plain;
    };
    // The pass as show_text runs it: the call's colour (blink form when blinking) + text.
    Result pass(const std::string& text, int16_t fg, int16_t bg, int16_t blink = 0) {
        Result r;
        r.coloured = (blink ? ansi_blink_colour(d, fg, bg) : ansi_colour(d, fg, bg).sequence()) + text;
        r.plain = text;
        // Both strings are rewritten in place: markers become sequences in the coloured copy and
        // vanish from the plain one.
        apply_markup(d, r.coloured, r.plain, fg, bg, blink);
        return r;
    }
};

TEST_F(Markup, WorkedExample) {
    const Result r = pass(" Press (%}ENTER}) to Continue ", 12, 0);
    // The percent sign makes the passage blink, and a bright colour needs two sequences for that,
    // 1;37 and then 5;37. The reset on each side matters because SGR attributes add up: without it
    // the blink would run on into the tail.
    EXPECT_EQ(r.coloured, seq("1", "1", "0") + " Press (" + R + seq("1", "7", "0") + seq("5", "7", "0") +
                              "ENTER" + R + seq("1", "1", "0") + ") to Continue ");
    EXPECT_EQ(r.plain, " Press (ENTER) to Continue ");
    // The text has 30 characters, and the prefix and the two markers are dropped.
    EXPECT_EQ(r.plain.size(), 27u);
}

TEST_F(Markup, Cases) {
    const std::string W = seq("0", "7", "0");  // the call's colour: 7 on 0
    struct Case {
        const char* name;
        std::string text;
        // Leaves out the opening sequence, which the loop puts in front as W.
        std::string coloured_after_call_colour;
        std::string plain;
    };
    // An asterisk selects the dark form, attribute 0, and a percent sign blinks; together they
    // give the single attribute 5. Passages do not stack: in the nested case the second brace
    // returns to W, not to the tilde's blue, so "ef" is in the call's colour and the last tilde
    // merely resets to it again.
    const Case cases[] = {
        {"unpaired marker", "a~b", "a~b", "a~b"},
        {"pairs strictly in order", "x~y~z~", "x" + R + seq("1", "4", "0") + "y" + R + W + "z~", "xyz~"},
        {"prefix before an unpaired marker stays", "a%~b*{c", "a%~b*{c", "a%~b*{c"},
        {"nested passage closes to the call's colour", "~ab{cd{ef~",
         R + seq("1", "4", "0") + "ab" + R + seq("1", "3", "0") + "cd" + R + W + "ef" + R + W,
         "abcdef"},
        {"each marker's colour", "@c@^r^|m|`g`",
         R + seq("1", "6", "0") + "c" + R + W + R + seq("1", "1", "0") + "r" + R + W + R +
             seq("1", "5", "0") + "m" + R + W + R + seq("1", "2", "0") + "g" + R + W,
         "crmg"},
        {"dark prefix", "*~dark~.", R + seq("0", "4", "0") + "dark" + R + W + ".", "dark."},
        {"dark white", "*}w}", R + seq("0", "7", "0") + "w" + R + W, "w"},
        {"blink prefix on a bright colour", "%~bl~", R + seq("1", "4", "0") + seq("5", "4", "0") + "bl" + R + W,
         "bl"},
        {"dark and blinking", "%*~x~*%~y~",
         R + seq("5", "4", "0") + "x" + R + W + R + seq("5", "4", "0") + "y" + R + W, "xy"},
        {"two prefixes that are not a pair: only the last counts", "%%{x{",
         "%" + R + seq("1", "3", "0") + seq("5", "3", "0") + "x" + R + W, "%x"},
        {"an opening marker closes its own kind only", "{a}b{", R + seq("1", "3", "0") + "a}b" + R + W,
         "a}b"},
        {"prefix characters elsewhere stay", "50% *off*", "50% *off*", "50% *off*"},
        {"empty passage", "a~~b", "a" + R + seq("1", "4", "0") + R + W + "b", "ab"},
    };
    for (const Case& c : cases) {
        const Result r = pass(c.text, 7, 0);
        EXPECT_EQ(r.coloured, W + c.coloured_after_call_colour) << c.name;
        EXPECT_EQ(r.plain, c.plain) << c.name;
    }
}

TEST_F(Markup, BackgroundOfPassagesIsTheCalls) {
    const Result r = pass("a|b|", 14, 4);
    // DOS background 4 is ANSI 1, and it stays under the passage too.
    EXPECT_EQ(r.coloured, seq("1", "3", "1") + "a" + R + seq("1", "5", "1") + "b" + R + seq("1", "3", "1"));
}

TEST_F(Markup, PassageBlinkInsideABlinkingCall) {
    // Bright call colour: the tail gets the double form again after the passage.
    Result r = pass("a%}B}c", 12, 0, 1);
    const std::string call = seq("1", "1", "0") + seq("5", "1", "0");
    EXPECT_EQ(r.coloured, call + "a" + R + seq("1", "7", "0") + seq("5", "7", "0") + "B" + R + call + "c");
    EXPECT_EQ(r.plain, "aBc");

    // Dim call colour: the tail's own attribute digit becomes 5; a plain passage does not blink.
    r = pass("a~b~c", 3, 0, 1);
    // DOS 3 is ANSI 6. The reset before "b" ends the call's blink, and without a percent sign
    // nothing turns it on again.
    EXPECT_EQ(r.coloured, seq("5", "6", "0") + "a" + R + seq("1", "4", "0") + "b" + R + seq("5", "6", "0") + "c");
}

TEST_F(Markup, RawNextOutputChangesNothing) {
    d.raw_next_output = true;
    const Result r = pass("x~y~", 7, 0);
    // The leading sequence is there because pass adds it before the markup runs.
    EXPECT_EQ(r.coloured, seq("0", "7", "0") + "x~y~");
    EXPECT_EQ(r.plain, "x~y~");
}

TEST_F(Markup, ColourOffMakesEverySequenceBrightWhiteOnBlack) {
    d.ansi_graphics = false;
    const Result r = pass("a%~b~*^c^", 2, 5);
    const std::string W = seq("1", "7", "0");
    // Foreground 2, background 5 and the dark prefix all give way to 1;37;40, but the percent sign
    // still adds its 5;37.
    EXPECT_EQ(r.coloured, W + "a" + R + W + seq("5", "7", "0") + "b" + R + W + R + W + "c" + R + W);
    EXPECT_EQ(r.plain, "abc");
}

TEST_F(Markup, ThroughShowText) {
    int16_t irq = 0;
    tm.line.open_port(1, irq, 0, 0, 0, 3, false);
    d.remote_ansi = d.local_display_on = true;
    tm.screen.set_window(1, 23);
    d.bbs_name = "Harbour";
    show_text(d, "Please wait while |" + d.bbs_name + "| reloads.", {.fg = 11, .row = 12, .col = 1, .markup = true});
    // The last reset comes from show_text, as the markup pass itself ends on the call's colour.
    EXPECT_EQ(tm.line.sent, E + "[12;1f" + seq("1", "6", "0") + "Please wait while " + R + seq("1", "5", "0") +
                                "Harbour" + R + seq("1", "6", "0") + " reloads." + R);
    // The column advances by the visible text, 18 + 7 + 9 characters, not by markers or sequences.
    EXPECT_EQ(d.cursor_column, 1 + 34);
    EXPECT_EQ(tm.screen.row_text(12, 1, 34), "Please wait while Harbour reloads.");
    // The name starts after 18 characters, hence column 19.
    EXPECT_EQ(tm.screen.at(12, 19).attr, 0x0D);  // the name in light magenta
    EXPECT_EQ(tm.screen.at(12, 1).attr, 0x0B);

    // Without markup the markers are text.
    tm.line.sent.clear();
    show_text(d, "a|b|", {.fg = 0, .row = 13, .col = 1});
    EXPECT_EQ(tm.line.sent, E + "[13;1f" + seq("0", "0", "0") + "a|b|" + R);
}

}  // namespace
}  // namespace gw::test
