// The sysop's status bar: field positions and colours on rows 24 and 25, the time
// figures across midnight, and the help variant.
#include <gtest/gtest.h>

#include <string>

#include "output/display.h"
#include "output/status_bar.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// The month is fixed to December and the fifth time field to 33, so two calls differ only in day,
// hour and minute. That keeps every span between two such times at whole minutes.
DateTime at(int day, int hour, int minute) { return DateTime{1996, 12, day, hour, minute, 33, 0}; }

// An 80-column row with texts placed at their columns.
struct Row {
    std::string cells = std::string(80, ' ');
    // Columns count from 1, so put(71, " 67") overwrites cells[70] to cells[72]. As many
    // characters go out as come in, which keeps the row at 80; a text reaching past column 80
    // would make it longer. The reference returned lets calls be chained.
    Row& put(int col, std::string_view text) {
        cells.replace(static_cast<size_t>(col - 1), text.size(), text);
        return *this;
    }
};

// Each test gets a machine and door of its own. The tests change single fields of the figures set
// in SetUp and draw again, so what a test expects rests on those figures wherever it doesn't
// override them.
struct StatusBar : ::testing::Test {
    // The machine has to come before the door, which is built from it; members are constructed in
    // this order and destroyed in reverse.
    TestMachine tm{at(21, 11, 22)};
    Door d{tm.machine};

    void SetUp() override {
        d.local_display_on = true;
        d.remote_ansi = true;
        d.node_number = 3;
        d.baud_rate = "38400";
        d.error_corrected = true;
        d.user_name = "JOHN CALLER";
        d.program_name = "ANSI Glimmerboards";
        d.program_version = "  Version 2.1";
        d.drop_file_type = kDoorSys;
        d.sysop_next_flag = " ";
        d.logon_time = "10:15";
        // Minutes since midnight: 10:15 is 615 and the door start, 11:22, is 682. The machine's
        // clock also starts at 11:22, so until a test moves it the caller has been 0 minutes in
        // the door and 682 - 615 = 67 minutes on.
        d.logon_minute = 10 * 60 + 15;
        d.door_start_minute = 11 * 60 + 22;
        d.minutes_remaining = 45;
        d.last_call_date = "12-20-96";
        d.security_level = 100;
        d.times_on = 12;
        d.total_uploads = 3;
        d.total_downloads = 17;
        // The cursor position the bar has to put back. It is set apart from the screen's real
        // cursor, so a test can tell which of the two was restored.
        d.cursor_row = 7;
        d.cursor_column = 12;
        // Rows 24 and 25 lie outside the text window, so text scrolling in the window can't carry
        // the bar away.
        tm.screen.set_window(1, 23);
    }
    std::string row(int r) const { return tm.screen.row_text(r); }
    // Both column bounds are inclusive: cols(25, 1, 2) gives two characters.
    std::string cols(int r, int from, int to) const { return tm.screen.row_text(r, from, to); }
    uint8_t attr(int r, int c) const { return tm.screen.at(r, c).attr; }
    // Time passes until the clock reads t.
    void clock_to(const DateTime& t) { tm.clock.advance_to(t); }
};

