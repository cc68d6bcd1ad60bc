// The output core: the bytes the caller receives, the local copy on the PC screen and
// the door's cursor, for show_text, new_lines, clear_screen and clear_to_eol.
#include <gtest/gtest.h>

#include <string>

#include "door/time_carrier.h"
#include "output/display.h"
#include "support/harness.h"

namespace gw::test {
namespace {

const std::string E = "\x1b";

// A remote caller with ANSI and colour, the local display on, the status bar's window.
struct Display : ::testing::Test {
    TestMachine tm;
    Door d{tm.machine};

    void SetUp() override {
        int16_t irq = 0;
        tm.line.open_port(1, irq, 0, 0, 0, 3, false);
        d.remote_ansi = d.ansi_graphics = d.local_display_on = true;
        d.local_mode = false;
        d.cursor_row = d.cursor_column = 1;
        d.cr_lf = "\r\n";
        d.esc = E;
        d.program_name = "ANSI Glimmerboards";
        tm.screen.set_window(1, 23);
    }
    // What the caller received since the last call.
    std::string sent() {
        std::string s = tm.line.sent;
        tm.line.sent.clear();
        return s;
    }
    std::string row(int r, int from, int to) const { return tm.screen.row_text(r, from, to); }
    uint8_t attr(int r, int c) const { return tm.screen.at(r, c).attr; }
};

TEST_F(Display, MinutesUsedExampleByteForByte) {
    show_text(d, "Minutes Used:", {.fg = 14, .bg = 1, .row = 5, .col = 10});
    EXPECT_EQ(sent(), E + "[5;10f" + E + "[1;33;44m" + "Minutes Used:" + E + "[0m");
    EXPECT_EQ(d.cursor_row, 5);
    EXPECT_EQ(d.cursor_column, 23);
    // The local copy came through the ANSI driver at the same place and colour.
    EXPECT_EQ(row(5, 10, 22), "Minutes Used:");
    EXPECT_EQ(attr(5, 10), 0x1E);
    EXPECT_EQ(row(5, 9, 9), " ");
    // Afterwards the direct operations write bright white on black.
    EXPECT_EQ(tm.screen.attribute(), 0x0F);
}

TEST_F(Display, PressEnterPromptExampleByteForByte) {
    show_text(d, " Press (%}ENTER}) to Continue ",
              {.fg = 12, .bg = 0, .row = 23, .centre = true, .markup = true});
    EXPECT_EQ(sent(), E + "[23;26f" + E + "[1;31;40m" + " Press (" + E + "[0m" + E + "[1;37;40m" + E +
                          "[5;37;40m" + "ENTER" + E + "[0m" + E + "[1;31;40m" + ") to Continue " +
                          E + "[0m");
    EXPECT_EQ(d.cursor_column, 26 + 27);
    EXPECT_EQ(row(23, 26, 52), " Press (ENTER) to Continue ");
    EXPECT_EQ(attr(23, 27), 0x0C);  // "P" light red
    EXPECT_EQ(attr(23, 34), 0x8F);  // "E" of ENTER blinking bright white
    EXPECT_EQ(attr(23, 39), 0x0C);  // ")" back in the call's colour
}

TEST_F(Display, BlinkForms) {
    struct Case {
        int16_t fg, bg;
        std::string colour;
    };
    const Case cases[] = {
        {15, 0, E + "[1;37;40m" + E + "[5;37;40m"},  // bright: a second copy with 5
        {12, 4, E + "[1;31;41m" + E + "[5;31;41m"},
        {8, 7, E + "[1;30;47m" + E + "[5;30;47m"},
        {7, 0, E + "[5;37;40m"},  // not bright: the attribute digit itself
        {3, 4, E + "[5;36;41m"},
        {0, 9, E + "[5;30;40m"},
        {20, 0, E + "[1;37;40m" + E + "[5;37;40m"},  // out of range is bright white, above 7
        {-1, 0, E + "[5;37;40m"},                   // bright white, but judged as not above 7
    };
    for (const Case& c : cases) {
        show_text(d, "x", {.fg = c.fg, .bg = c.bg, .blink = true, .row = 2, .col = 3});
        EXPECT_EQ(sent(), E + "[2;3f" + c.colour + "x" + E + "[0m") << c.fg << " on " << c.bg;
    }
    EXPECT_EQ(attr(2, 3) & 0x80, 0x80);
}

TEST_F(Display, ColourTableAndColourOff) {
    const char* fg_pieces[] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                               "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                               "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
    const char* bg_pieces[] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
    for (int16_t fg = 0; fg < 16; ++fg) EXPECT_EQ(ansi_colour(d, fg, 0).fg_part, E + fg_pieces[fg]);
    for (int16_t bg = 0; bg < 8; ++bg) EXPECT_EQ(ansi_colour(d, 7, bg).bg_part, bg_pieces[bg]);
    EXPECT_EQ(ansi_colour(d, 16, 8).sequence(), E + "[1;37;40m");
    EXPECT_EQ(ansi_colour(d, -3, -1).sequence(), E + "[1;37;40m");
    d.ansi_graphics = false;
    EXPECT_EQ(ansi_colour(d, 1, 4).sequence(), E + "[1;37;40m");
}

TEST_F(Display, VariantsWithoutAnsiWithoutColourAndLocal) {
    // No ANSI: the bare text, markup removed, no positioning; locally at the bookkept place.
    d.remote_ansi = false;
    show_text(d, "Hello |World|", {.fg = 14, .bg = 1, .row = 7, .col = 5, .markup = true});
    EXPECT_EQ(sent(), "Hello World");
    EXPECT_EQ(row(7, 5, 15), "Hello World");
    EXPECT_EQ(d.cursor_column, 16);

    // ANSI but colour off: positioning, plain text, reset.
    d.remote_ansi = true;
    d.ansi_graphics = false;
    show_text(d, "Hello |World|", {.fg = 14, .bg = 1, .row = 8, .col = 5, .markup = true});
    EXPECT_EQ(sent(), E + "[8;5f" + "Hello World" + E + "[0m");
    d.ansi_graphics = true;

    // The bell goes to the caller only.
    const int bells = tm.screen.bells();
    show_text(d, "Ding", {.fg = 0, .beep = true, .row = 9, .col = 1});
    EXPECT_EQ(sent(), E + "[9;1f" + E + "[0;30;40m" + "Ding" + E + "[0m" + "\a");
    EXPECT_EQ(tm.screen.bells(), bells);

    // Local mode: nothing on the line.
    d.local_mode = true;
    show_text(d, "only here", {.row = 10, .col = 1});
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row(10, 1, 9), "only here");

