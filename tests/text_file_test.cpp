// Text-file display: line reading, the cursor-moving pre-scan, pages of 21 lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/start.h"
#include "output/display.h"
#include "door/text_file.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// Built by count, because a string made from the literal "\0" would stop at the NUL and be empty.
const std::string kNul(1, '\0');

TEST(ReadTextLines, LineRules) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Cases holding a NUL give their length explicitly, or the string would end at the first one.
    // The vectors separate two things: which bytes end a line, and which vanish from it.
    const Case cases[] = {
        {"", {}},
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\nB\r\n", {"A\nB"}},               // a lone LF stays in the line
        {"\nA\r\n", {"\nA"}},
        {"A\r\n\nB\r\n", {"A", "\nB"}},      // only the LF right after the CR is dropped
        {std::string("A\0B\r\n", 5), {"AB"}},  // NUL dropped
        {"A\r\n\x1aSAUCE00...", {"A"}},       // Ctrl-Z ends the file
        {"\r\n\r\n", {"", ""}},
        {std::string("A\r\0\nB", 5), {"A", "\nB"}},  // a NUL between CR and LF: the LF stays
        {std::string("A\r\0", 3), {"A", ""}},        // bytes after the last end, NULs too, are a line
        {std::string("\0\0\rX\0Y\x1a\0", 8), {"", "XY"}},
        {"A\r\r\nB\x1a", {"A", "", "B"}},
    };
    for (const Case& c : cases) {
        TextLines text;
        scan_text_lines(c.bytes, text);
        EXPECT_EQ(std::vector<std::string>(text.lines.begin(), text.lines.end()), c.lines)
            << testing::PrintToString(c.bytes);
        // count_text_lines must agree with the scan on every case, including an unterminated last
        // line and the Ctrl-Z end.
        EXPECT_EQ(count_text_lines(c.bytes), c.lines.size()) << testing::PrintToString(c.bytes);
        // The lines are views of the bytes as read, copied only where NULs are dropped.
        for (std::string_view l : text.lines) {
            // The views borrow from c.bytes, which outlives text here; a caller has to keep the
            // bytes alive just as long. An empty line must also point inside them, not at null.
            const bool in_bytes = l.data() >= c.bytes.data() && l.data() + l.size() <= c.bytes.data() + c.bytes.size();
            if (c.bytes.find('\0') == std::string::npos) {
                EXPECT_TRUE(in_bytes) << testing::PrintToString(c.bytes);
            }
        }
    }
}

TEST(MovesCursor, CountlessMovesAndSaveCursor) {
    EXPECT_TRUE(moves_cursor("ab\x1b[Ccd"));
    EXPECT_TRUE(moves_cursor("\x1b[s"));
    EXPECT_TRUE(moves_cursor("\x1b[A"));
    EXPECT_FALSE(moves_cursor("\x1b[14C"));
    // The "[C" here has no ESC before it, so it is plain text and moves nothing.
    EXPECT_FALSE(moves_cursor("\x1b[0;31m[C"));
    EXPECT_FALSE(moves_cursor("\x1b[u"));
    // In long lines of dense colour, wherever the move stands (and split moves are none).
    const std::string art = "\x1b[0;1;31;44m\xdb\x1b[12;40H\xb1\x1b[5m[C\x1b\x1b[14C";
    // The end position is included, so a move is also tried as the very last bytes of the line.
    for (size_t at = 0; at <= art.size(); ++at) {
        for (const char* move : {"\x1b[C", "\x1b[s", "\x1b[b"}) {
            std::string line = art;
            line.insert(at, move);
            EXPECT_TRUE(moves_cursor(line)) << testing::PrintToString(line);
            // Two clean copies in front put the same move far into the line, so a scan that stops
            // early is caught.
            EXPECT_TRUE(moves_cursor(art + art + line)) << at;
        }
        // A whole copy dropped into every cut splits each sequence in turn; the halves must not be
        // joined into a move.
        EXPECT_FALSE(moves_cursor(art.substr(0, at) + art + art.substr(at))) << at;
    }
}

// A remote door (DOOR.SYS, ANSI on) showing one file; the caller presses `answers` at the
// page prompts, one every five seconds.
struct Shown {
    // Bytes sent to the caller from the moment the display begins; the door's start-up output is
    // cut off.
    std::string sent;
    std::string screen_row1;
};

