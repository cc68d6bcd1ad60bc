// The PC text screen's direct operations, code page 437 and the clocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace gw {
namespace {

using namespace gw::literals;

// Round trip of the glyph table: each byte's glyph goes back through cp437() and must give the
// same byte, which also shows that no two of the bytes checked share a glyph.
TEST(Cp437, GlyphTableCoversControlBytesAndRoundTrips) {
    EXPECT_EQ(kCp437Glyphs[0], " ");
    EXPECT_EQ(kCp437Glyphs[1], "☺");
    EXPECT_EQ(kCp437Glyphs[3], "♥");
    EXPECT_EQ(kCp437Glyphs[24], "↑");
    EXPECT_EQ(kCp437Glyphs[27], "←");
    EXPECT_EQ(kCp437Glyphs[127], "⌂");
    EXPECT_EQ(kCp437Glyphs[0xDB], "█");
    EXPECT_EQ(kCp437Glyphs[0xFF], "\u00A0");
    // Every byte but 0 (a blank, like 32) comes back from its glyph.
    for (int b = 1; b < 256; ++b) {
        const std::string back = cp437(std::string(kCp437Glyphs[b]));
        // 127 is kept in the check although it lies in the ASCII range, because its glyph is the
        // house sign and not the DEL control; 1 to 31 are checked for the same reason.
        if (b >= 32 && b != 127 && b < 128) continue;  // ASCII is itself
        ASSERT_EQ(back, std::string(1, static_cast<char>(b))) << b;
    }
}

TEST(Cp437, ConvertsTextBothWays) {
    EXPECT_EQ(cp437("╔═╗ Hi ░▒▓█ ½"), "\xC9\xCD\xBB Hi \xB0\xB1\xB2\xDB \xAB");
    EXPECT_EQ(cp437("\x1b[0m\r\n"), "\x1b[0m\r\n");  // controls pass through
    EXPECT_EQ(cp437("€"), "?");                       // no cp437 form
    EXPECT_EQ(cp437("\xC3"), "?");                    // cut-off UTF-8
    // In this direction low bytes become their pictures, 0x01 a face and 0x18 an arrow, whereas
    // cp437() lets control characters through, so the two calls are not exact inverses.
    EXPECT_EQ(cp437_to_utf8("\x01\x18\xDB"), "☺↑█");
}

TEST(Cp437, LiteralConvertsAtCompileTime) {
    constexpr auto box = "┌─┐│└┘"_cp437;
    // Each box character takes three bytes in UTF-8, so 18 source bytes shrink to 6; the size
    // counts converted bytes, with no terminator.
    static_assert(box.size() == 6);
    static_assert(box.view() == "\xDA\xC4\xBF\xB3\xC0\xD9");
    std::string s = "▀▄"_cp437;
    EXPECT_EQ(s, "\xDF\xDC");
}

TEST(DateTime, Texts) {
    // The fields run year, month, day, hour, minute, second, millisecond, while date_text() puts
    // the month first.
    DateTime t{2026, 3, 4, 7, 8, 9, 0};
    EXPECT_EQ(t.clock_text(), "07:08:09");
    EXPECT_EQ(t.date_text(), "03-04-2026");
    const std::pair<DateTime, const char*> clocks[] = {
        {{2026, 1, 1, 0, 0, 0, 0}, "00:00:00"},
        {{2026, 1, 1, 23, 59, 59, 0}, "23:59:59"},
        {{2026, 1, 1, 124, 60, 99, 0}, "24:60:99"},  // two places each, as the fields hold them
        {{2026, 1, 1, -1, 5, 0, 0}, "-1:05:00"},
    };
    // Out-of-range fields are neither normalised nor widened: hour 124 keeps its last two digits,
    // 24, and minute 60 stays 60 without carrying into the hour.
    for (const auto& [when, text] : clocks) EXPECT_EQ(when.clock_text(), text) << text;
}

TEST(ManualClock, AdvancesOnlyWhenAskedAndRollsOverMidnight) {
    ManualClock clock{DateTime{2026, 12, 31, 23, 58, 30, 0}};
    EXPECT_EQ(clock.now().clock_text(), "23:58:30");
    EXPECT_EQ(clock.monotonic_ms(), 0);
    // Sleeping on this clock moves it forward instead of waiting: 23:58:30 plus 90 seconds is
    // exactly midnight, so the day, month and year all roll over.
    clock.sleep_ms(90'000);
    DateTime t = clock.now();
    EXPECT_EQ(t.clock_text(), "00:00:00");
    EXPECT_EQ(t.date_text(), "01-01-2027");
    clock.advance_ms(1500);
    EXPECT_EQ(clock.now().clock_text(), "00:00:01");
    EXPECT_EQ(clock.now().millisecond, 500);
    EXPECT_EQ(clock.monotonic_ms(), 91'500);

    ManualClock leap{DateTime{2024, 2, 28, 23, 59, 59, 0}};
    leap.advance_ms(1000);
    EXPECT_EQ(leap.now().date_text(), "02-29-2024");
    // A day of 86,400,000 ms from February 29 must land on March 1, which checks the far side of
    // the leap day too.
    leap.advance_ms(86'400'000);
    EXPECT_EQ(leap.now().date_text(), "03-01-2024");

    leap.set(DateTime{2025, 6, 1, 12, 0, 0, 0});
    EXPECT_EQ(leap.now().clock_text(), "12:00:00");
    EXPECT_EQ(leap.monotonic_ms(), 86'401'000);  // the monotonic scale is untouched
}

TEST(ManualClock, WallStepsLeaveTheMonotonicScale) {
    ManualClock clock{DateTime{2026, 1, 1, 0, 0, 5, 0}};
    clock.advance_ms(1000);
    // step_wall() counts in seconds, unlike advance_ms(): 00:00:06 less 10 is 23:59:56 on the day
    // before.
    clock.step_wall(-10);
    EXPECT_EQ(clock.now().clock_text(), "23:59:56");
    EXPECT_EQ(clock.now().date_text(), "12-31-2025");
    clock.step_wall(3600);
    EXPECT_EQ(clock.now().clock_text(), "00:59:56");
    // From 00:59:56.000 to 01:00:00.250 is 4,250 ms; with the first 1,000 ms that makes the 5,250
    // checked below, the two wall steps adding nothing.
    clock.advance_to(DateTime{2026, 1, 1, 1, 0, 0, 250});
    EXPECT_EQ(clock.now().millisecond, 250);
    clock.advance_to(DateTime{2026, 1, 1, 0, 0, 0, 0});  // the past: nothing happens
    EXPECT_EQ(clock.monotonic_ms(), 5250);
}

// The run's clock: the wall clock's reading at its start, carried forward on the
// monotonic scale, whatever is done to the wall clock meanwhile.
TEST(RunClock, RunsOnEvenlyThroughWallClockSteps) {
    ManualClock clock{DateTime{2026, 12, 31, 23, 59, 58, 600}};
    // The clock reads 00:00:03.600 when the run clock is made, so the next whole second is 400 ms
    // away; the 399 and 1 below stand on either side of it.
    clock.advance_ms(5000);
    const RunClock run{clock};
    const int64_t start = run.seconds();
    EXPECT_EQ(run.now().clock_text(), "00:00:03");
    clock.advance_ms(399);
    EXPECT_EQ(run.seconds(), start);  // its seconds tick when the wall clock's did
    clock.advance_ms(1);
    EXPECT_EQ(run.seconds(), start + 1);
    clock.step_wall(-3600);
    clock.advance_ms(2000);
    // One tick from before and two from these 2,000 ms; the hour taken off the wall clock does not
    // show.
    EXPECT_EQ(run.seconds(), start + 3);
    EXPECT_EQ(run.now().clock_text(), "00:00:06");
    EXPECT_EQ(run.now().date_text(), "01-01-2027");
    EXPECT_EQ(clock.now().clock_text(), "23:00:06");
    clock.set(DateTime{2030, 6, 1, 12, 0, 0, 0});
    EXPECT_EQ(run.now().clock_text(), "00:00:06");
}

TEST(RealClock, ReadsLocalTimeAndSleeps) {
    RealClock clock;
    DateTime t = clock.now();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour < 24 && t.minute < 60 && t.second < 60 && t.millisecond < 1000);
    const int64_t before = clock.monotonic_ms();
    clock.sleep_ms(20);
    // Only a lower bound is checked, since a busy machine may wake the sleeper late.
    EXPECT_GE(clock.monotonic_ms() - before, 20);
}

TEST(PcScreen, WriteTextWrapsAtColumn80AtOnce) {
    PcScreen s;
    s.set_colour(14, 1);
    // The background goes in the high four bits and the foreground in the low four: 1 * 16 + 14 =
    // 0x1E.
    EXPECT_EQ(s.attribute(), 0x1E);
    s.place_cursor(3, 79);
    s.write_text("ab");
    EXPECT_EQ(s.at(3, 79).ch, 'a');
    EXPECT_EQ(s.at(3, 80).ch, 'b');
    EXPECT_EQ(s.at(3, 80).attr, 0x1E);
    EXPECT_EQ(s.cursor_row(), 4);  // moved on as soon as column 80 was written
    EXPECT_EQ(s.cursor_col(), 1);
    // Adding 16 to the foreground asks for blinking, which becomes the attribute's top bit: 0x80 +
    // 4 * 16 + 15 = 0xCF.
    s.set_colour(16 + 15, 4);  // blinking bright white on red
    EXPECT_EQ(s.attribute(), 0xCF);
}

TEST(PcScreen, ScrollingStaysInsideTheWindow) {
    PcScreen s;
    s.clear_all(0x07);
    s.put_cell(24, 1, 'S', 0x70);
    s.put_cell(25, 80, 'T', 0x70);
    s.set_window(1, 23);
    s.set_colour(7, 0);
    for (int i = 0; i < 30; ++i) {
        s.write_text(std::string(1, static_cast<char>('A' + i % 26)));
        s.end_line();
    }
    EXPECT_EQ(s.cursor_row(), 23);
    EXPECT_EQ(s.at(1, 1).ch, 'I');  // 30 lines and the blank row after them: A..H scrolled away
    // The last line written has i = 29, and 29 % 26 = 3 gives D; its end_line() left the cursor on
    // the blank row 23.
    EXPECT_EQ(s.at(22, 1).ch, 'D');
    EXPECT_EQ(s.at(23, 1).ch, ' ');
    EXPECT_EQ(s.at(24, 1).ch, 'S');
    EXPECT_EQ(s.at(25, 80).ch, 'T');
    EXPECT_EQ(s.at(24, 1).attr, 0x70);

    // Filling the window's last row to column 80 scrolls at once, in the current colour.
    s.set_colour(2, 1);
    s.place_cursor(23, 1);
    s.write_text(std::string(80, 'x'));
    EXPECT_EQ(s.at(22, 80).ch, 'x');
    EXPECT_EQ(s.at(23, 1).ch, ' ');
    // The row scrolled in takes the current colour, 1 * 16 + 2 = 0x12, not the 0x07 the screen was
    // cleared with.
    EXPECT_EQ(s.at(23, 1).attr, 0x12);
    EXPECT_EQ(s.at(24, 1).ch, 'S');
}

TEST(PcScreen, BelowTheWindowNothingScrolls) {
    PcScreen s;
    s.set_window(1, 23);
    s.put_cell(1, 1, 'K', 7);
    s.place_cursor(25, 80);
    s.write_text("z");
    EXPECT_EQ(s.at(25, 80).ch, 'z');
    // Past the last column the cursor returns to column 1 but has no row below to go to; K still
    // in place shows that the window was not scrolled instead.
    EXPECT_EQ(s.cursor_row(), 25);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.at(1, 1).ch, 'K');
}

TEST(PcScreen, ClearWindowKeepsStatusRowsAndSaveGivesCells) {
    PcScreen s;
    s.put_cell(24, 5, 'q', 0x4E);
    s.set_window(1, 23);
    s.set_colour(15, 1);
    s.place_cursor(10, 10, false);
    s.clear_window();
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.at(23, 80).attr, 0x1F);
    EXPECT_FALSE(s.cursor_shown());
    PcScreen::Cells cells = s.save();
    // Saved cells count from 0, row by row, so row 24, column 5 is 23 * 80 + 4; the attribute is
    // the high byte and the character the low one.
    EXPECT_EQ(cells[23 * 80 + 4], 0x4E00 | 'q');
    EXPECT_EQ(cells[0], 0x1F00 | ' ');
}