    // Local display off: the screen is left alone, the caller still gets the text.
    d.local_mode = false;
    d.local_display_on = false;
    const uint64_t version = tm.screen.version();
    show_text(d, "remote only", {.fg = 0, .row = 11, .col = 1});
    EXPECT_EQ(sent(), E + "[11;1f" + E + "[0;30;40m" + "remote only" + E + "[0m");
    EXPECT_EQ(tm.screen.version(), version);
    EXPECT_EQ(row(11, 1, 11), std::string(11, ' '));
}

TEST_F(Display, PositionsAreKeptAndPulledIntoRange) {
    show_text(d, "abc", {.fg = 0, .row = 24, .col = 90});
    EXPECT_EQ(sent(), E + "[23;80f" + E + "[0;30;40m" + "abc" + E + "[0m");
    EXPECT_EQ(d.cursor_row, 23);
    EXPECT_EQ(d.cursor_column, 80);

    show_text(d, "Hi", {.fg = 0, .row = 3, .col = 10});
    show_text(d, "there", {.fg = 7});  // row and column 0 continue after the previous text
    EXPECT_EQ(sent(), E + "[3;10f" + E + "[0;30;40m" + "Hi" + E + "[0m" + E + "[3;12f" + E +
                          "[0;37;40m" + "there" + E + "[0m");
    EXPECT_EQ(row(3, 10, 16), "Hithere");

    // Empty text only places the cursor: positioning, colour, reset; the column stays.
    show_text(d, "", {.fg = 15, .row = 4, .col = 7});
    EXPECT_EQ(sent(), E + "[4;7f" + E + "[1;37;40m" + E + "[0m");
    EXPECT_EQ(d.cursor_column, 7);
    EXPECT_EQ(tm.screen.cursor_row(), 4);
    EXPECT_EQ(tm.screen.cursor_col(), 7);

    d.cursor_row = -5;
    d.cursor_column = 0;
    show_text(d, "", {.fg = 0});
    EXPECT_EQ(sent(), E + "[1;1f" + E + "[0;30;40m" + E + "[0m");
}

// Every colour by its name, and the defaults: light grey on black.
TEST_F(Display, ColoursByNameAndVisibleDefaults) {
    struct Named {
        int16_t colour, number;
        const char* piece;
    };
    const Named names[] = {
        {colour::black, 0, "[0;30;"},        {colour::blue, 1, "[0;34;"},
        {colour::green, 2, "[0;32;"},        {colour::cyan, 3, "[0;36;"},
        {colour::red, 4, "[0;31;"},          {colour::magenta, 5, "[0;35;"},
        {colour::brown, 6, "[0;33;"},        {colour::light_grey, 7, "[0;37;"},
        {colour::dark_grey, 8, "[1;30;"},    {colour::light_blue, 9, "[1;34;"},
        {colour::light_green, 10, "[1;32;"}, {colour::light_cyan, 11, "[1;36;"},
        {colour::light_red, 12, "[1;31;"},   {colour::light_magenta, 13, "[1;35;"},
        {colour::yellow, 14, "[1;33;"},      {colour::white, 15, "[1;37;"},
    };
    for (const Named& n : names) {
        SCOPED_TRACE(n.number);
        EXPECT_EQ(n.colour, n.number);
        show_text(d, "x", {.fg = n.colour, .bg = colour::blue, .row = 2, .col = 1});
        EXPECT_EQ(sent(), E + "[2;1f" + E + n.piece + "44m" + "x" + E + "[0m");
    }

    show_text(d, "plain", {.row = 3, .col = 1});
    EXPECT_EQ(sent(), E + "[3;1f" + E + "[0;37;40m" + "plain" + E + "[0m");
    EXPECT_EQ(attr(3, 1), 0x07);
    clear_screen(d);
    EXPECT_EQ(sent(), E + "[1;37;40m" + E + "[2J" + E + "[H");
    clear_to_eol(d, 4, 1);
    EXPECT_EQ(sent(), E + "[4;1f" + E + "[0;30;40m" + E + "[0m" + E + "[1;37;40m" + E + "[0K" +
                          E + "[4;1f" + E + "[0;30;40m" + E + "[0m");
}

TEST_F(Display, CentringAndCase) {
    struct Case {
        size_t length;
        int16_t col_given;
        int16_t col_shown;
        int16_t col_after;
    };
    const Case cases[] = {
        {50, 3, 15, 65}, {27, 1, 26, 53}, {1, 1, 39, 40}, {79, 5, 1, 80}, {80, 5, 1, 80},
        {81, 5, 5, 80},  // longer than the line: never centred, the column stops at 80
        {0, 9, 40, 40},
    };
    for (const Case& c : cases) {
        show_text(d, std::string(c.length, 'x'), {.row = 6, .col = c.col_given, .centre = true});
        const std::string s = sent();
        EXPECT_EQ(s.substr(0, s.find('f') + 1), E + "[6;" + std::to_string(c.col_shown) + "f") << c.length;
        EXPECT_EQ(d.cursor_column, c.col_after) << c.length;
    }

    show_text(d, "MiXed 1", {.row = 1, .col = 1, .case_ = 1});
    EXPECT_NE(sent().find("MIXED 1"), std::string::npos);
    show_text(d, "MiXed 1", {.row = 1, .col = 1, .case_ = -1});
    EXPECT_NE(sent().find("mixed 1"), std::string::npos);
    show_text(d, "MiXed 1", {.row = 1, .col = 1, .case_ = 2});
    EXPECT_NE(sent().find("MiXed 1"), std::string::npos);
}

TEST_F(Display, NewLinesAtTheBottomRow) {
    struct Case {
        int16_t row, count;
        std::string last_input;
        int pairs;
        int16_t row_after;
    };
    const Case cases[] = {
        {22, 2, "", 3, 23},   // the second line passes row 23: one more pair
        {22, 2, "\r", 2, 23}, // unless the last input was a lone CR
        {22, 2, "\rx", 3, 23},
        {23, 1, "", 2, 23},
        {10, 3, "", 3, 13},
    };
    for (const Case& c : cases) {
        d.cursor_row = c.row;
        d.cursor_column = 40;
        d.input_text = c.last_input;
        new_lines(d, c.count);
        std::string expected;
        for (int i = 0; i < c.pairs; ++i) expected += "\r\n";
        EXPECT_EQ(sent(), expected) << c.row << " " << c.count;
        EXPECT_EQ(d.cursor_row, c.row_after);
        EXPECT_EQ(d.cursor_column, 1);
    }
    d.cursor_column = 17;
    new_lines(d, 0);
    new_lines(d, -2);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(d.cursor_column, 17);

    // newline in show_text is new_lines(1).
    d.input_text = "";
    show_text(d, "end", {.fg = 0, .row = 23, .col = 1, .newline = true});
    EXPECT_EQ(sent(), E + "[23;1f" + E + "[0;30;40m" + "end" + E + "[0m" + "\r\n\r\n");
    EXPECT_EQ(d.cursor_row, 23);
    EXPECT_EQ(d.cursor_column, 1);
}

TEST_F(Display, NewLinesScrollOnlyTheTextWindowLocally) {
    tm.screen.put_cell(24, 1, 'S', 0x70);
    tm.screen.put_cell(25, 80, 'T', 0x70);
    show_text(d, "top", {.row = 1, .col = 1});
    show_text(d, "bottom", {.row = 23, .col = 1});
    sent();
    new_lines(d, 1);
    EXPECT_EQ(sent(), "\r\n\r\n");
    EXPECT_EQ(row(22, 1, 6), "bottom");
    EXPECT_EQ(row(23, 1, 6), std::string(6, ' '));
    EXPECT_EQ(row(24, 1, 1), "S");
    EXPECT_EQ(row(25, 80, 80), "T");
    EXPECT_EQ(tm.screen.cursor_row(), 23);
    EXPECT_EQ(tm.screen.cursor_col(), 1);

    // In local mode nothing is sent, not even the extra pair.
    d.local_mode = true;
    new_lines(d, 2);
    EXPECT_EQ(sent(), "");
}

TEST_F(Display, ClearScreenFoldsTheBackground) {
    struct Case {
        int16_t bg;
        std::string bg_part;
        uint8_t local_bg;
    };
    const Case cases[] = {
        {0, "40m", 0}, {1, "44m", 1}, {9, "44m", 1}, {15, "47m", 7}, {19, "46m", 3},
        {31, "47m", 7}, {32, "40m", 0}, {40, "40m", 0}, {-3, "40m", 0},
    };
    for (const Case& c : cases) {
        d.cursor_row = 12;
        d.cursor_column = 12;
        clear_screen(d, c.bg);
        EXPECT_EQ(sent(), E + "[1;37;" + c.bg_part + E + "[2J" + E + "[H") << c.bg;
        EXPECT_EQ(d.cursor_row, 1);
        EXPECT_EQ(d.cursor_column, 1);
        EXPECT_EQ(attr(12, 40) >> 4 & 7, c.local_bg) << c.bg;
        // The status bar is drawn again at once.
        EXPECT_EQ(attr(24, 40), 0x70) << c.bg;
        EXPECT_EQ(row(25, 60, 68), "HOME=Help");
        EXPECT_EQ(tm.screen.cursor_row(), 1);
        EXPECT_EQ(tm.screen.cursor_col(), 1);
    }
}

TEST_F(Display, ClearScreenWithoutAnsiAndLocally) {
    show_text(d, "old text", {.row = 5, .col = 5});
    sent();
    d.remote_ansi = false;
    clear_screen(d, 4);
    EXPECT_EQ(sent(), "\f");
    EXPECT_EQ(row(5, 5, 12), std::string(8, ' '));
    EXPECT_EQ(row(25, 60, 68), "HOME=Help");

    d.local_mode = true;
    clear_screen(d, 0);
    EXPECT_EQ(sent(), "");

    // Display off: only the caller's screen is cleared; no status bar is drawn.
    d.local_mode = false;
    d.remote_ansi = true;
    d.local_display_on = false;
    show_text(d, "kept", {.row = 6, .col = 1});
    d.local_display_on = true;
    show_text(d, "kept", {.row = 6, .col = 1});
    d.local_display_on = false;
    sent();
    tm.screen.put_cell(25, 60, 'X', 0x07);
    clear_screen(d, 0);
    EXPECT_EQ(sent(), E + "[1;37;40m" + E + "[2J" + E + "[H");
    EXPECT_EQ(row(6, 1, 4), "kept");
    EXPECT_EQ(row(25, 60, 60), "X");
}

TEST_F(Display, ClearToEndOfLine) {
    show_text(d, std::string(80, 'a'), {.row = 22, .col = 1});
    show_text(d, std::string(79, 'b'), {.row = 23, .col = 1});
    d.cursor_row = 10;
    d.cursor_column = 4;
    sent();
    clear_to_eol(d, 23, 30, 1);
    const std::string empty_at_23_30 = E + "[23;30f" + E + "[0;30;40m" + E + "[0m";
    EXPECT_EQ(sent(), empty_at_23_30 + E + "[1;37;44m" + E + "[0K" + empty_at_23_30);
    EXPECT_EQ(d.cursor_row, 23);
    EXPECT_EQ(d.cursor_column, 30);
    EXPECT_EQ(row(23, 1, 29), std::string(29, 'b'));
    EXPECT_EQ(row(23, 30, 80), std::string(51, ' '));
    EXPECT_EQ(attr(23, 50) >> 4, 1);
    // The local text window did not scroll; the local cursor is at the position.
    EXPECT_EQ(row(22, 1, 80), std::string(80, 'a'));
    EXPECT_EQ(tm.screen.cursor_row(), 23);
    EXPECT_EQ(tm.screen.cursor_col(), 30);

    // Out of range: nothing at all.
    for (auto [r, c] : {std::pair{0, 1}, {24, 1}, {5, 0}, {5, 81}}) {
        clear_to_eol(d, static_cast<int16_t>(r), static_cast<int16_t>(c), 0);
        EXPECT_EQ(sent(), "");
    }

    // The caller's terminal is not asked about: without ANSI the sequence goes all the same.
    d.remote_ansi = false;
    clear_to_eol(d, 3, 2, 0);
    EXPECT_EQ(sent(), E + "[1;37;40m" + E + "[0K");
    EXPECT_EQ(d.cursor_row, 3);
    EXPECT_EQ(d.cursor_column, 2);
    d.remote_ansi = true;

    // Local mode: only the local line is cleared, the door's cursor stays.
    d.local_mode = true;
    d.cursor_row = 5;
    d.cursor_column = 9;
    clear_to_eol(d, 22, 41, 0);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row(22, 1, 40), std::string(40, 'a'));
    EXPECT_EQ(row(22, 41, 80), std::string(40, ' '));
    EXPECT_EQ(d.cursor_row, 5);
    EXPECT_EQ(tm.screen.cursor_row(), 5);
    EXPECT_EQ(tm.screen.cursor_col(), 9);
}

