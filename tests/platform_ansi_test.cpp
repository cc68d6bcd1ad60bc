// The "CONS:" stream: the ANSI console driver drawing onto the PC screen.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/ansi_console.h"
#include "platform/cp437.h"

namespace gw {
namespace {

using namespace gw::literals;

struct Console {
    PcScreen screen;
    // The driver is given the screen declared above it, so the screen must be constructed first
    // and destroyed last.
    AnsiConsole cons{screen};
    Console() { screen.clear_all(0x07); }
};

std::string read_file(const std::string& path) {
    // Binary mode keeps CR, LF and Ctrl-Z as they are in the file. A file that can't be opened
    // gives an empty string, so callers have to check for that.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Console a gets escape sequences, b the screen calls that should have the same effect. Cells,
// colours and cursor must then agree.
TEST(AnsiConsole, SamePictureAsDirectOperations) {
    Console a, b;
    a.screen.set_window(1, 23);
    b.screen.set_window(1, 23);
    const std::string top = cp437("╔════════╗"), mid = cp437("║ Hello! ║"), bot = cp437("╚════════╝");

    // ANSI and the PC number their colours differently: 33 (yellow) is PC colour 6, plus 8 for
    // bold is 14, and 44 (blue) is PC background 1. The sequence ending in f places the cursor
    // just as H does.
    a.cons.write("\x1b[2;5H\x1b[1;33;44m" + top + "\x1b[3;5f" + mid + "\x1b[4;5H" + bot);
    a.cons.write("\x1b[0;5;31;47m\x1b[10;78HWrap\r\n\x1b[1;32mdone");

    b.screen.set_colour(14, 1);
    b.screen.place_cursor(2, 5);
    b.screen.write_text(top);
    b.screen.place_cursor(3, 5);
    b.screen.write_text(mid);
    b.screen.place_cursor(4, 5);
    b.screen.write_text(bot);
    b.screen.set_colour(16 + 4, 7);  // blinking red on white
    b.screen.place_cursor(10, 78);
    b.screen.write_text("Wrap");
    // Stands for the CR. The row is read back from the screen because writing Wrap from column 78
    // has already moved the cursor to row 11.
    b.screen.place_cursor(b.screen.cursor_row(), 1);
    b.screen.end_line();
    // The sequence 1;32 has no 0 in it, so the blink and the white background stay: 16 for blink +
    // 8 for bold + 2 for green.
    b.screen.set_colour(16 + 10, 7);
    b.screen.write_text("done");

    EXPECT_EQ(a.screen.dump_text(), b.screen.dump_text()) << a.screen.dump_utf8();
    EXPECT_EQ(a.screen.dump_attrs(), b.screen.dump_attrs());
    EXPECT_EQ(a.screen.cursor_row(), b.screen.cursor_row());
    EXPECT_EQ(a.screen.cursor_col(), b.screen.cursor_col());
    // A fixed expectation beside the comparison, as both consoles would agree even if the wrap on
    // the screen they share were wrong.
    EXPECT_EQ(a.screen.row_text(11, 1, 6), "p     ");  // "Wra" filled 78..80
}

TEST(AnsiConsole, StatusRowsStayWhileTheWindowScrolls) {
    Console c;
    // The two status rows get different letters and colours, so a scroll that moved one into the
    // other would be noticed too.
    for (int col = 1; col <= 80; ++col) {
        c.screen.put_cell(24, col, 'S', 0x70);
        c.screen.put_cell(25, col, 'T', 0x4E);
    }
    c.screen.set_window(1, 23);
    c.cons.write("\x1b[1;1H\x1b[0;44m");
    for (int i = 0; i < 40; ++i) c.cons.write("line " + std::to_string(i) + "\r\n");
    c.cons.write(std::string(200, '#'));  // wraps through the bottom row twice more
    EXPECT_EQ(c.screen.row_text(24), std::string(80, 'S'));
    EXPECT_EQ(c.screen.row_text(25), std::string(80, 'T'));
    EXPECT_EQ(c.screen.at(24, 1).attr, 0x70);
    EXPECT_EQ(c.screen.row_text(20, 1, 7), "line 39");
    EXPECT_EQ(c.screen.row_text(21), std::string(80, '#'));
    EXPECT_EQ(c.screen.row_text(23, 1, 41), std::string(40, '#') + " ");
    // 0x17 is the light grey on blue set before the loop. This cell was never written by text, so
    // the colour comes from the scroll.
    EXPECT_EQ(c.screen.at(23, 80).attr, 0x17);  // scrolled-in rows take the current colour
    EXPECT_EQ(c.screen.cursor_row(), 23);
}

TEST(AnsiConsole, WrapsAtColumn80) {
    Console c;
    // a and b take the last two columns and c goes to the start of the next row.
    c.cons.write("\x1b[5;79Habc");
    EXPECT_EQ(c.screen.row_text(5, 79, 80), "ab");
    EXPECT_EQ(c.screen.at(6, 1).ch, 'c');
    c.cons.write("\x1b[7;1H" + std::string(80, '=') + "x");
    EXPECT_EQ(c.screen.at(8, 1).ch, 'x');  // no blank row: the wrap happened at column 80
    // x stands in column 1 of row 8, which leaves the cursor in column 2.
    EXPECT_EQ(c.screen.cursor_row(), 8);
    EXPECT_EQ(c.screen.cursor_col(), 2);
}

// Feeds the input split at every point (and byte by byte): the screen must not differ.
TEST(AnsiConsole, SequencesSplitAcrossWrites) {
    // C overwrites the A and the cursor is saved in column 11. After rev is written in reverse on
    // row 12, the cursor returns there, K erases the B and the rest of the row, z follows, and the
    // mode sequence before the ! leaves no trace.
    const std::string input =
        "\x1b[2J\x1b[3;10H\x1b[1;5;36;41mAB\x1b[2D\x1b[0;32mC\x1b[s\x1b[12;70f\x1b[7mrev\x1b[u\x1b[Kz\x1b[?7h!";
    Console whole;
    whole.cons.write(input);
    // The cut runs from 1 to size - 1, so neither part is empty and each point inside each
    // sequence is tried once. The driver has to keep a half-read sequence, with its parameters,
    // from one write to the next.
    for (size_t cut = 1; cut < input.size(); ++cut) {
        Console c;
        c.cons.write(input.substr(0, cut));
        c.cons.write(input.substr(cut));
        ASSERT_EQ(c.screen.dump_text(), whole.screen.dump_text()) << "cut at " << cut;
        ASSERT_EQ(c.screen.dump_attrs(), whole.screen.dump_attrs()) << "cut at " << cut;
    }
    Console bytes;
    // The view covers the one loop character and is valid only for the length of the call.
    for (char ch : input) bytes.cons.write(std::string_view(&ch, 1));
    EXPECT_EQ(bytes.screen.dump_attrs(), whole.screen.dump_attrs());
    EXPECT_EQ(whole.screen.row_text(3, 10, 13), "Cz! ");
    EXPECT_EQ(whole.screen.at(3, 10).attr, 0x02);
    // 0x20 is 0x02 with text and background exchanged. Restoring the cursor restores the position
    // only, so z keeps the colour set on row 12.
    EXPECT_EQ(whole.screen.at(3, 11).attr, 0x20);  // reverse still on
    EXPECT_EQ(whole.screen.at(3, 40).attr, 0x20);  // K cleared after the saved cursor
    EXPECT_EQ(whole.screen.row_text(12, 70, 72), "rev");
    EXPECT_EQ(whole.screen.at(12, 70).attr, 0x20);
}

// Swallowed means that nothing of the sequence is shown and the text after it goes on as usual.
// Where a glyph or CR breaks a sequence off, that byte itself still has its effect.
TEST(AnsiConsole, MalformedAndUnknownSequencesAreSwallowed) {
    struct Case {
        const char* input;
        const char* shown;  // row 1 from column 1
    };
    // Some literals are split before the b, because b is a hex digit and would otherwise be read
    // as part of the escape. In the CR case the b is written over the a in column 1, which is why
    // only b is left.
    const Case cases[] = {
        {"a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20mb", "ab"},  // too many params
        {"a\x1b[>5zb", "ab"},                                                    // private, unknown
        {"a\x1b[1:2mb", "ab"},                                                   // sub-parameters
        {"a\x1b[1 qb", "ab"},                                                    // intermediate
        {"a\x1b[6nb", "ab"},                                                     // status report
        {"a\x1b[=7lb", "ab"},                                                    // mode reset
        {"a\x1bMb", "ab"},                                                       // ESC + byte
        {"a\x1b\x1b[1mb", "ab"},                                                 // doubled ESC
        {"a\x1b[12\x1b[0mb", "ab"},                                              // ESC restarts
        {"a\x1b[3\xDB" "b", "a\xDB" "b"},                                        // glyph breaks it
        {"a\x1b[5\rb", "b"},                                                     // CR breaks it, acts
        {"a\x1b[3\x01" "b", "a\x01" "b"},                                        // so does a glyph below 32
        {"a\x1b\x02" "b", "a\x02" "b"},                                          // also after a lone ESC
        {"a\x1b", "a"},                                                          // unfinished
    };
    for (const Case& k : cases) {
        Console c;
        c.cons.write(k.input);
        std::string row = c.screen.row_text(1);
        // Drops the padding up to column 80. For a row of blanks the search gives npos, and npos +
        // 1 is 0, so the whole string goes.
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, k.shown) << "input: " << testing::PrintToString(std::string(k.input));
        EXPECT_EQ(c.screen.dump_text().find('\x1b'), std::string::npos);
        // None of the inputs has a bracket outside a sequence, so one on the screen is a piece of
        // a sequence that leaked out.
        EXPECT_EQ(c.screen.dump_text().find('['), std::string::npos);
    }
}

TEST(AnsiConsole, SgrCombinations) {
    struct Case {
        const char* sgr;
        uint8_t attr;
    };
    // In 1;5;31;46 cyan is background 3, blink adds 0x80 and bold red is 12: 0xBC. Reverse swaps
    // the colours but leaves bold with the text, so 0x0F becomes 0x78. Code 8 gives the text its
    // background colour and drops bold, as in 0x44. Underline changes nothing, and an empty
    // parameter counts as 0.
    const Case cases[] = {
        {"\x1b[m", 0x07},           {"\x1b[0m", 0x07},         {"\x1b[1m", 0x0F},
        {"\x1b[1;33;44m", 0x1E},    {"\x1b[0;30;47m", 0x70},   {"\x1b[5;37;40m", 0x87},
        {"\x1b[1;5;31;46m", 0xBC},  {"\x1b[7m", 0x70},         {"\x1b[1;7m", 0x78},
        {"\x1b[34;43;7m", 0x16},    {"\x1b[8m", 0x00},         {"\x1b[1;32;41;8m", 0x44},
        {"\x1b[4m", 0x07},          {"\x1b[1;31m\x1b[0;36m", 0x03},
        {"\x1b[1;31m\x1b[22m", 0x04}, {"\x1b[5m\x1b[25m", 0x07}, {"\x1b[31;41m\x1b[39;49m", 0x07},
        {"\x1b[1;35m\x1b[42m", 0x2D}, {"\x1b[;1m", 0x0F},
    };
    for (const Case& k : cases) {
        Console c;
        c.cons.write(std::string(k.sgr) + "x");
        // Checks the driver's own colour and also the cell, since the colour has to reach the
        // screen with the text.
        EXPECT_EQ(c.cons.attribute(), k.attr) << testing::PrintToString(std::string(k.sgr));
        EXPECT_EQ(c.screen.at(1, 1).attr, k.attr);
    }
    // The driver keeps its colour across writes and apart from the screen's own.
    Console c;
    c.cons.write("\x1b[1;33;41m");
    // Changes the screen's colour behind the driver's back. d takes it, but s, written through the
    // driver without a new sequence, must still be yellow on red.
    c.screen.set_colour(2, 0);
    c.screen.write_text("d");
    c.cons.write("s");
    EXPECT_EQ(c.screen.at(1, 1).attr, 0x02);
    EXPECT_EQ(c.screen.at(1, 2).attr, 0x4E);
}

TEST(AnsiConsole, CursorMovesClampAndSaveRestore) {
    struct Case {
        const char* input;
        int row, col;
    };
    // Rows and columns left out or given as 0 count as 1, and so does a distance: 0B moves down
    // one row. Results are held within 25 rows and 80 columns. The count 99999999999 is too large
    // for 32 bits and must end at column 80 instead of wrapping to some other value.
    const Case cases[] = {
        {"\x1b[H", 1, 1},           {"\x1b[10;20H", 10, 20},  {"\x1b[;20H", 1, 20},
        {"\x1b[10H", 10, 1},        {"\x1b[0;0f", 1, 1},      {"\x1b[99;99H", 25, 80},
        {"\x1b[10;20H\x1b[A", 9, 20},  {"\x1b[10;20H\x1b[3A", 7, 20},  {"\x1b[10;20H\x1b[30A", 1, 20},
        {"\x1b[10;20H\x1b[B", 11, 20}, {"\x1b[10;20H\x1b[5B", 15, 20}, {"\x1b[10;20H\x1b[0B", 11, 20},
        {"\x1b[10;20H\x1b[C", 10, 21}, {"\x1b[10;20H\x1b[99C", 10, 80}, {"\x1b[10;20H\x1b[D", 10, 19},
        {"\x1b[10;20H\x1b[40D", 10, 1}, {"\x1b[10;20H\x1b[99999999999C", 10, 80},
        {"\x1b[5;6H\x1b[s\x1b[20;30H\x1b[u", 5, 6},
        {"\x1b[5;6H\x1b[s\x1b[20;30Habc\x1b[u\x1b[2C", 5, 8},
    };
    for (const Case& k : cases) {
        Console c;
        c.cons.write(k.input);
        EXPECT_EQ(c.screen.cursor_row(), k.row) << testing::PrintToString(std::string(k.input));
        EXPECT_EQ(c.screen.cursor_col(), k.col) << testing::PrintToString(std::string(k.input));
    }
    // Inside the text window, moving down stops at its bottom.
    Console w;
    w.screen.set_window(1, 23);
    // Ten rows down from row 20 would be row 30.
    w.cons.write("\x1b[20;1H\x1b[10B");
    EXPECT_EQ(w.screen.cursor_row(), 23);
}

TEST(AnsiConsole, ControlBytesAct) {
    Console c;
    // Backspace only moves left, so c replaces b in column 11. TAB goes from column 12 to the stop
    // at 17. LF moves down without going back to column 1, which puts L in column 2 of row 4.
    // Bytes 0x01, 0x7F and 0x1A are drawn as glyphs.
    c.cons.write("\x1b[3;10Hab\bc\a\a\tT\rR\nL\x01\x7f\x1a");
    EXPECT_EQ(c.screen.bells(), 2);
    EXPECT_EQ(c.screen.row_text(3, 1, 17), "R        ac     T");
    EXPECT_EQ(c.screen.row_text(4, 1, 5), " L\x01\x7f\x1a");
    // The next stop after column 79 would be 81, off the row.
    c.cons.write("\x1b[1;79H\tX");
    EXPECT_EQ(c.screen.at(1, 80).ch, 'X');  // TAB stops at the last column
    // In column 1 a backspace stays where it is.
    c.cons.write("\x1b[1;1H\b");
    EXPECT_EQ(c.screen.cursor_col(), 1);
}

TEST(AnsiConsole, ClearScreenAndLine) {
    Console c;
    c.screen.set_window(1, 23);
    // Placed outside the window, in the last cell of the screen: clearing the screen covers all 25
    // rows, not just the 23 of the window.
    c.screen.put_cell(25, 80, 'X', 0x70);
    c.cons.write("\x1b[10;10Hhello\x1b[1;37;44m\x1b[2J");
    EXPECT_EQ(c.screen.cursor_row(), 1);
    EXPECT_EQ(c.screen.cursor_col(), 1);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(c.screen.at(row, col).ch, ' ');
            // The cleared cells take the colour in force, bright white on blue, and not the 0x07
            // the screen started with.
            ASSERT_EQ(c.screen.at(row, col).attr, 0x1F);
        }
    c.cons.write("\x1b[0m\x1b[5;1H0123456789\x1b[5;4H\x1b[0;41m\x1b[K");
    EXPECT_EQ(c.screen.row_text(5, 1, 5), "012  ");
    // Clearing to the end of the line starts with the cell under the cursor, so column 4 has the
    // new colour and column 3 the old one. The cursor doesn't move.
    EXPECT_EQ(c.screen.at(5, 4).attr, 0x47);
    EXPECT_EQ(c.screen.at(5, 80).attr, 0x47);
    EXPECT_EQ(c.screen.at(5, 3).attr, 0x07);
    EXPECT_EQ(c.screen.cursor_col(), 4);
    c.cons.write("\x1b[6;1Habcdef\x1b[6;3H\x1b[1K");
    // With parameter 1 the line is cleared from its start up to and including the cursor's cell,
    // column 3.
    EXPECT_EQ(c.screen.row_text(6, 1, 6), "   def");
    c.cons.write("\x1b[2K");
    EXPECT_EQ(c.screen.row_text(6, 1, 6), "      ");
}

// Real ANSI screens (LF line ends, SAUCE after Ctrl-Z) leave no piece of a sequence.
TEST(AnsiConsole, RealArtLeavesNoStrayEscapeOrBracket) {
    // The art is shared test data kept beside the checkout, not part of the repository.
    if (!std::ifstream(std::string(GW_TESTDATA_DIR) + "/art/DONE.ANS"))
        GTEST_SKIP() << "no test art at " << GW_TESTDATA_DIR;
    for (const char* name : {"DONE.ANS", "DOORMNU.ANS", "LETTER.ANS", "NEWUSER1.ANS"}) {
        std::string art = read_file(std::string(GW_TESTDATA_DIR) + "/art/" + name);
        ASSERT_FALSE(art.empty()) << name;
        // The record after Ctrl-Z isn't part of the picture. Without a Ctrl-Z, find gives npos and
        // the whole file is kept.
        art = art.substr(0, art.find('\x1a'));
        // Brackets that belong to the drawing are legitimate, so they are counted beforehand and
        // the screen may show just that many.
        size_t plain_brackets = 0;  // '[' that open no sequence
        for (size_t i = 0; i < art.size(); ++i)
            if (art[i] == '[' && (i == 0 || art[i - 1] != '\x1b')) ++plain_brackets;
        // Each picture runs with its line ends as stored and with a CR put before each LF, because
        // LF alone keeps the column and so moves the text to other places.
        for (const bool crlf : {false, true}) {
            std::string input;
            for (char ch : art) {
                if (crlf && ch == '\n') input += '\r';
                input += ch;
            }
            Console c;
            c.screen.set_window(1, 23);
            c.cons.write(input);
            const std::string text = c.screen.dump_text();
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << name << "\n" << c.screen.dump_utf8();
            if (art.size() < 1500) {  // small enough that nothing scrolled away
                EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '[')), plain_brackets)
                    << name << "\n" << c.screen.dump_utf8();
            }
        }
    }
    // A few cells of DONE.ANS as a sysop would show it (CR LF line ends).
    std::string art = read_file(std::string(GW_TESTDATA_DIR) + "/art/DONE.ANS");
    art = art.substr(0, art.find('\x1a'));
    std::string input;
    // The LF-only file would come out as a staircase, so CR is added to make the positions below
    // hold.
    for (char ch : art) input += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    Console c;
    c.cons.write(input);
    // In code page 437, 0xDC is the lower half block and 0xDB the full block.
    EXPECT_EQ(c.screen.row_text(4, 19, 24), " \xDC\xDB\xDC\xDC\xDC");
    EXPECT_EQ(c.screen.at(4, 19).attr, 0x00);
    EXPECT_EQ(c.screen.at(4, 20).attr, 0x07);
    // Bright white on light grey. A half block shows both colours in one cell, so a wrong
    // background would be visible here.
    EXPECT_EQ(c.screen.at(4, 22).attr, 0x7F);
    EXPECT_EQ(c.screen.at(4, 24).attr, 0x0F);
    EXPECT_NE(c.screen.dump_text().find("application complete"), std::string::npos) << c.screen.dump_utf8();
}

}  // namespace
}  // namespace gw