TEST(PcScreen, DumpsAndVersion) {
    PcScreen s;
    s.clear_all(0x07);
    const uint64_t v = s.version();
    s.put_cell(1, 1, 0xDB, 0x1F);
    s.put_cell(1, 3, 'x', 0x07);
    EXPECT_GT(s.version(), v);
    const std::string text = s.dump_text();
    // Blanks at the end of a row are dropped, but the one between the two characters stays.
    EXPECT_EQ(text.substr(0, 4), "\xDB x\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    // Untrimmed, 25 rows of 80 plus the 24 newlines between them make 2,024 bytes; no newline
    // follows the last row.
    EXPECT_EQ(s.dump_text(false).size(), 25u * 81 - 1);
    EXPECT_EQ(s.dump_attrs().substr(0, 6), "1F0707");
    // The block takes three bytes in UTF-8, so the same four characters are six bytes here.
    EXPECT_EQ(s.dump_utf8().substr(0, 6), "█ x\n");
    EXPECT_EQ(s.row_text(1, 1, 4), "\xDB x ");
}

// A stream that records what it is handed and writes it as light grey glyphs.
struct GlyphStream final : ScreenStream {
    explicit GlyphStream(PcScreen& s) : screen(s) {}
    void apply(std::string_view bytes) override {
        // The bytes are copied, as a view does not keep them alive after the call; one entry per
        // call lets the tests see which writes were joined.
        applied.emplace_back(bytes);
        screen.write_glyphs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0x07);
    }
    PcScreen& screen;
    std::vector<std::string> applied;
};

