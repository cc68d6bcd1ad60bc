// The caller's terminal used by the end-to-end tests reads what a BBS terminal shows.
#include <gtest/gtest.h>

#include "support/vterm_caller.h"

namespace gw::test {
namespace {

TEST(VtermCaller, ColoursPositionsGlyphsAndCursorReport) {
    VtermCaller t;
    // The literal is split before the A because a hex escape takes in every hex digit after it, so
    // the two would be read as one number. The glyphs and the A fill columns 20 to 22, leaving the
    // cursor at 23.
    t.feed("\x1b[2J\x1b[H\x1b[1;33;44mHi\x1b[0;5;31m!\x1b[10;20H\xdb\xb0" "A\x1b[6n");
    EXPECT_EQ(t.row_text(1), "Hi!");
    EXPECT_EQ(t.fg_at(1, 1), 14);  // bright yellow
    EXPECT_EQ(t.bg_at(1, 1), 1);   // blue
    EXPECT_EQ(t.fg_at(1, 3), 4);   // red
    EXPECT_EQ(t.bg_at(1, 3), 0);
    EXPECT_TRUE(t.blink_at(1, 3));
    EXPECT_FALSE(t.blink_at(1, 1));
    EXPECT_EQ(t.char_at(10, 20), 0xdb);
    EXPECT_EQ(t.char_at(10, 21), 0xb0);
    EXPECT_EQ(t.find_row("A"), 10);
    EXPECT_EQ(t.find_col(10, "A"), 22);
    EXPECT_EQ(t.cursor_row(), 10);
    EXPECT_EQ(t.cursor_col(), 23);
    EXPECT_EQ(t.take_replies(), "\x1b[10;23R");
    EXPECT_EQ(t.take_replies(), "");
}

TEST(VtermCaller, DefaultCellsAreWhiteOnBlack) {
    VtermCaller t;
    EXPECT_EQ(t.fg_at(25, 80), 7);
    EXPECT_EQ(t.bg_at(25, 80), 0);
    EXPECT_EQ(t.char_at(25, 80), ' ');
    EXPECT_EQ(t.fg_at(26, 1), -1);
    // The 25 blank rows lose their trailing spaces and are joined by newlines, so 24 remain.
    EXPECT_EQ(t.screen_text(), std::string(24, '\n'));
}

}  // namespace
}  // namespace gw::test