// Pins the whole of both rows, blanks included, so a field that is a column off or leaves a stray
// character fails here.
TEST_F(StatusBar, FieldPositionsAndColours) {
    tm.screen.place_cursor(3, 3);
    tm.screen.write_text("rows above stay");
    draw_status_bar(d);
    // "ANSI Glimmerboards  Version 2.1" is 31 long: (79 - 31) / 2 = 24.
    EXPECT_EQ(row(24), Row{}.put(1, "3 (38400E) JOHN CALLER").put(24, "ANSI Glimmerboards  Version 2.1")
                           .put(71, " 67").put(75, "10:15").cells);
    // The 45 is minutes_remaining less the 0 minutes in the door, right-aligned in columns 71 to
    // 73. The G belongs to a door with remote_ansi set.
    EXPECT_EQ(row(25), Row{}.put(1, "G").put(3, "(12-20-96)  ").put(15, "Sec(0)=100")
                           .put(27, "Times On=12  Up:Dn=3:17").put(60, "HOME=Help").put(71, " 45")
                           .put(75, "11:22").cells);
    EXPECT_EQ(attr(24, 1), 0x4E);  // node number yellow on red, with its blank
    EXPECT_EQ(attr(24, 2), 0x4E);
    // Attribute bytes hold the background in the high half and the text colour in the low half, so
    // 0x70 is black on white. Blank cells are checked as well, since the bar colours the full
    // width.
    for (int c = 3; c <= 80; ++c) EXPECT_EQ(attr(24, c), 0x70) << c;
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(attr(25, c), 0x70) << c;
    EXPECT_EQ(cols(3, 3, 17), "rows above stay");
    // The window, the colour and the cursor are the door's again.
    EXPECT_EQ(tm.screen.window_top(), 1);
    EXPECT_EQ(tm.screen.window_bottom(), 23);
    EXPECT_EQ(tm.screen.attribute(), 0x0F);
    // The text written above left the screen's cursor on row 3, so 7 and 12 can only come from the
    // door's cursor_row and cursor_column.
    EXPECT_EQ(tm.screen.cursor_row(), 7);
    EXPECT_EQ(tm.screen.cursor_col(), 12);
    EXPECT_TRUE(tm.screen.cursor_shown());
    // Drawing also stores the figures in the door, and the asserts below read them from there.
    EXPECT_EQ(d.minutes_in_door, 0);
    EXPECT_EQ(d.minutes_used, 67);
    EXPECT_EQ(d.time_left, 45);
}

// A two-digit node fills both red columns and leaves no blank, so the bracket starts in column 3
// just as with one digit.
TEST_F(StatusBar, LocalRunAndTwoDigitNode) {
    d.local_mode = true;
    d.remote_ansi = false;
    d.baud_rate = "LOCAL";
    d.node_number = 12;
    d.user_name = "SysOp";
    draw_status_bar(d);
    // No E follows LOCAL although error_corrected is still true from SetUp.
    EXPECT_EQ(cols(24, 1, 16), "12(LOCAL) SysOp ");
    EXPECT_EQ(attr(24, 2), 0x4E);
    EXPECT_EQ(attr(24, 3), 0x70);
    // With remote_ansi off and local_mode on, the letter is A instead of G.
    EXPECT_EQ(cols(25, 1, 2), "A ");
}

// Each case is a run of its own: the door starts at `started`, then time passes until
// `now`, the wall clock stepped by `wall_step` seconds on the way.
TEST(StatusBarTime, FiguresAcrossMidnightAndWallClockSteps) {
    struct Case {
        const char* name;
        DateTime started;
        int16_t logon;
        DateTime now;
        int64_t wall_step;
        int16_t in_door, used;
    };
    // Minutes since midnight fall at midnight: from 23:50 to 00:10 is 10 - 1430 = -1420, and a day
    // of 1440 added gives 20. In the second case the logon lies before midnight and the door start
    // after it, so the two figures have to wrap separately: 5 minutes in the door, 10 - 1435 +
    // 1440 = 15 used.
    const Case cases[] = {
        {"door started 23:50, now 00:10", at(21, 23, 50), 23 * 60 + 50, at(22, 0, 10), 0, 20, 20},
        {"logon 23:55, door 00:05, now 00:10", at(22, 0, 5), 23 * 60 + 55, at(22, 0, 10), 0, 5, 15},
        {"same day", at(21, 11, 0), 10 * 60, at(21, 11, 30), 0, 30, 90},
        {"wall clock an hour back", at(21, 11, 0), 10 * 60, at(21, 11, 30), -3600, 30, 90},
        {"wall clock an hour on", at(21, 11, 0), 10 * 60, at(21, 11, 30), 3600, 30, 90},
        {"wall clock back over midnight", at(22, 0, 5), 23 * 60 + 55, at(22, 0, 10), -600, 5, 15},
    };
    for (const Case& c : cases) {
        // A new machine for each case, so neither elapsed time nor an earlier step of the clock
        // carries over.
        TestMachine tm{c.started};
        Door d{tm.machine};
        d.local_display_on = true;
        d.door_start_minute = static_cast<int16_t>(c.started.hour * 60 + c.started.minute);
        d.logon_minute = c.logon;
        d.minutes_remaining = 60;
        tm.clock.advance_to(c.now);
        // Only the advance counts as time spent. After it the step changes the reading alone: 30
        // minutes stay 30 whether the clock then says 10:30 or 12:30. Figures taken from the
        // stepped reading would be -30 or 90.
        tm.clock.step_wall(c.wall_step);
        draw_status_bar(d);
        EXPECT_EQ(d.minutes_in_door, c.in_door) << c.name;
        EXPECT_EQ(d.minutes_used, c.used) << c.name;
        EXPECT_EQ(d.time_left, 60 - c.in_door) << c.name;
        // One blank of padding is enough because the used figures in the table have two digits; a
        // single digit would need two.
        EXPECT_EQ(tm.screen.row_text(24, 71, 73), (c.used < 100 ? " " : "") + std::to_string(c.used))
            << c.name;
        // The clock the sysop reads is the wall clock, stepped.
        EXPECT_EQ(tm.screen.row_text(25, 75, 79), tm.clock.now().clock_text().substr(0, 5)) << c.name;
    }
}