TEST(PcScreen, ChangesWaitForALookAndAreMadeInTheirOrder) {
    PcScreen s;
    GlyphStream stream(s);
    s.set_colour(14, 1);
    s.place_cursor(2, 1);
    s.write_stream(stream, "ab");
    s.write_stream(stream, "cd");  // joins the bytes before it
    s.put_cell(2, 2, 'X', 0x4F);
    s.set_colour(2, 0);
    s.write_text("e");  // in the colour it was given, not the one set later
    s.set_colour(3, 0);
    s.put_cells(2, 79, "yz!", 0x70);  // cut at column 80
    s.write_stream(stream, "f");
    EXPECT_TRUE(stream.applied.empty()) << "nothing is made before a look";
    // Six fits the cursor move, the joined abcd, X, e, the cut yz and f, with the colour changes
    // not counted. Asking for the count or the attribute must not itself make the changes.
    EXPECT_EQ(s.changes_kept(), 6u);
    EXPECT_EQ(s.attribute(), 0x03) << "the current colour is taken at once";

    // Reading the row is the look that makes everything. X replaces the b written before it, and
    // since placing cells does not move the cursor, e and f follow d in columns 5 and 6.
    EXPECT_EQ(s.row_text(2, 1, 6), "aXcdef");
    EXPECT_EQ(stream.applied, (std::vector<std::string>{"abcd", "f"}));
    EXPECT_EQ(s.changes_kept(), 0u);
    EXPECT_EQ(s.at(2, 2).attr, 0x4F);
    EXPECT_EQ(s.at(2, 5).attr, 0x02);
    EXPECT_EQ(s.at(2, 6).attr, 0x07);
    EXPECT_EQ(s.row_text(2, 79, 80), "yz");
    EXPECT_EQ(s.cursor_col(), 7);
}