void remote_caller(TestMachine& tm) {
    tm.args = {"GLIMMER.CFG"};
    tm.write_file("GLIMMER.CFG", "DOOR.SYS\r\nTest BBS\r\nTest\r\nSysop\r\n");
    // DOOR.SYS is read by line position, so the empty entry has to stay: dropping it would shift
    // every later field.
    std::string ds;
    for (const char* l : {"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "John Doe", "X", "1",
                          "2", "", "50", "12", "12/21/96", "3600", "60", "GR", "24", "N", "1", "1",
                          "01/01/99", "1", "Z", "0", "0", "0", "1024", "01/01/70"})
        ds += std::string(l) + "\r\n";
    tm.write_file("DOOR.SYS", ds);
}

Shown show(const std::string& file, std::vector<std::string> answers = {}, bool local = false,
           std::string name = "F.TXT") {
    TestMachine tm;
    if (local)
        tm.args = {"LOCAL"};
    else
        remote_caller(tm);
    // An empty file under the default name is really written, as an empty file. An empty file with
    // another name writes nothing, which is how the missing-file case is set up.
    if (!file.empty() || name == "F.TXT") tm.write_file("F.TXT", file);
    double t = 1;
    // The time is advanced before use, so answers arrive at 6 s, 11 s and so on. They are queued
    // before the run because run_door returns only when the door is done.
    for (const std::string& a : answers) tm.caller_sends(a, t += 5);
    size_t start = 0;
    RunResult r = run_door(tm, [&](Door& d) {
        door_start(d);
        d.remote_ansi = true;
        // Taken after door_start, so that substr below leaves out whatever starting up sent.
        start = tm.line.sent.size();
        show_text_file(d, name, 0, 0);
    });
    EXPECT_FALSE(r.timed_out);
    return {tm.line.sent.substr(start), tm.screen.row_text(1)};
}

std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // The search moves on by one byte, so overlapping matches count too: "aa" is found twice in
    // "aaa".
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

const std::string kPrompt = "to Continue or (";

TEST(TextFile, PagesOfTwentyOneLines) {
    struct Case {
        int lines;
        size_t prompts;
        bool last_after_clear;
    };
    // The prompt comes when a page fills, not when more text follows: 21 lines already prompt
    // once, with nothing left to show. 43 lines are 21 + 21 + 1, so two prompts.
    for (Case c : {Case{20, 0, false}, Case{21, 1, false}, Case{22, 1, true}, Case{43, 2, true}}) {
        std::vector<std::string> answers(c.prompts, "\r");
        Shown s = show(numbered(c.lines), answers);
        EXPECT_EQ(count(s.sent, kPrompt), c.prompts) << c.lines;
        for (int i = 1; i <= c.lines; ++i)
            EXPECT_NE(s.sent.find("line " + std::to_string(i) + kNul + "\r\n"), std::string::npos) << i;
        if (c.prompts) {
            size_t p = s.sent.find(kPrompt);
            EXPECT_NE(s.sent.find("\x1b[2J", p), std::string::npos) << c.lines;  // cleared after it
            EXPECT_LT(s.sent.find("line 21" + kNul), p);
            if (c.last_after_clear) {
                EXPECT_GT(s.sent.find("line 22" + kNul), s.sent.find("\x1b[2J", p));
            }
        }
    }
}

TEST(TextFile, ExitAtThePromptStopsAtOnce) {
    for (const char* e : {"E", "e"}) {
        Shown s = show(numbered(30), {e});
        EXPECT_NE(s.sent.find("line 21" + kNul), std::string::npos);
        EXPECT_EQ(s.sent.find("line 22"), std::string::npos) << e;
    }
}

TEST(TextFile, LinesAreSentAsReadEachWithANul) {
    static const char kFile[] = "\x1b[1;31mred\x1b[14Cfar\r\nA\nB\r\nwith\0nul\r\n\x1a" "SAUCE00 trailing record";
    // sizeof counts the literal's closing NUL, hence the - 1; the NUL inside "with nul" is kept
    // because the length is passed.
    Shown s = show(std::string(kFile, sizeof kFile - 1));
    EXPECT_NE(s.sent.find("\x1b[1;31mred\x1b[14Cfar" + kNul + "\r\n"), std::string::npos);
    EXPECT_NE(s.sent.find("A\nB" + kNul + "\r\n"), std::string::npos);
    EXPECT_NE(s.sent.find("withnul" + kNul + "\r\n"), std::string::npos);
    EXPECT_EQ(s.sent.find("SAUCE"), std::string::npos);
}

