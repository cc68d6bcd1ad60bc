// PC and DOS services: waits on the clock, the keyboard, the DOS version, the banner
// and its font, the local backspace, attributes and the screen save; what the door
// presents before it waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>

#include "support/harness.h"
#include "system/services.h"

namespace gw::test {
namespace {

// The flush hook samples changes_kept() from inside present(). A count above zero there, and zero
// afterwards, proves the order: the line is flushed while screen changes are still held back, and
// they are released before present() returns. Both passes must hold, with a view attached and with
// a null one.
TEST(Present, TheCallersBytesGoOutBeforeTheLocalScreenCatchesUp) {
    for (const bool view : {true, false}) {
        TestMachine tm;
        tm.machine.view = view ? &tm.view : nullptr;
        tm.console.write("\x1b[2;1H\x1b[1;33mcaller first");
        size_t kept_at_flush = 0;
        tm.line.on_flush = [&] { kept_at_flush = tm.screen.changes_kept(); };
        tm.machine.present();
        EXPECT_GT(kept_at_flush, 0u) << "view " << view;
        EXPECT_EQ(tm.screen.changes_kept(), 0u) << "view " << view;
        EXPECT_EQ(tm.screen.row_text(2, 1, 12), "caller first");
        EXPECT_EQ(tm.screen.at(2, 1).attr, 0x0E);
    }
}

TEST(WaitSeconds, EighteenTicksASecondAndZeroAtOnce) {
    // Zero and negative counts must not reach the tick loop's wait: the clock may not move at all,
    // hence the exact comparison with 0.0.
    for (int16_t n : {0, -4}) {
        TestMachine tm;
        wait_seconds(tm.machine, n);
        EXPECT_EQ(tm.elapsed_seconds(), 0.0) << n;
    }
    for (int16_t n : {1, 2, 5}) {
        TestMachine tm;
        wait_seconds(tm.machine, n);
        // At a tick boundary the wait is 18 x n whole ticks.
        EXPECT_NEAR(tm.elapsed_seconds(), 18 * n / 18.2, 0.002) << n;
    }
    // Inside a tick only the first one is short: between 18n - 1 and 18n ticks.
    TestMachine tm;
    // A tick lasts about 54.9 ms, so 30 ms in, about 25 ms of the current one is left. One second
    // then takes that rest plus 17 whole ticks, about 0.959 s, between the bounds 0.934 and 0.989
    // checked below.
    tm.clock.advance_ms(30);
    const double before = tm.elapsed_seconds();
    wait_seconds(tm.machine, 1);
    const double took = tm.elapsed_seconds() - before;
    EXPECT_GE(took, 17 / 18.2 - 0.001);
    EXPECT_LE(took, 18 / 18.2 + 0.001);
}

TEST(WaitSeconds, OrKeyEndsAtTheKeyAndLeavesItWaiting) {
    TestMachine tm;
    tm.sysop_presses("q", 1.25);
    wait_seconds_or_key(tm.machine, 3);
    EXPECT_GE(tm.elapsed_seconds(), 1.25);
    // The 0.1 s of slack is a little under two ticks, so the wait has to notice the key almost as
    // soon as it arrives rather than at the next whole second.
    EXPECT_LT(tm.elapsed_seconds(), 1.35);
    // The wait only looks at the key. Whoever asked for the pause still has to be able to read it,
    // so it is checked as waiting first and then read back whole.
    EXPECT_TRUE(tm.keyboard.key_waiting());
    EXPECT_EQ(tm.keyboard.read_key(), "q");

    // A key already waiting ends it at once.
    TestMachine waiting;
    waiting.keyboard.push("x");
    wait_seconds_or_key(waiting.machine, 2);
    EXPECT_EQ(waiting.elapsed_seconds(), 0.0);

    // No key, and no keyboard at all: the whole wait.
    TestMachine none;
    wait_seconds_or_key(none.machine, 2);
    EXPECT_NEAR(none.elapsed_seconds(), 36 / 18.2, 0.002);
    TestMachine no_keyboard;
    // A null keyboard is a legal state of the machine: the wait must not dereference it and falls
    // back to the full 36 ticks, about 1.978 s.
    no_keyboard.machine.keyboard = nullptr;
    wait_seconds_or_key(no_keyboard.machine, 2);
    EXPECT_NEAR(no_keyboard.elapsed_seconds(), 36 / 18.2, 0.002);
}

TEST(Keyboard, FlushTakesEveryKeyExtendedOnesWhole) {
    TestMachine tm;
    for (std::string k : {std::string("a"), pc_key(0x48), std::string("\r"), pc_key(0x3D)}) tm.keyboard.push(k);
    flush_keyboard(tm.machine);
    EXPECT_FALSE(tm.keyboard.key_waiting());
    EXPECT_EQ(tm.keyboard.pending(), 0u);
    tm.machine.keyboard = nullptr;
    flush_keyboard(tm.machine);  // no keyboard: nothing to do
}

TEST(DosVersion, OneIsReportedForZero) {
    TestMachine tm;
    struct Case {
        int major, minor, want_major, want_minor;
    };
    // A major version of 0 turns the whole answer into 1.0, and the minor number is dropped with
    // it: 0.5 gives 1.0, not 1.5. Other versions pass through unchanged.
    for (const Case c : {Case{0, 0, 1, 0}, Case{0, 5, 1, 0}, Case{2, 11, 2, 11}, Case{6, 22, 6, 22}}) {
        tm.machine.dos_major = c.major;
        tm.machine.dos_minor = c.minor;
        // The outputs start at -1, which no case expects, so a value the call fails to set shows
        // up.
        int major = -1, minor = -1;
        get_dos_version(tm.machine, major, minor);
        EXPECT_EQ(major, c.want_major);
        EXPECT_EQ(minor, c.want_minor);
    }
}

// Neither the character nor the attribute is used by any banner drawn below, so a stray write to
// either half of a cell can be seen.
constexpr Cell kUntouched{'.', 0x01};

void fill(PcScreen& s, Cell c) {
    for (int r = 1; r <= 25; ++r)
        for (int col = 1; col <= 80; ++col) s.at(r, col) = c;
}

TEST(Banner, ErrorCoversItsBoxAndLeavesTheGaps) {
    PcScreen s;
    fill(s, kUntouched);
    draw_banner(s, "ERROR!", "#", 8, 20, 207);
    int written = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const Cell& cell = s.at(r, c);
            // Six letters of 8 x 8 pixels, one cell per pixel: 48 columns from 20 to 67 and 8 rows
            // from 8 to 15.
            const bool inside = r >= 8 && r <= 15 && c >= 20 && c <= 67;
            bool pixel = false;
            if (inside) {
                const auto ch = static_cast<unsigned char>("ERROR!"[(c - 20) / 8]);
                // Bit 7 of a font byte is the leftmost pixel. For column 37 the offset is 17: 17 /
                // 8 picks letter 2, an R, and 17 % 8 = 1 picks bit 6. The shift binds tighter than
                // the &, so no more brackets are needed.
                pixel = kFont8x8[ch][r - 8] >> (7 - (c - 20) % 8) & 1;
            }
            if (pixel) {
                EXPECT_EQ(cell.ch, '#') << r << "," << c;
                EXPECT_EQ(cell.attr, 207) << r << "," << c;
                ++written;
            } else {
                // Clear pixels are skipped, not painted as blanks: what was under the banner keeps
                // both its character and its colour.
                EXPECT_EQ(cell.ch, kUntouched.ch) << r << "," << c;
                EXPECT_EQ(cell.attr, kUntouched.attr) << r << "," << c;
            }
        }
    // Without this an all-zero font would pass the loop above, since it would expect no pixel
    // anywhere.
    EXPECT_GT(written, 100);
    // The strokes start in column 20; the narrow "!" leaves its last columns clear.
    int first = 81, last = 0;
    for (int r = 8; r <= 15; ++r)
        for (int c = 1; c <= 80; ++c)
            if (s.at(r, c).ch == '#') {
                first = std::min(first, c);
                last = std::max(last, c);
            }
    EXPECT_EQ(first, 20);
    // The "!" owns columns 60 to 67, but its widest row sets only 61 to 64.
    EXPECT_EQ(last, 64);
    // The cursor ends at the last cell written.
    EXPECT_EQ(s.at(s.cursor_row(), s.cursor_col()).ch, '#');
    EXPECT_LE(s.cursor_row(), 15);
}

// The banner as the sysop reads it: block letters, not noise.
TEST(Banner, ErrorReadsAsBlockLetters) {
    PcScreen s;
    fill(s, Cell{' ', 0x07});
    draw_banner(s, "ERROR!", "#", 8, 20, 207);
    const char* expected[] = {
        "####### ######  ######    ###   ######    ##",
        " ##   #  ##  ##  ##  ##  ## ##   ##  ##  ####",
        " ## #    ##  ##  ##  ## ##   ##  ##  ##  ####",
        " ####    #####   #####  ##   ##  #####    ##",
        " ## #    ## ##   ## ##  ##   ##  ## ##    ##",
        " ##   #  ##  ##  ##  ##  ## ##   ##  ##",
        "####### ###  ## ###  ##   ###   ###  ##   ##",
    };
    for (int i = 0; i < 7; ++i) {
        std::string row = s.row_text(8 + i, 20, 67);
        // The expected rows carry no trailing blanks. On an all-blank row find_last_not_of gives
        // npos, and npos + 1 wraps to 0, so the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, expected[i]) << "row " << 8 + i;
    }
    EXPECT_EQ(s.row_text(15, 20, 67), std::string(48, ' '));
}

TEST(Banner, FillDefaultsToTheFullBlockAndEmptyTextDrawsNothing) {
    PcScreen s;
    fill(s, kUntouched);
    draw_banner(s, "", "#", 1, 1, 0x4F);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.row_text(r), std::string(80, '.'));
    draw_banner(s, "I", "", 2, 3, 0x4F);
    std::set<uint8_t> used;
    for (int r = 2; r <= 9; ++r)
        for (int c = 3; c <= 10; ++c)
            if (s.at(r, c).ch != '.') used.insert(s.at(r, c).ch);
    EXPECT_EQ(used, std::set<uint8_t>{219});
    // Only the first character of the fill text counts; off-screen pixels are dropped.
    draw_banner(s, "HH", "*+", 22, 75, 0x07);
    // The first H covers columns 75 to 82, so its last two pixel columns fall off the screen; the
    // second would start at column 83 and vanishes completely.
    EXPECT_EQ(s.row_text(22, 75, 80), "**..**");
    EXPECT_EQ(s.row_text(25, 75, 80), "******");  // the fourth pixel row; rows 5..8 are off the screen
    for (int r = 22; r <= 25; ++r) EXPECT_EQ(s.row_text(r, 1, 8), "........") << r;  // no wrap
}

