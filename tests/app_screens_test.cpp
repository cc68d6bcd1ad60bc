// The fixed screens on the local console: texts at their rows and columns, in their
// colours, and the view box that leaves the main menu as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app_state.h"
#include "door/start.h"
#include "output/display.h"
#include "platform/cp437.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// Runs the door locally, draws its fixed screens and checks the characters and attribute bytes
// left on the local console. A test hands draw the screen function; draw starts the door, clears
// the screen and calls it, and after the run the test reads the same tm.screen through text, attr
// and blank_row. Rows and columns count from 1, and both ends of a column range are included. An
// attribute holds the foreground in its low four bits and the background above them, so 0x79 is
// bright blue on white.
struct Screens : ::testing::Test {
    TestMachine tm;
    void draw(const std::function<void(Door&)>& f) {
        tm.args = {"LOCAL"};
        RunResult r = run_door(tm, [&](Door& d) {
            door_start(d);
            clear_screen(d, 0);
            f(d);
        });
        // A failed ASSERT leaves only this helper: after a timeout the test is marked as failed
        // but still goes on to its own checks.
        ASSERT_FALSE(r.timed_out);
    }
    std::string text(int row, int from, int to) const { return tm.screen.row_text(row, from, to); }
    uint8_t attr(int row, int col) const { return tm.screen.at(row, col).attr; }
    bool blank_row(int row) const { return text(row, 1, 80) == std::string(80, ' '); }
};

TEST_F(Screens, TitleScreen) {
    draw([](Door& d) { show_title_screen(d); });
    EXPECT_EQ(text(1, 10, 10), cp437("╔"));
    EXPECT_EQ(text(1, 71, 71), cp437("╗"));
    EXPECT_EQ(text(12, 10, 10), cp437("╚"));
    EXPECT_EQ(attr(1, 10), 0x09);  // bright blue frame
    EXPECT_EQ(text(1, 1, 9), std::string(9, ' '));
    EXPECT_EQ(text(1, 72, 80), std::string(9, ' '));
    EXPECT_NE(text(10, 15, 66).find("Version 2.1"), std::string::npos);
    // The searched text starts at column 1 while find counts from 0, so the column is the offset
    // plus one. The mask then drops the background and compares the foreground alone.
    size_t v = text(10, 1, 80).find("Version 2.1");
    EXPECT_EQ(attr(10, static_cast<int>(v) + 1) & 0x0F, 14);
    EXPECT_EQ(text(2, 15, 15), cp437("┌"));
    EXPECT_EQ(text(11, 66, 66), cp437("┘"));
    // The shift keeps the blink bit along with the background, so 7 also demands a cell that does
    // not blink.
    EXPECT_EQ(attr(4, 40) >> 4, 7);  // the inner box is white
    std::string tag = "  Have something to advertise, put it in ANSI!";
    // The two leading blanks count towards the width: 46 characters give (80 - 46) / 2 = 17, so
    // the tag fills columns 17 to 62. Its first letter stands at col + 2 = 19, where the colour is
    // checked.
    int col = (80 - static_cast<int>(tag.size())) / 2;  // centred
    EXPECT_EQ(text(14, col, col - 1 + static_cast<int>(tag.size())), tag);
    EXPECT_EQ(attr(14, col + 2), 0x0A);
    EXPECT_TRUE(blank_row(13));
}

TEST_F(Screens, MainMenuItemsAndBracket) {
    draw([](Door& d) { show_main_menu(d); });
    EXPECT_EQ(text(8, 32, 47), "M a i n  M e n u");
    EXPECT_EQ(attr(8, 32), 0x79);
    const char* items[] = {"[V]iew ANSI Glimmerboards", "[M]essage from the sysop", "[I]nstructions",
                           "[C]ompany information", "[Q]uit back to the BBS"};
    for (int i = 0; i < 5; ++i) {
        std::string it = items[i];
        // An item of n characters ends at column 28 + n: "[I]nstructions" has 14 and fills 29 to
        // 42. The bracketed key takes 29 to 31, so 32 is the first column of the remaining text.
        EXPECT_EQ(text(10 + i, 29, 28 + static_cast<int>(it.size())), it);
        EXPECT_EQ(attr(10 + i, 29), 0x74);  // red bracket on white
        EXPECT_EQ(attr(10 + i, 30), 0x7B);  // bright cyan key
        EXPECT_EQ(attr(10 + i, 32), 0x7E);  // yellow text
    }
    EXPECT_EQ(text(16, 29, 52), "Make your selection: [ ]");
    EXPECT_EQ(attr(16, 29), 0x70);
    EXPECT_EQ(text(4, 14, 14), cp437("┌"));
    EXPECT_EQ(text(20, 66, 66), cp437("┘"));
    for (int row = 6; row <= 18; ++row) {
        EXPECT_EQ(text(row, 14, 21), cp437("├───────")) << row;
        EXPECT_EQ(text(row, 59, 66), cp437("───────┤")) << row;
        EXPECT_EQ(attr(row, 14), 0x09) << row;
    }
    EXPECT_TRUE(blank_row(3));
    EXPECT_TRUE(blank_row(21));
}