// The clock stays at the door's start for the table, so the time left is remaining - adjust. A
// negative adjust adds time: 999 - (-5) = 1004.
TEST_F(StatusBar, TimeLeftNeverNegativeAndWideNumbers) {
    struct Case {
        int16_t remaining, adjust;
        int16_t left;
        // First column of the figure. It ends in column 73 in each case, so a fourth digit grows
        // to the left.
        int from;
        std::string shown;
    };
    const Case cases[] = {
        {10, 20, 0, 71, "  0"},     // overrun: 0, not negative
        {1, 0, 1, 71, "  1"},       // 1 stays, only below 1 is 0
        {0, 0, 0, 71, "  0"},
        {2, 0, 2, 71, "  2"},
        {999, 0, 999, 71, "999"},
        {999, -5, 1004, 70, "1004"},  // above 999: four places from column 70
    };
    for (const Case& c : cases) {
        d.minutes_remaining = c.remaining;
        d.time_adjust = c.adjust;
        draw_status_bar(d);
        EXPECT_EQ(d.time_left, c.left);
        EXPECT_EQ(cols(25, c.from, 73), c.shown) << c.remaining << " " << c.adjust;
        // Column 69 has to stay blank even beside the four-digit figure, which starts right after
        // it.
        EXPECT_EQ(cols(25, 69, 69), " ");
    }
    // The largest time a drop file can give, plus the sysop's extra minutes: the figure
    // stays at its top instead of wrapping round to a negative time (and a thrown-out caller).
    d.minutes_remaining = 32767;
    // 32767 + 10 = 32777 doesn't fit in 16 signed bits and would wrap to -32759, so the sum must
    // be limited before it is stored.
    d.time_adjust = -10;
    draw_status_bar(d);
    EXPECT_EQ(d.time_left, 32767);

    d.time_adjust = 0;
    // With the logon at minute 0 and the clock at 23:59, the time used is 23 * 60 + 59 = 1439, the
    // longest span within one day. It needs the fourth place, column 70, on row 24 too.
    d.logon_minute = 0;
    d.door_start_minute = 0;
    clock_to(at(21, 23, 59));
    draw_status_bar(d);
    EXPECT_EQ(cols(24, 70, 73), "1439");
}