TEST(Font, PrintableGlyphsAreDistinctAndTheBlankIsEmpty) {
    std::set<std::string> seen;
    for (int c = 33; c <= 126; ++c) {
        // The length of 8 is given explicitly because a glyph may hold zero bytes, which would
        // otherwise end the string early.
        std::string g(reinterpret_cast<const char*>(kFont8x8[c]), 8);
        int pixels = 0;
        for (uint8_t b : kFont8x8[c]) pixels += std::popcount(b);
        EXPECT_GE(pixels, 2) << static_cast<char>(c);
        EXPECT_TRUE(seen.insert(g).second) << "glyph of " << static_cast<char>(c) << " repeats another";
    }
    for (uint8_t b : kFont8x8[' ']) EXPECT_EQ(b, 0);
    for (uint8_t b : kFont8x8[0]) EXPECT_EQ(b, 0);
    // The arrows 24..27 point the right way: up has its widest row low, down high.
    EXPECT_EQ(kFont8x8[24][0], 0x18);
    EXPECT_EQ(kFont8x8[25][5], 0x3C);
}

TEST(LocalBackspace, Corners) {
    struct Case {
        int row, col, want_row, want_col;
    };
    // Column 1 steps back to column 80 of the row above, except at the top left, where the cursor
    // stays and its own cell is blanked.
    for (const Case c : {Case{1, 1, 1, 1}, Case{5, 1, 4, 80}, Case{7, 10, 7, 9}, Case{23, 80, 23, 79}}) {
        PcScreen s;
        fill(s, Cell{'x', 0x1E});
        s.place_cursor(c.row, c.col);
        int16_t row = 0, col = 0;
        local_backspace(s, row, col);
        EXPECT_EQ(row, c.want_row) << c.row << "," << c.col;
        EXPECT_EQ(col, c.want_col) << c.row << "," << c.col;
        EXPECT_EQ(s.at(c.want_row, c.want_col).ch, ' ');
        EXPECT_EQ(s.at(c.want_row, c.want_col).attr, 0x1E);  // teletype keeps the cell's colour
        int blanks = 0;
        for (int r = 1; r <= 25; ++r)
            for (int cc = 1; cc <= 80; ++cc) blanks += s.at(r, cc).ch == ' ';
        // Exactly one blank means the cell the cursor left is not erased, only the one it lands
        // on.
        EXPECT_EQ(blanks, 1);
        EXPECT_EQ(s.row_text(1).size(), 80u);
    }
}