TEST(PcScreen, EveryLookFindsWhatMakingEachChangeAtOnceLeaves) {
    // The same changes on a screen looked at after each one and on one looked at once.
    const auto draw = [](PcScreen& s, AnsiConsole& c, const std::function<void()>& look) {
        s.set_window(1, 23);
        c.write("\x1b[2J\x1b[1;33;44mTop");
        look();
        s.place_cursor(23, 70);
        s.set_colour(15, 4);
        // From column 70, eleven characters reach column 80 and scroll the window, so B lands at
        // the start of the new row 23.
        s.write_text("0123456789AB");  // wraps and scrolls the window
        look();
        c.write("\x1b[5;5H\x1b[0;31m\x07Here\x1b[s\r\n\x1b[2K");
        s.put_cell(24, 1, 'S', 0x70);
        s.bell();
        look();
        // Returns to the position saved in an earlier write, so the console's saved cursor has to
        // survive the changes made in between.
        c.write("\x1b[u!");
        s.end_line();
        s.clear_window();
        c.write("\x1b[0;32mafter");
    };
    PcScreen each, once;
    AnsiConsole each_console(each), once_console(once);
    draw(each, each_console, [&] { (void)each.version(); });
    draw(once, once_console, [] {});
    // This must come before the dumps, which are looks and would leave nothing kept.
    EXPECT_GT(once.changes_kept(), 0u);
    EXPECT_EQ(once.dump_text(), each.dump_text());
    EXPECT_EQ(once.dump_attrs(), each.dump_attrs());
    EXPECT_EQ(once.cursor_row(), each.cursor_row());
    EXPECT_EQ(once.cursor_col(), each.cursor_col());
    // One bell comes from the control byte inside the console's text and one from the direct call.
    EXPECT_EQ(once.bells(), 2);
    EXPECT_EQ(once_console.attribute(), each_console.attribute());
}