TEST_F(Display, RawNextOutputIsClearedByEveryCall) {
    d.raw_next_output = true;
    show_text(d, "a~b~", {.fg = 0, .row = 1, .col = 1, .markup = true});
    EXPECT_EQ(sent(), E + "[1;1f" + E + "[0;30;40m" + "a~b~" + E + "[0m");
    EXPECT_EQ(d.cursor_column, 5);  // the markers count as columns
    EXPECT_FALSE(d.raw_next_output);
    show_text(d, "a~b~", {.row = 1, .col = 1, .markup = true});
    EXPECT_EQ(d.cursor_column, 3);
}

TEST_F(Display, CarrierLossDuringOutputEndsTheRun) {
    tm.line.drop_carrier_on = "going";
    auto r = run_door(tm, [](Door& door) {
        int16_t irq = 0;
        door.machine.line.open_port(1, irq, 0, 0, 0, 3, false);
        door.remote_ansi = door.ansi_graphics = door.local_display_on = true;
        arm_carrier_watch(door);
        door.baud_rate = "2400";
        show_text(door, "still here", {.row = 2, .col = 1});
        show_text(door, "going", {.row = 3, .col = 1});
        ADD_FAILURE() << "the run went on after the carrier was lost";
    });
    EXPECT_TRUE(r.ended);
    EXPECT_NE(tm.line.sent.find("still here"), std::string::npos);
    EXPECT_EQ(tm.line.sent.find("going"), std::string::npos);
}

}  // namespace
}  // namespace gw::test