TEST(TextFile, CursorMovingFileGoesInOnePiece) {
    // One countless move is enough to change how the whole file goes out. Its 28 lines are joined
    // without line ends, get a single NUL at the very end, and never stop at a prompt although
    // they would fill a page.
    std::string file = "top\r\n\x1b[Cright\r\n" + numbered(25) + "\x1b[s end\r\n";
    Shown s = show(file);
    std::string joined = "top\x1b[Cright";
    for (int i = 1; i <= 25; ++i) joined += "line " + std::to_string(i);
    joined += "\x1b[s end" + kNul;
    EXPECT_NE(s.sent.find(joined), std::string::npos);
    EXPECT_EQ(count(s.sent, kPrompt), 0u);
}

// The gallery tool draws a screen from caller_text: it is every byte the caller gets
// after the start of the screen, whichever way the file goes out.
TEST(TextFile, CallerTextIsWhatTheCallerIsSent) {
    // Showing an empty file yields just the bytes that precede any text, so they can be put in
    // front of each expected result.
    const std::string start = show("").sent;  // the cursor put at the top left
    for (const std::string& file : {std::string("red\r\nblue\r\n"), std::string("stair\ncase\nrows\n"),
                                   std::string("\x1b[Cflow\r\nrows\r\n"), std::string("cr\ronly\r"),
                                   std::string("nul\0ok\r\n\x1atail", 13)}) {
        EXPECT_EQ(show(file).sent, start + caller_text(file, "\r\n")) << file;
    }
    // With no CR in the file, both LFs stay inside one line, and the NUL and line end follow once,
    // after the last LF.
    EXPECT_EQ(caller_text("stair\ncase\n", "\r\n"), "stair\ncase\n" + kNul + "\r\n");
    // The joined form ends with the NUL alone: no CR LF is added when the file goes in one piece.
    EXPECT_EQ(caller_text("\x1b[Ca\r\nb\r\n", "\r\n"), "\x1b[Cab" + kNul);
}

TEST(TextFile, MissingFileGivesNotice) {
    Shown s = show("", {}, false, "NOFILE.TXT");
    EXPECT_NE(s.sent.find("File not found!"), std::string::npos);
    EXPECT_NE(s.sent.find("File not found!\x1b[0m\a"), std::string::npos);
}

TEST(TextFile, NameIsTrimmed) {
    Shown s = show("hello\r\n", {}, false, "  F.TXT  ");
    EXPECT_NE(s.sent.find("hello" + kNul), std::string::npos);
}

TEST(TextFile, LocalModeSendsNothingButShowsTheFile) {
    Shown s = show("\x1b[1;33mhello there\r\n", {}, true);
    EXPECT_EQ(s.sent, "");
    EXPECT_EQ(s.screen_row1.substr(0, 11), "hello there");
}

TEST(TextFile, LocalDisplayOffStillSendsAndCursorRowCountsTheLines) {
    struct Case {
        std::string file;
        // Starting from row 1, three plain lines leave the row at 1 + 3 = 4, while the one-piece
        // file leaves it at its line count, 3.
        int16_t row_after;  // plain files move one row per line; a cursor-moving one sets the count
    };
    for (const Case& c : {Case{"one\r\ntwo\r\nthree\r\n", 4}, Case{"\x1b[Aone\r\ntwo\r\nthree\r\n", 3}}) {
        TestMachine tm;
        remote_caller(tm);
        tm.write_file("F.TXT", c.file);
        int16_t row = 0;
        std::string sent;
        RunResult r = run_door(tm, [&](Door& d) {
            door_start(d);
            // Cleared while the local copy is still on, so the console rows are blank and the row
            // count starts from the top before the copy is switched off.
            clear_screen(d, 0);
            d.local_display_on = false;  // the sysop switched the console copy off
            show_text_file(d, "F.TXT", 0, 0);
            // Read inside the run, right after the display, so that nothing the door does while
            // closing can change the row or add to the bytes.
            row = d.cursor_row;
            sent = tm.line.sent;
        });
        EXPECT_FALSE(r.timed_out);
        EXPECT_NE(sent.find("two"), std::string::npos) << c.row_after;
        EXPECT_EQ(tm.screen.row_text(1), std::string(80, ' ')) << c.row_after;
        EXPECT_EQ(tm.screen.row_text(2), std::string(80, ' ')) << c.row_after;
        EXPECT_EQ(row, c.row_after);
    }
}

}  // namespace
}  // namespace gw::test