TEST_F(Screens, ViewBoxAndItsErasureLeaveTheMenuAsItWas) {
    // The snapshots have to be taken inside the run, since the box is already erased by the time
    // draw returns.
    PcScreen::Cells before{}, with_box{}, after{};
    draw([&](Door& d) {
        show_main_menu(d);
        before = tm.screen.save();
        show_view_menu(d);
        with_box = tm.screen.save();
        erase_view_menu(d);
        after = tm.screen.save();
    });
    for (int row = 1; row <= 23; ++row)
        for (int col = 1; col <= 80; ++col) {
            // Saved cells lie row after row from index 0, so row 2, column 1 is index 80. The low
            // byte is the character, the high byte its attribute.
            size_t i = static_cast<size_t>((row - 1) * 80 + col - 1);
            // Blanks on black look alike whatever their foreground.
            auto look = [](uint16_t cell) {
                // For a blank the mask drops the foreground and bit 7 but keeps the background:
                // 0x0720 and 0x0920 both become 0x0020, while a blank on white, 0x7020, still
                // counts as different.
                return (cell & 0xFF) == ' ' ? static_cast<uint16_t>(cell & 0x70FF) : cell;
            };
            EXPECT_EQ(look(after[i]), look(before[i])) << row << "," << col;
            // The box must not touch anything right of column 21, so these cells are compared
            // whole, without the allowance for blanks.
            if (col > 21) {
                EXPECT_EQ(with_box[i], before[i]) << row << "," << col;
            }
        }
    // The box itself, drawn over the frame.
    auto row_of = [&](const PcScreen::Cells& cells, int row, int from, int to) {
        std::string s;
        for (int c = from; c <= to; ++c) s += static_cast<char>(cells[static_cast<size_t>((row - 1) * 80 + c - 1)] & 0xFF);
        return s;
    };
    EXPECT_EQ(row_of(with_box, 9, 3, 13), "[B]eginning");
    EXPECT_EQ(row_of(with_box, 10, 3, 9), "[S]ince");
    EXPECT_EQ(row_of(with_box, 11, 3, 14), "[Q]uit to MM");
    EXPECT_EQ(row_of(with_box, 13, 3, 16), "Selection: [ ]");
    // The menu's side strokes start at column 14. Here columns 19 and 20 still show them beside
    // the box, and on row 15, below it, they are unbroken from column 14 on.
    for (int row = 9; row <= 14; ++row) EXPECT_EQ(row_of(with_box, row, 19, 20), cp437("──")) << row;
    EXPECT_EQ(row_of(with_box, 15, 14, 20), cp437("├──────"));
}

TEST_F(Screens, InstructionsPageOne) {
    // The key has to be queued before draw, which returns only when the run is over; the checks
    // below expect page one to be still on the screen then.
    tm.sysop_presses("E", 5);
    draw([](Door& d) { show_instructions(d); });
    EXPECT_EQ(text(1, 27, 49), "I n s t r u c t i o n s");
    EXPECT_EQ(attr(1, 27), 0x0D);
    EXPECT_EQ(text(3, 1, 28), "What is ANSI Glimmerboards?:");
    EXPECT_EQ(attr(3, 1), 0x0E);
    EXPECT_EQ(text(20, 1, 72), "When creating an ANSI, it can be 80 characters across and 20 lines down.");
    EXPECT_EQ(attr(20, 1), 0x07);
}

TEST_F(Screens, CompanyBox) {
    draw([](Door& d) { show_company_screen(d); });
    // Offset 6 in a text that starts at column 25 is column 31, the cell whose colour is checked
    // next.
    EXPECT_EQ(text(6, 25, 56).find("Company Information"), 6u);
    EXPECT_EQ(attr(6, 31) & 0x0F, 9);
    for (int row = 5; row <= 17; ++row) {
        EXPECT_EQ(text(row, 24, 24), cp437("▐")) << row;
        EXPECT_EQ(text(row, 57, 57), cp437("▌")) << row;
        EXPECT_EQ(attr(row, 40) >> 4, 7) << row;
    }
    EXPECT_TRUE(blank_row(4));
    EXPECT_TRUE(blank_row(18));
}

TEST_F(Screens, GoodbyeBox) {
    draw([](Door& d) { show_goodbye_screen(d); });
    EXPECT_NE(text(9, 23, 57).find("Thank you for playing!"), std::string::npos);
    size_t t = text(9, 1, 80).find("Thank you");
    EXPECT_EQ(attr(9, static_cast<int>(t) + 1), 0x7E);
    for (int row = 8; row <= 16; ++row) {
        EXPECT_EQ(text(row, 64, 64), cp437("█")) << row;
        EXPECT_EQ(attr(row, 64), 0x08) << row;
    }
    // The shadow's bottom strip ends under its right-hand column: 64 - 19 + 1 = 46 cells.
    EXPECT_EQ(text(17, 19, 64), std::string(46, '\xDF'));  // upper half blocks
    EXPECT_EQ(attr(17, 19), 0x08);
    EXPECT_EQ(text(7, 17, 17), cp437("┌"));
    EXPECT_EQ(text(7, 63, 63), cp437("┐"));
    EXPECT_NE(text(4, 1, 80).find("ANSI Glimmerboards"), std::string::npos);
    EXPECT_EQ(attr(4, 40), 0x0F);
}

}  // namespace
}  // namespace gw::test