TEST(PcScreen, CopiesAndAGoneStreamKeepNothingBehind) {
    PcScreen s;
    {
        GlyphStream stream(s);
        s.write_stream(stream, "kept");
        const PcScreen copy = s;  // made first: the stream belongs to the original
        EXPECT_EQ(copy.row_text(1, 1, 4), "kept");
        EXPECT_EQ(s.changes_kept(), 0u);
        s.write_stream(stream, "more");
        // GlyphStream has no destructor that settles the screen, so its kept bytes must be made
        // while it is still alive to receive them.
        s.settle();
    }
    {
        AnsiConsole console(s);
        console.write("\x1b[3;1Hgone");
    }  // the console's bytes go on before it does
    EXPECT_EQ(s.changes_kept(), 0u);
    EXPECT_EQ(s.row_text(3, 1, 4), "gone");
}

TEST(PcScreen, MoreKeptThanTheLimitIsMadeAtOnce) {
    PcScreen s;
    GlyphStream stream(s);
    s.write_stream(stream, std::string(200 * 1024, 'a'));  // a large piece is not copied
    EXPECT_EQ(stream.applied.size(), 1u);
    // The loop ends at the write that makes the kept bytes, or after 400 KB if none does. One new
    // entry in all means the small writes were joined and handed over as a single piece.
    for (int i = 0; i < 100 && stream.applied.size() == 1; ++i) s.write_stream(stream, std::string(4096, 'b'));
    EXPECT_EQ(stream.applied.size(), 2u) << "kept changes stay bounded";
    EXPECT_EQ(s.changes_kept(), 0u);
}

}  // namespace
}  // namespace gw