TEST_F(StatusBar, TimesOnFormats) {
    struct Case {
        int16_t times_on;
        std::string shown;
    };
    // A number of one digit takes two places, the first for a blank or the minus sign, and has
    // three blanks after it; from 10 on there are two blanks. Thousands get a comma, and the Up:Dn
    // part moves right with the width.
    const Case cases[] = {
        {7, "Times On= 7   Up:Dn=3:17"}, {0, "Times On= 0   Up:Dn=3:17"},
        {-3, "Times On=-3   Up:Dn=3:17"}, {10, "Times On=10  Up:Dn=3:17"},
        {999, "Times On=999  Up:Dn=3:17"}, {1234, "Times On=1,234  Up:Dn=3:17"},
        {12345, "Times On=12,345  Up:Dn=3:17"}, {32767, "Times On=32,767  Up:Dn=3:17"},
    };
    for (const Case& c : cases) {
        d.times_on = c.times_on;
        draw_status_bar(d);
        // The last column is 27 + size - 1, so the check covers exactly the expected text, from 23
        // characters for 10 up to 27 for 32,767.
        EXPECT_EQ(cols(25, 27, 26 + static_cast<int>(c.shown.size())), c.shown);
    }
}

TEST_F(StatusBar, LongNameMovesTheDoorNameAfterIt) {
    d.user_name = "BARTHOLOMEW MAXIMILIAN FITZGERALD";  // 33 characters, ends in column 44
    draw_status_bar(d);
    // The node and speed take columns 1 to 11, so the name starts in column 12 and ends in 12 + 33
    // - 1 = 44.
    EXPECT_EQ(cols(24, 3, 44), "(38400E) BARTHOLOMEW MAXIMILIAN FITZGERALD");
    EXPECT_EQ(cols(24, 45, 46), "  ");
    // Column 45 follows the name, and two blanks put the door name at 47. Only its start is
    // compared: all 31 characters would reach column 77, past column 71 where the minutes begin.
    EXPECT_EQ(cols(24, 47, 53), "ANSI Gl");

    // A name ending just before the centred column leaves the door name centred.
    d.user_name = "JOHN CALLER JR";  // "3 (38400E) JOHN CALLER JR" ends in column 25
    draw_status_bar(d);
    EXPECT_EQ(cols(24, 26, 28), "  A");  // cursor 26 + 2 = 28, right of the centre 24
    d.user_name = "JOHN CALLE";  // ends in column 21: the next column, 22, is left of 24
    draw_status_bar(d);
    // Column 22 held the R of CALLER in the drawing before. A blank there shows that a shorter
    // name leaves nothing of the longer one behind.
    EXPECT_EQ(cols(24, 22, 24), "  A");
}

TEST_F(StatusBar, SysopNextFlagOnlyForPcboardFormats) {
    d.sysop_next_flag = "N";
    for (int16_t type : {kPcboardSys, kUsersSys}) {
        d.drop_file_type = type;
        draw_status_bar(d);
        EXPECT_EQ(cols(24, 74, 74), "N") << type;
        // 0xF0 is 0x70 with the top bit, the blink bit, set. Only this one cell may have it.
        EXPECT_EQ(attr(24, 74), 0xF0) << type;  // blinking black on white
        EXPECT_EQ(attr(24, 75), 0x70) << type;
    }
    // The flag is still N here. The new drop file type alone has to remove the letter and also the
    // blinking colour left in the cell.
    d.drop_file_type = kDoorSys;
    draw_status_bar(d);
    EXPECT_EQ(cols(24, 74, 74), " ");
    EXPECT_EQ(attr(24, 74), 0x70);
}

TEST_F(StatusBar, DisplayOffDrawsNothingButKeepsTime) {
    // Both rows are filled with a letter the bar doesn't use in these places, so a single cell
    // drawn, even a blank, would show.
    for (int r = 24; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) tm.screen.put_cell(r, c, 'z', 0x07);
    d.local_display_on = false;
    // Set by hand because a visible drawing would clear it. It must still be true afterwards.
    d.help_line_shown = true;
    // 11:52 is 30 minutes after the door's start, so 45 - 30 = 15 minutes are left. The time limit
    // has to go on counting with no bar on the screen.
    clock_to(at(21, 11, 52));
    draw_status_bar(d);
    EXPECT_EQ(d.minutes_in_door, 30);
    EXPECT_EQ(d.time_left, 15);
    EXPECT_EQ(row(24), std::string(80, 'z'));
    EXPECT_EQ(row(25), std::string(80, 'z'));
    EXPECT_TRUE(d.help_line_shown);
}