TEST(Attributes, MakeAndSplit) {
    struct Case {
        int16_t fg, bg;
        uint8_t attr;
    };
    // Foregrounds 16 to 31 set the blink bit, 0x80, on top of the low four bits: 31 on 4 is 0x0F +
    // 0x40 + 0x80 = 207. A background of 8 or more sets the same bit: 14 on 12 is 0xCE.
    const Case made[] = {
        {31, 4, 207}, {15, 0, 0x0F}, {7, 1, 0x17}, {16, 7, 0xF0}, {14, 12, 0xCE}, {0, 8, 0x80}, {9, 15, 0xF9},
    };
    for (const Case& c : made) {
        uint8_t a = 0;
        make_attribute(c.fg, c.bg, a);
        EXPECT_EQ(a, c.attr) << c.fg << " on " << c.bg;
    }
    // Splitting gives bit 7 back as 16 added to the foreground, with the background kept to 0..7.
    // Pairs made with a background above 7 therefore do not come back as they went in, which is
    // why this table is separate.
    const Case split[] = {{31, 4, 207}, {14, 1, 0x1E}, {16, 7, 0xF0}, {7, 0, 0x07}, {15, 7, 0x7F}};
    for (const Case& c : split) {
        int16_t fg = -1, bg = -1;
        split_attribute(fg, bg, c.attr);
        EXPECT_EQ(fg, c.fg) << int(c.attr);
        EXPECT_EQ(bg, c.bg) << int(c.attr);
    }
}

TEST(SaveScreen, CellsRowByRow) {
    PcScreen s;
    s.put_cell(1, 1, 'A', 0x1F);
    s.put_cell(1, 80, 'B', 0x70);
    s.put_cell(2, 1, 'C', 0x07);
    s.put_cell(25, 80, 'Z', 0xCF);
    PcScreen::Cells cells{};
    save_screen(s, cells);
    // Each cell is one word, character in the low byte and attribute in the high byte, at index
    // (row - 1) * 80 + column - 1. Row 25, column 80 is thus 24 * 80 + 79 = 1999.
    EXPECT_EQ(cells[0], 'A' | 0x1F << 8);
    EXPECT_EQ(cells[79], 'B' | 0x70 << 8);
    EXPECT_EQ(cells[80], 'C' | 0x07 << 8);
    EXPECT_EQ(cells[1999], 'Z' | 0xCF << 8);
    // Index 500 is row 7, column 21, which nothing wrote: a fresh screen holds blanks in attribute
    // 0x07.
    EXPECT_EQ(cells[500], ' ' | 0x07 << 8);
}

}  // namespace
}  // namespace gw::test