TEST_F(StatusBar, HelpLineAndBack) {
    draw_status_bar(d);
    // The clock doesn't move during this test, so the bar that comes back must equal these copies
    // to the character.
    const std::string bar24 = row(24), bar25 = row(25);
    // Two switches on and the page bell left off, so both letters, Y and N, occur in the help
    // line.
    d.printer_on = true;
    d.caller_alarm_on = true;
    toggle_help_line(d);
    EXPECT_TRUE(d.help_line_shown);
    // Bytes 0x18 to 0x1B are the up, down, right and left arrows of code page 437. The blank after
    // each escape matters, as a hex digit there would become part of the number.
    const std::string arrows = " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level ";
    EXPECT_EQ(row(24), Row{}.put(1, "3 ").put(3, arrows).cells);
    EXPECT_EQ(row(25), Row{}.put(1, "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat")
                           .cells);
    EXPECT_EQ(attr(24, 1), 0x4E);
    EXPECT_EQ(attr(24, 4), 0x70);
    EXPECT_EQ(tm.screen.window_bottom(), 23);
    EXPECT_EQ(tm.screen.cursor_row(), 7);

    toggle_help_line(d);
    EXPECT_FALSE(d.help_line_shown);
    EXPECT_EQ(row(24), bar24);
    EXPECT_EQ(row(25), bar25);

    // Any drawing of the bar replaces the help variant.
    toggle_help_line(d);
    // Without the flag cleared here, the next toggle would take the help line as still shown and
    // draw the bar again.
    draw_status_bar(d);
    EXPECT_FALSE(d.help_line_shown);
    EXPECT_EQ(row(25), bar25);
}

TEST_F(StatusBar, PcboardHelpLine) {
    d.drop_file_type = kPcboardSys;
    d.page_bell_on = true;
    toggle_help_line(d);
    // The expected text is laid out from column 1 of its own row and compared from screen column
    // 3, after the node number, so it is cut to the 78 columns left.
    EXPECT_EQ(cols(24, 3, 80),
              Row{}.put(1, "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-")
                  .cells.substr(0, 78));
    // Column 24 is the letter in F4=Page[ ], column 12 the one in F3=Print[ ] and column 47 the
    // one in F7=Alarm[ ].
    EXPECT_EQ(cols(25, 24, 24), "Y");
    EXPECT_EQ(cols(25, 12, 12), "N");
    EXPECT_EQ(cols(25, 47, 47), "N");
}

TEST_F(StatusBar, HomeTwiceWithTheDisplayOffLeavesTheRowsAlone) {
    d.local_display_on = false;
    for (int r = 24; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) tm.screen.put_cell(r, c, 'z', 0x07);
    // Taken after the rows are filled and compared at the end, to show that the toggles didn't
    // touch the screen at all. Comparing the text alone would miss a change of colour.
    const uint64_t version = tm.screen.version();
    toggle_help_line(d);
    EXPECT_TRUE(d.help_line_shown);
    toggle_help_line(d);
    EXPECT_FALSE(d.help_line_shown);
    EXPECT_EQ(tm.screen.version(), version);
    EXPECT_EQ(row(24), std::string(80, 'z'));
}

TEST_F(StatusBar, ArrowGlyphsReachTheSysopsViewAsArrows) {
    toggle_help_line(d);
    const std::string utf8 = tm.screen.dump_utf8();
    // As plain ASCII these bytes are control codes, so the dump has to turn them into the arrow
    // characters instead of passing them through.
    for (const char* arrow : {"↑ = Add Time", "↓ = Subtract Time", "→ = Add Level", "← = Subtract Level"})
        EXPECT_NE(utf8.find(arrow), std::string::npos) << arrow;
}

}  // namespace
}  // namespace gw::test
