// The sysop's keys in whole door runs: a remote caller on a DOOR.SYS drop file, the
// sysop's keys scripted on the local keyboard, the door waiting in get_input.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/door.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/start.h"
#include "door/sysop_keys.h"
#include "output/display.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// These are PC keyboard scan codes. pc_key turns one into the two-byte form (NUL + scan code) in
// which the sysop's keys are scripted; OnlyLocalKeysReachTheHandler sends the same form over the
// line to show that it has no effect there.
constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47;
constexpr uint8_t kF3 = 0x3D, kF4 = 0x3E, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr uint8_t kAltX = 0x2D, kAltN = 0x31;

// A 52-line DOOR.SYS: COM1, 45 minutes left, level 100, toggles off.
std::string door_sys(int minutes = 45) {
    const std::vector<std::string> lines = {
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER", "SPRINGFIELD, IL",
        "555-555-1212", "555-555-1213", "SECRET", "100", "12", "12/20/96", std::to_string(minutes * 60),
        std::to_string(minutes), "GR", "25", "N", "1", "1", "12/31/99", "7", "Z", "0", "0", "0", "1000",
        "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "ADA SYSOP", "JOHNNY", "00:00", "Y", "N", "Y", "7",
        "0", "12/20/96", "10:15", "00:00", "0", "0", "0", "0", "a comment", "0", "0"};
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// Returns line n, counted from 1, without its line end. Each pass of the loop steps over one
// "\r\n", so n = 3 skips two of them. The text must hold at least n lines that end in "\r\n",
// because the search result is used unchecked.
std::string line_of(const std::string& text, int n) {
    size_t pos = 0;
    for (int i = 1; i < n; ++i) pos = text.find("\r\n", pos) + 2;
    return text.substr(pos, text.find("\r\n", pos) - pos);
}

// A remote door run on DOOR.SYS.
void remote_setup(TestMachine& tm, int minutes = 45) {
    // Both files have to exist before run_door starts the door. The door is given only the name
    // GW.CFG, whose first line names the drop file.
    tm.write_file("DOOR.SYS", door_sys(minutes));
    tm.write_file("GW.CFG", "DOOR.SYS\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
    tm.args = {"GW.CFG"};
}

// Common opening of the run bodies. The name and version are set before door_start so that it can
// use them. remote_ansi is set after it, so that whatever start-up concluded about the terminal
// does not override the value the tests need.
void start(Door& d) {
    d.program_name = "ANSI Glimmerboards";
    d.program_version = "  Version 2.1";
    door_start(d);
    d.remote_ansi = true;  // as if the terminal had answered the probe
}

// One key from the caller, as the menus ask for it.
void menu_key(Door& d) { get_input(d, {.max_length = 1, .echo_fg = 7, .end_when_full = true, .prompt_fg = 13, .echo = true}); }

// Waits in get_input until the door ends.
[[noreturn]] void wait_forever(Door& d) {
    // The loop has no exit of its own. The script must hold something that ends the door from
    // inside get_input, such as F8 or the time running out, and the tests that use this check
    // r.ended.
    for (;;) menu_key(d);
}

// Counts overlapping matches too, since the search resumes one character after the start of the
// last hit: "aa" occurs twice in "aaa".
size_t count(const std::string& hay, std::string_view needle) {
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// What a caller's ANSI terminal shows for the bytes sent: our own console driver on
// its own screen, rows 1..23 as characters and attributes.
struct CallerView {
    // screen has to be declared before console: members are built in the order of declaration, and
    // the console is built on the screen.
    PcScreen screen;
    AnsiConsole console{screen};
    // Replays the bytes from the start of the run, so a prefix of what was sent gives the caller's
    // screen at that moment. The tests cut the sent bytes at a known text to look at an earlier
    // state.
    explicit CallerView(std::string_view bytes) { console.write(bytes); }
    // Packs each cell into one number, the character in the low byte and the attribute in the high
    // byte, so that one comparison covers text and colours. An 'A' in yellow on blue becomes
    // 0x1E41. The order is row by row: cell (r, c) is at index (r - 1) * 80 + c - 1, 1840 entries
    // in all.
    std::vector<uint16_t> cells() const {
        std::vector<uint16_t> out;
        for (int r = 1; r <= 23; ++r)
            for (int c = 1; c <= 80; ++c) out.push_back(screen.at(r, c).ch | screen.at(r, c).attr << 8);
        return out;
    }
};

// Rows where two cell lists differ, as text, for failure messages.
std::string differing_rows(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    std::string out;
    // Stops at the last row that is complete in both lists, so lists of unequal length can be
    // passed without reading past the end of the shorter one.
    for (size_t r = 0; r < 23 && (r + 1) * 80 <= std::min(a.size(), b.size()); ++r) {
        std::string ta, tb;
        bool differ = false;
        for (size_t c = 0; c < 80; ++c) {
            ta += static_cast<char>(a[r * 80 + c] & 0xFF);
            tb += static_cast<char>(b[r * 80 + c] & 0xFF);
            // The whole cell is compared, not just its character. A row that differs only in
            // colour is therefore reported with two texts that look the same.
            differ |= a[r * 80 + c] != b[r * 80 + c];
        }
        if (differ) out += "row " + std::to_string(r + 1) + ":\n  [" + ta + "]\n  [" + tb + "]\n";
    }
    return out;
}

// Uses the same packing, order and rows as CallerView::cells, so the local screen and the caller's
// can be compared directly. Rows 24 and 25 stay out because the door shows its own status there,
// which the caller does not get. A change to one of the two functions must be made in the other.
std::vector<uint16_t> local_cells(const PcScreen& s) {
    std::vector<uint16_t> out;
    for (int r = 1; r <= 23; ++r)
        for (int c = 1; c <= 80; ++c) out.push_back(s.at(r, c).ch | s.at(r, c).attr << 8);
    return out;
}

// A screen worth repainting: colours, backgrounds, blinking, a full last column.
void draw_picture(Door& d) {
    show_text(d, "Gallery of the week", {.fg = 14, .bg = 1, .row = 2, .col = 5});
    show_text(d, "blinking", {.fg = 12, .bg = 0, .blink = true, .row = 4, .col = 70});
    show_text(d, "dim blink", {.fg = 3, .bg = 4, .blink = true, .row = 5, .col = 1});
    show_text(d, std::string(80, '#'), {.fg = 10, .bg = 2, .row = 8, .col = 1});
    // Starts in column 78, so the three letters end exactly in column 80, the last one.
    show_text(d, "end", {.fg = 9, .bg = 7, .row = 22, .col = 78});
    // Has to be drawn last: it leaves the cursor in row 12, column 14, just after its 13
    // characters, and that is where the following get_input echoes what the caller types.
    show_text(d, "Your choice: ", {.fg = 15, .bg = 0, .row = 12, .col = 1});
}

// Each Up adds five minutes, so three take 45 to 60. time_adjust runs the other way: it falls by
// five for each press and ends at -15. The keys come at second 2 and the caller's "x" at second 3,
// so they are handled while get_input is still waiting, before the values are read.
TEST(SysopKeys, UpThreeTimesGivesFifteenMinutesAtOnce) {
    TestMachine tm;
    remote_setup(tm);
    for (int i = 0; i < 3; ++i) tm.sysop_presses(pc_key(kUp), 2);
    tm.caller_sends("x", 3);
    int before = -1, after = -1;
    std::string bar;
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        before = d.time_left;
        menu_key(d);
        after = d.time_left;
        // Columns 70 to 73 of row 25 hold the minutes left, right-aligned in four cells, which is
        // why "  60" is expected with two leading blanks.
        bar = tm.screen.row_text(25, 70, 73);
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(before, 45);
    EXPECT_EQ(after, 60);
    EXPECT_EQ(bar, "  60");
    EXPECT_EQ(r.door->time_adjust, -15);
}

TEST(SysopKeys, DownToZeroEndsTheDoorAtTheNextCheck) {
    TestMachine tm;
    remote_setup(tm);
    // Nine steps of five minutes use up exactly the 45 minutes of the drop file.
    for (int i = 0; i < 9; ++i) tm.sysop_presses(pc_key(kDown), 2);
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        wait_forever(d);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->time_left, 0);
    EXPECT_NE(tm.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
    EXPECT_LT(tm.elapsed_seconds(), 3.0);  // not at the next 30-second refresh
    EXPECT_EQ(line_of(tm.read_file("DOOR.SYS"), 19), "0");
}

// The level starts at 100 from the drop file and each arrow moves it by one. Right, Right, Left
// goes 101, 102, 101. The bar is searched for ")=" and the number together, so that the same
// digits elsewhere in row 25 do not count as a hit.
TEST(SysopKeys, ArrowsChangeTheLevelAndTheBarShowsIt) {
    struct Case {
        std::vector<uint8_t> keys;
        int level;
    };
    const Case cases[] = {{{kRight}, 101}, {{kLeft}, 99}, {{kRight, kRight, kLeft}, 101}, {{kLeft, kLeft}, 98}};
    for (const Case& c : cases) {
        TestMachine tm;
        remote_setup(tm);
        for (uint8_t k : c.keys) tm.sysop_presses(pc_key(k), 2);
        tm.caller_sends("x", 3);
        std::string bar;
        auto r = run_door(tm, [&](Door& d) {
            start(d);
            menu_key(d);
            bar = tm.screen.row_text(25);
        });
        EXPECT_EQ(r.door->security_level, c.level);
        EXPECT_NE(bar.find(")=" + std::to_string(c.level)), std::string::npos) << bar;
    }
}

// A toggle key shows the help line with the new state whether the help was on or off before, and a
// second press leaves it on. With help_before, Home at second 1 turns the help on first. Each flag
// starts off, so the two presses must give true and then false.
TEST(SysopKeys, TogglesAlwaysLeaveTheHelpVariantWithTheNewState) {
    struct Case {
        uint8_t key;
        // A pointer to member lets one loop check three different flags of the door; d.*c.flag
        // reads the one that belongs to the key of the case.
        bool DoorState::*flag;
        int column;  // of the Y/N on row 25
    };
    const Case cases[] = {{kF3, &DoorState::printer_on, 12},
                          {kF4, &DoorState::page_bell_on, 24},
                          {kF7, &DoorState::caller_alarm_on, 47}};
    for (const Case& c : cases) {
        for (bool help_before : {false, true}) {
            TestMachine tm;
            remote_setup(tm);
            if (help_before) tm.sysop_presses(pc_key(kHome), 1);
            tm.sysop_presses(pc_key(c.key), 2);
            tm.caller_sends("x", 3);
            tm.sysop_presses(pc_key(c.key), 4);
            tm.caller_sends("x", 5);
            std::vector<std::string> rows;
            std::vector<bool> flags, help;
            auto r = run_door(tm, [&](Door& d) {
                start(d);
                for (int i = 0; i < 2; ++i) {
                    menu_key(d);
                    rows.push_back(tm.screen.row_text(25));
                    flags.push_back(d.*c.flag);
                    help.push_back(d.help_line_shown);
                }
            });
            // Must be an ASSERT: if the run ended early, rows[0] and rows[1] below would not
            // exist.
            ASSERT_EQ(rows.size(), 2u);
            const std::string label = "key " + std::to_string(c.key) + (help_before ? " help on" : " help off");
            EXPECT_EQ(flags, (std::vector<bool>{true, false})) << label;
            EXPECT_EQ(help, (std::vector<bool>{true, true})) << label;
            EXPECT_EQ(rows[0].substr(0, 11), "  F3=Print[") << label << ": " << rows[0];
            // The columns in the cases count from 1 and string positions from 0, hence the - 1.
            EXPECT_EQ(rows[0][c.column - 1], 'Y') << label << ": " << rows[0];
            EXPECT_EQ(rows[1][c.column - 1], 'N') << label << ": " << rows[1];
        }
    }
}

TEST(SysopKeys, HomeSwitchesBetweenStatusBarAndHelp) {
    TestMachine tm;
    remote_setup(tm);
    tm.sysop_presses(pc_key(kHome), 2);
    tm.caller_sends("x", 3);
    tm.sysop_presses(pc_key(kHome), 4);
    tm.caller_sends("x", 5);
    std::vector<std::string> rows;
    run_door(tm, [&](Door& d) {
        start(d);
        rows.push_back(tm.screen.row_text(25));
        menu_key(d);
        rows.push_back(tm.screen.row_text(25));
        menu_key(d);
        rows.push_back(tm.screen.row_text(25));
    });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].substr(0, 11), "  F3=Print[");
    EXPECT_EQ(rows[2].substr(0, 1), "G");  // the status bar again
    // Column 1 is checked on its own above and left out here, so the bar drawn at the start may
    // differ in it. The rest, the minutes left included, must be the same as before the help was
    // shown.
    EXPECT_EQ(rows[2].substr(1), rows[0].substr(1));
}

// With the PCBoard types a key sets its letter, replaces the other letter, and clears the flag to
// a blank when pressed again: from " ", ALT-X twice gives "X" and then " ". With DOOR.SYS the flag
// stays as it was.
TEST(SysopKeys, SysopNextFlagOnlyForPcboardFormats) {
    struct Case {
        int16_t type;
        std::string flag;
        std::vector<uint8_t> keys;
        std::vector<std::string> expected;  // after each key
    };
    const Case cases[] = {
        {kDoorSys, " ", {kAltX, kAltX}, {" ", " "}},
        {kDoorSys, " ", {kAltN}, {" "}},
        {kPcboardSys, " ", {kAltX, kAltX}, {"X", " "}},
        {kPcboardSys, "N", {kAltX}, {"X"}},
        {kPcboardSys, " ", {kAltN, kAltN}, {"N", " "}},
        {kUsersSys, "X", {kAltN}, {"N"}},
    };
    for (const Case& c : cases) {
        TestMachine tm;
        remote_setup(tm);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // Key i comes at second 2 + 2i and the caller's answer one second later, so each
            // menu_key below sees exactly one sysop key. For i = 1 that is second 4 and second 5.
            tm.sysop_presses(pc_key(c.keys[i]), 2.0 + 2 * i);
            tm.caller_sends("x", 3.0 + 2 * i);
        }
        std::vector<std::string> flags;
        std::vector<char> shown;
        auto r = run_door(tm, [&](Door& d) {
            start(d);
            // Set after start, because the run really begins on a DOOR.SYS file. Only the type
            // held in memory changes, and the files on disk stay as remote_setup wrote them.
            d.drop_file_type = c.type;
            d.sysop_next_flag = c.flag;
            for (size_t i = 0; i < c.keys.size(); ++i) {
                menu_key(d);
                flags.push_back(d.sysop_next_flag);
                // The flag is also displayed locally, in row 24, column 74. The cell is collected
                // in each case but compared only for the PCBoard types.
                shown.push_back(static_cast<char>(tm.screen.at(24, 74).ch));
            }
        });
        EXPECT_EQ(flags, c.expected) << "type " << c.type << " from '" << c.flag << "'";
        if (c.type != kDoorSys) {
            for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(std::string(1, shown[i]), c.expected[i]);
        }
    }
}

TEST(SysopKeys, F9TwiceLeavesTheScreenBlankUntilTheNextOutput) {
    TestMachine tm;
    remote_setup(tm);
    tm.sysop_presses(pc_key(kF9), 2);
    tm.sysop_presses(pc_key(kF9), 3);
    tm.caller_sends("\r", 4);
    std::string blank_upper, after_off, status, later;
    bool display_on = false;
    run_door(tm, [&](Door& d) {
        start(d);
        draw_picture(d);
        // Both F9 presses fall within this one call, which the caller's Enter at second 4 ends.
        // The first blanks the picture, and the second turns the display on again without bringing
        // the picture back.
        get_input(d, {.max_length = 10, .echo_fg = 7, .prompt_fg = 13, .echo = true});
        for (int r = 1; r <= 23; ++r) blank_upper += tm.screen.row_text(r);
        status = tm.screen.row_text(25);
        display_on = d.local_display_on;
        show_text(d, "next output", {.fg = 15, .bg = 0, .row = 3, .col = 1});
        later = tm.screen.row_text(3, 1, 11);
    });
    // row_text gives rows of this screen at full width, blanks included, so 23 empty rows make
    // 1840 blanks.
    EXPECT_EQ(blank_upper, std::string(23 * 80, ' '));
    EXPECT_TRUE(display_on);
    EXPECT_EQ(status.substr(0, 1), "G");
    EXPECT_EQ(later, "next output");
}

TEST(SysopKeys, F9OffBlanksTheLocalScreenAndKeepsItQuiet) {
    TestMachine tm;
    remote_setup(tm);
    tm.sysop_presses(pc_key(kF9), 2);
    tm.caller_sends("a", 3);
    std::string screen_text;
    // Starts as the opposite of what is expected, so a run that never got as far as reading the
    // flag fails the check.
    bool display_on = true;
    run_door(tm, [&](Door& d) {
        start(d);
        draw_picture(d);
        menu_key(d);  // the echo of "a" is not drawn locally
        show_text(d, "hidden", {.fg = 15, .bg = 0, .row = 3, .col = 1});
        screen_text = tm.screen.dump_text(false);
        display_on = d.local_display_on;
    });
    EXPECT_FALSE(display_on);
    // Blanks and line breaks together must account for the whole dump, so no other character may
    // be left anywhere. That includes row 25, where the status bar was.
    EXPECT_EQ(std::count(screen_text.begin(), screen_text.end(), ' ') +
                  std::count(screen_text.begin(), screen_text.end(), '\n'),
              static_cast<long>(screen_text.size()));
    // With the display off the window covers the whole screen, rows 1 to 25, not just the part
    // above the status lines.
    EXPECT_EQ(tm.screen.window_top(), 1);
    EXPECT_EQ(tm.screen.window_bottom(), 25);
}

TEST(SysopKeys, F8EndsWithTheFarewellAndTheDropFileWrittenBack) {
    TestMachine tm;
    remote_setup(tm);
    // The level and the printer toggle are changed first, so that the drop file checked below
    // shows values from this run and not merely the ones it was written with.
    tm.sysop_presses(pc_key(kRight), 2);
    tm.sysop_presses(pc_key(kF3), 2);
    tm.sysop_presses(pc_key(kF8), 3);
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        wait_forever(d);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(tm.line.sent.find("Thank you for using "), std::string::npos);
    EXPECT_NE(tm.line.sent.find("Please wait while "), std::string::npos);
    const std::string written = tm.read_file("DOOR.SYS");
    EXPECT_EQ(line_of(written, 15), "101");
    EXPECT_EQ(line_of(written, 7), "Y");
    EXPECT_EQ(line_of(written, 19), "45");
    EXPECT_LT(tm.elapsed_seconds(), 4.0);
}

TEST(SysopKeys, OnlyLocalKeysReachTheHandler) {
    // Everything a caller's terminal sends for these keys, and the PC's own two-byte
    // forms (NUL + scan code) sent raw over the line.
    std::string all;
    for (std::string_view s : {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[1~", "\x1b[13~", "\x1b[14~",
                               "\x1b[15~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1bx", "\x1bn",
                               "\x1b", "\x1bOR", "\x1bOS"})
        all += s;
    for (uint8_t scan : {kUp, kDown, kLeft, kRight, kHome, kF3, kF4, kF7, kF8, kF9, kF10, kAltX, kAltN})
        all += pc_key(scan);
    TestMachine tm;
    remote_setup(tm);
    tm.caller_sends(all, 2);
    tm.caller_sends("\r", 3);
    std::string typed;
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        d.drop_file_type = kPcboardSys;  // so ALT-X/ALT-N would have something to change
        d.sysop_next_flag = " ";
        get_input(d, {.echo_fg = 7, .prompt_fg = 13, .echo = true});
        typed = d.input_text;
    });
    EXPECT_FALSE(r.ended);
    const Door& d = *r.door;
    EXPECT_EQ(d.time_adjust, 0);
    EXPECT_EQ(d.security_level, 100);
    EXPECT_FALSE(d.printer_on);
    EXPECT_FALSE(d.page_bell_on);
    EXPECT_FALSE(d.caller_alarm_on);
    EXPECT_FALSE(d.help_line_shown);
    EXPECT_TRUE(d.local_display_on);
    EXPECT_FALSE(d.chat_active);
    EXPECT_EQ(d.sysop_next_flag, " ");
    EXPECT_EQ(count(tm.line.sent, "Sysop"), 0u);
    // The sequences were the caller's extended keys, which a line ignores: none typed a
    // letter. What follows an ESC that starts no sequence is typed (x, n), and so is the
    // scan byte of a raw NUL + scan code (NUL is no key).
    EXPECT_EQ(typed.substr(0, 6), "xnHPKM");
}

TEST(SysopKeys, KeysWithoutAMeaningDoNothing) {
    TestMachine tm;
    remote_setup(tm);
    for (uint8_t scan : {0x3B, 0x3C, 0x40, 0x49, 0x51, 0x4F, 0x52, 0x53, 0x85, 0x86}) tm.sysop_presses(pc_key(scan), 2);
    tm.caller_sends("x", 3);
    std::string screen_before, screen_after;
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        draw_picture(d);
        screen_before = tm.screen.dump_text(false);
        menu_key(d);
        screen_after = tm.screen.dump_text(false);
    });
    // Only the caller's "x" was echoed, at the cursor after "Your choice: ".
    ASSERT_EQ(screen_before.size(), screen_after.size());
    // The two dumps are compared position by position, which needs the equal sizes asserted above.
    // The one allowed difference is the echoed "x"; a redrawn bar or a stray character would raise
    // the count.
    size_t differ = 0;
    for (size_t i = 0; i < screen_before.size(); ++i) differ += screen_before[i] != screen_after[i];
    EXPECT_EQ(differ, 1u);
    EXPECT_EQ(r.door->time_adjust, 0);
    EXPECT_EQ(r.door->security_level, 100);
    EXPECT_FALSE(r.door->help_line_shown);
    EXPECT_EQ(count(tm.line.sent, "Sysop"), 0u);
}

// --- chat -----------------------------------------------------------------------------

DateTime at(int h, int m, int s) {
    // Keeps the date of default_start and changes only the time, so the scripted moments fall on
    // the day the harness starts from.
    DateTime t = default_start();
    t.hour = h;
    t.minute = m;
    t.second = s;
    return t;
}

// Adds one to the day without carrying into the month, so it holds only while the date of
// default_start is not the last day of its month.
DateTime next_day(int h, int m, int s) {
    DateTime t = at(h, m, s);
    t.day += 1;
    return t;
}

// The chat runs from 23:58:05 to 00:03:05, five minutes that are given back to the caller.
// time_adjust becomes -5, with the same sign as for minutes added with Up. The input is
// interrupted after "ab" and must go on as if nothing had happened, so the later "c" makes it
// "abc".
TEST(SysopChat, AcrossMidnightCreditsFiveMinutesAndRestoresTheCallersView) {
    TestMachine tm(at(23, 57, 50));
    remote_setup(tm);
    tm.caller_sends("ab", at(23, 57, 55));
    tm.sysop_presses(pc_key(kF10), at(23, 58, 5));
    tm.caller_sends("hello sysop\r", at(23, 59, 0));
    tm.sysop_presses("h", at(23, 59, 30));
    tm.sysop_presses("i", at(23, 59, 31));
    tm.sysop_presses("\r", at(23, 59, 32));
    tm.sysop_presses(pc_key(kF10), at(23, 59, 40));  // ignored: a chat is running
    tm.caller_sends("bye\r", next_day(0, 2, 0));
    tm.sysop_presses("\x1b", next_day(0, 3, 5));
    tm.caller_sends("\r", next_day(0, 3, 20));  // the prompt after the chat
    tm.caller_sends("c\r", next_day(0, 3, 30));   // the interrupted input goes on
    std::string typed;
    std::vector<uint16_t> local_after;
    bool chat_after = true;
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        draw_picture(d);
        get_input(d, {.max_length = 20, .echo_fg = 10, .prompt_fg = 13, .echo = true});
        typed = d.input_text;
        chat_after = d.chat_active;
        // Taken inside the run body, before anything the door may do to the local screen once the
        // body returns.
        local_after = local_cells(tm.screen);
    });
    ASSERT_FALSE(r.timed_out);
    const Door& d = *r.door;
    EXPECT_EQ(d.time_adjust, -5);
    EXPECT_FALSE(chat_after);
    EXPECT_EQ(typed, "abc");
    EXPECT_EQ(count(tm.line.sent, "Sysop CHAT active at 23:58"), 1u);
    // Counted without the time as well, so a second chat opened by the F10 at 23:59:40 would show
    // up here as 2.
    EXPECT_EQ(count(tm.line.sent, "Sysop CHAT active"), 1u);
    EXPECT_EQ(count(tm.line.sent, "Sysop CHAT ended at 00:03"), 1u);
    // Both sides typed into the chat, one line each, from row 3.
    {
        const size_t ended = tm.line.sent.find("Sysop CHAT ended");
        ASSERT_NE(ended, std::string::npos);
        // Cut just before the closing message, so this view is the chat screen as the caller saw
        // it at the end of the chat.
        CallerView chat_view(tm.line.sent.substr(0, ended));
        EXPECT_EQ(chat_view.screen.row_text(1, 1, 26), "Sysop CHAT active at 23:58");
        EXPECT_EQ(chat_view.screen.row_text(3, 1, 11), "hello sysop");
        EXPECT_EQ(chat_view.screen.at(3, 1).attr, 0x0A);  // light green echo
        // The blank after "hi" shows that the line ends there and that the caller's next line did
        // not run on in the same row.
        EXPECT_EQ(chat_view.screen.row_text(4, 1, 3), "hi ");
        EXPECT_EQ(chat_view.screen.row_text(5, 1, 4), "bye ");
    }

    // The caller's view just before the chat cleared the screen, and at the end
    // (before the "c" the caller typed afterwards).
    const std::string& sent = tm.line.sent;
    const size_t chat = sent.find("Sysop CHAT active");
    ASSERT_NE(chat, std::string::npos);
    const size_t clear = sent.rfind("\x1b[2J", chat);
    ASSERT_NE(clear, std::string::npos);
    // Searching back from clear - 1 skips the ESC of the clear sequence itself and finds the one
    // before it. Cutting there leaves out everything that belongs to the chat's own clearing of
    // the screen.
    const size_t clear_start = sent.rfind('\x1b', clear - 1);  // its colour sequence
    CallerView before(sent.substr(0, clear_start));
    // The last 'c' sent is the echo of the caller's "c", so the cut gives the screen just before
    // it. This holds only while the door sends no other lower-case c after that echo.
    const size_t c_echo = sent.rfind('c');
    CallerView after(sent.substr(0, c_echo));
    // The "c" landed where "ab" ended, in the echo colour.
    EXPECT_EQ(after.cells(), before.cells()) << differing_rows(after.cells(), before.cells());
    EXPECT_EQ(before.screen.row_text(2, 5, 23), "Gallery of the week");
    EXPECT_EQ(before.screen.row_text(12, 1, 15), "Your choice: ab");
    // The local console shows the same picture (with the "c" the caller typed after).
    CallerView final_view(sent);
    EXPECT_EQ(local_after, final_view.cells()) << differing_rows(local_after, final_view.cells());
    EXPECT_EQ(final_view.screen.row_text(12, 1, 16), "Your choice: abc");
}

// F9 turns the display off before F10 opens the chat, and it must be off again afterwards. The
// Enter at second 12 answers the pause after the chat, and the one at 14 ends the input that was
// interrupted.
TEST(SysopChat, RestoresALocalDisplayThatWasOff) {
    TestMachine tm;
    remote_setup(tm);
    tm.sysop_presses(pc_key(kF9), 2);
    tm.sysop_presses(pc_key(kF10), 3);
    tm.sysop_presses("\x1b", 10);
    tm.caller_sends("\r", 12);
    tm.caller_sends("\r", 14);
    std::string screen_text;
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        draw_picture(d);
        get_input(d, {.max_length = 10, .echo_fg = 7, .prompt_fg = 13, .echo = true});
        screen_text = tm.screen.dump_text(false);
    });
    EXPECT_FALSE(r.door->local_display_on);
    EXPECT_FALSE(r.door->chat_active);
    // The chat lasts seven seconds, from second 3 to second 10, which earns no minutes.
    EXPECT_EQ(r.door->time_adjust, 0);
    // The chat was shown locally (its text went through the console) but the screen
    // was cleared again when the display went back off.
    EXPECT_EQ(std::count(screen_text.begin(), screen_text.end(), ' ') +
                  std::count(screen_text.begin(), screen_text.end(), '\n'),
              static_cast<long>(screen_text.size()));
    EXPECT_EQ(count(tm.line.sent, "Sysop CHAT ended"), 1u);
}

// --- shell ----------------------------------------------------------------------------

struct FakeShell : Shell {
    TestMachine& tm;
    int runs = 0;
    std::string screen_during;
    int window_top = 0, window_bottom = 0;
    std::function<void()> during;  // what happens while the sysop is away
    bool told_to_end = false;      // the watch said the run must end
    explicit FakeShell(TestMachine& t) : tm(t) {}
    // Stands in for the sysop's time in the shell. It records the screen and window as the door
    // handed them over, lets during act, moves the clock and only then asks the watch. That order
    // matters: a carrier dropped in during has to have happened before must_end is called.
    void run(const ShellWatch& watch) override {
        ++runs;
        screen_during = tm.screen.dump_text(false);
        window_top = tm.screen.window_top();
        window_bottom = tm.screen.window_bottom();
        if (during) during();
        // 400 seconds pass here, so a script that answers after the shell must do so later than
        // that: one pressed at second 2 gives way at about 402.
        tm.clock.advance_ms(400 * 1000);  // the sysop stays away a while
        told_to_end = watch.must_end();
    }
};

// back: when the caller answers the prompt after the shell (seconds after start).
void shell_run(TestMachine& tm, Shell* shell, double back, std::string& typed, std::string& sent_at_end) {
    remote_setup(tm);
    // May be null, which stands for a machine without a shell.
    tm.machine.shell = shell;
    tm.caller_sends("ab", 2);
    tm.sysop_presses(pc_key(0x3F), 3);  // F5
    tm.caller_sends("\r", back);
    // The Enter before this answers the pause after the shell. Ten seconds later the "c" joins the
    // "ab" typed before F5, and the input ends as "abc".
    tm.caller_sends("c\r", back + 10);
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        draw_picture(d);
        get_input(d, {.max_length = 20, .echo_fg = 10, .prompt_fg = 13, .echo = true});
        typed = d.input_text;
        sent_at_end = tm.line.sent;
    });
    EXPECT_FALSE(r.ended);
    EXPECT_FALSE(r.timed_out);
}

TEST(SysopShell, F5TellsTheCallerRunsTheShellAndRepaints) {
    TestMachine tm;
    FakeShell shell(tm);
    std::string typed, sent;
    shell_run(tm, &shell, 500, typed, sent);
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(shell.window_top, 1);
    EXPECT_EQ(shell.window_bottom, 25);
    std::string blank;
    // Builds an empty screen in the form dump_text gives: 25 rows of 80 blanks with a line break
    // between rows but none after the last.
    for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + (r < 24 ? "\n" : "");
    EXPECT_EQ(shell.screen_during, blank);
    EXPECT_EQ(typed, "abc");

    const size_t gone = sent.find("Sysop has exited to DOS ...");
    ASSERT_NE(gone, std::string::npos);
    EXPECT_NE(sent.find("I'm back. Thanks for waiting!", gone), std::string::npos);
    CallerView before(sent.substr(0, gone));
    const size_t c_echo = sent.rfind('c');
    CallerView after(sent.substr(0, c_echo));
    // "Sysop has exited" was preceded by a line end; the picture before that is what
    // comes back.
    EXPECT_EQ(after.cells(), before.cells()) << differing_rows(after.cells(), before.cells());
    // Here nothing is cut off, so the "c" typed after the shell must stand in the same place on
    // both screens.
    EXPECT_EQ(local_cells(tm.screen), CallerView(sent).cells())
        << differing_rows(local_cells(tm.screen), CallerView(sent).cells());
}

// The run is watched while the shell runs: a caller who hangs up meanwhile ends it when
// the shell gives way (no "I'm back", the drop file written back with the time spent), a
// quiet line leaves the shell to the sysop.
TEST(SysopShell, TheCallerHangingUpMeanwhileEndsTheRun) {
    struct Case {
        const char* name;
        bool hangs_up;
    };
    for (const Case& c : {Case{"quiet line", false}, Case{"caller hangs up", true}}) {
        TestMachine tm;
        FakeShell shell(tm);
        // Runs while the shell is active, so the line is already dead when the watch is asked and
        // when the door takes over again.
        if (c.hangs_up) shell.during = [&tm] { tm.line.drop_carrier(); };
        remote_setup(tm);
        tm.machine.shell = &shell;
        tm.sysop_presses(pc_key(0x3F), 2);  // F5
        tm.caller_sends("\r", 410);  // the pause after the shell
        tm.caller_sends("x", 420);   // the menu's key
        auto r = run_door(tm, [&](Door& d) {
            start(d);
            menu_key(d);
        });
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(shell.told_to_end, c.hangs_up) << c.name;
        EXPECT_EQ(r.ended, c.hangs_up) << c.name;
        // Compares two truth values: the message must be missing exactly when the caller hung up,
        // and present when the line was quiet.
        EXPECT_EQ(tm.line.sent.find("I'm back.") == std::string::npos, c.hangs_up) << c.name;
        if (c.hangs_up) {
            EXPECT_EQ(r.door->end_reason, "carrier lost");
            // The shell took 400 seconds, more than six minutes, so the minutes written back must
            // be below the 45 the run began with.
            EXPECT_LT(std::stoi(line_of(tm.read_file("DOOR.SYS"), 19)), 45) << tm.read_file("DOOR.SYS");
        }
    }
}

// Without a shell the door sends the same messages and makes the same pause, but no 400 seconds go
// by. The caller can therefore answer at second 10 already.
TEST(SysopShell, WithoutAShellTheDoorJustCarriesOn) {
    TestMachine tm;
    std::string typed, sent;
    shell_run(tm, nullptr, 10, typed, sent);
    EXPECT_EQ(typed, "abc");
    EXPECT_NE(sent.find("I'm back. Thanks for waiting!"), std::string::npos);
}

// A chat or shell started while a prompt waits: the chat's lines each end with a line
// end, and the prompt, answered afterwards, leaves both screens as a plain answer would.
TEST(SysopKeys, ChatAndShellDuringAPromptLeaveThePromptAsItWas) {
    struct Outcome {
        std::vector<uint16_t> caller, local;
        std::string sent;
        // Starts as true so that a run which never came back from prompt_enter fails the check for
        // false.
        bool pending = true;
    };
    // Plays one run and returns both final screens. A scan of 0 means no sysop key at all, and
    // that run is the yardstick for the other two. The prompt is answered at second 13 in the
    // plain run, at 30 after the chat and at 420 after the shell.
    auto run = [](int scan) {
        TestMachine tm;
        FakeShell shell(tm);
        remote_setup(tm);
        tm.machine.shell = &shell;
        double back = 3;
        if (scan != 0) tm.sysop_presses(pc_key(static_cast<uint8_t>(scan)), 2);
        if (scan == kF10) {
            tm.caller_sends("hi\r", 3);
            tm.caller_sends("yo\r", 4);
            tm.sysop_presses("\x1b", 5);
            back = 20;
        }
        if (scan == 0x3F) back = 410;  // the shell keeps the sysop 400 s
        if (scan != 0) tm.caller_sends("\r", back);  // the pause after the chat or shell
        tm.caller_sends("\r", back + 10);               // the prompt that was waiting
        Outcome out;
        auto r = run_door(tm, [&](Door& d) {
            start(d);
            draw_picture(d);
            prompt_enter(d);
            out.pending = d.prompt_pending;
        });
        EXPECT_FALSE(r.timed_out);
        EXPECT_FALSE(r.ended);
        out.sent = tm.line.sent;
        out.caller = CallerView(out.sent).cells();
        out.local = local_cells(tm.screen);
        return out;
    };
    const Outcome plain = run(0);
    // kF10 is a uint8_t and 0x3F an int. The list needs a single type, hence int{kF10}.
    for (int scan : {int{kF10}, 0x3F}) {
        const std::string label = scan == kF10 ? "chat" : "shell";
        const Outcome o = run(scan);
        EXPECT_FALSE(o.pending) << label;
        if (scan == kF10) {
            const size_t ended = o.sent.find("Sysop CHAT ended");
            ASSERT_NE(ended, std::string::npos);
            CallerView chat_view(o.sent.substr(0, ended));
            EXPECT_EQ(chat_view.screen.row_text(3, 1, 3), "hi ") << label;
            EXPECT_EQ(chat_view.screen.row_text(4, 1, 3), "yo ") << label;
        }
        // Text and colours of rows 1 to 23 must match the run without interruption, so nothing of
        // the chat or shell may remain on the caller's screen.
        EXPECT_EQ(o.caller, plain.caller) << label << "\n" << differing_rows(o.caller, plain.caller);
        EXPECT_EQ(o.local, plain.local) << label << "\n" << differing_rows(o.local, plain.local);
    }
}

// --- repaint ----------------------------------------------------------------------------

TEST(RepaintScreen, RunsOfOneColourRowsOneToTwentyThreeLineEndsOnTwentyTwo) {
    TestMachine tm;
    remote_setup(tm);
    std::string sent;
    auto r = run_door(tm, [&](Door& d) {
        start(d);
        PcScreen::Cells cells;
        // Cells here have the same layout as in CallerView::cells. This fills the screen with
        // blanks in attribute 0x07, light grey on black, so only the cells set below break the
        // runs.
        cells.fill(' ' | 0x07 << 8);
        cells[0] = 'A' | 0x1E << 8;  // yellow on blue
        cells[1] = 'B' | 0x1E << 8;
        cells[2] = 'C' | 0x8F << 8;  // bright white blinking
        for (int c = 0; c < 80; ++c) {
            // Indexes count from 0, so 23 * 80 is the first cell of row 24. The characters '$' and
            // '%' are used nowhere else in the picture, which makes a leak of these rows easy to
            // find.
            cells[23 * 80 + c] = '$' | 0x70 << 8;  // rows 24 and 25 are never sent
            cells[24 * 80 + c] = '%' | 0x70 << 8;
        }
        // Remembers how much was sent before the repaint, so that the output of start is not mixed
        // into the bytes compared below.
        const size_t mark = tm.line.sent.size();
        repaint_screen(d, cells);
        sent = tm.line.sent.substr(mark);
    });
    ASSERT_FALSE(sent.empty());
    const std::string esc = "\x1b";
    const std::string clear = esc + "[1;37;40m" + esc + "[2J" + esc + "[H";  // the caller's cursor homed too
    ASSERT_EQ(sent.substr(0, clear.size()), clear);
    // The row is spelled out run by run: "AB" in columns 1 and 2, "C" in 3, one blank in 4 and the
    // other 76 blanks from column 5 to 80. A colour change first sends the new cell on its own,
    // and only the cells after it are gathered into a run.
    const std::string row1 = esc + "[1;1f" + esc + "[1;33;44mAB" + esc + "[0m" +    // the run so far
                             esc + "[1;3f" + esc + "[1;37;40m" + esc + "[5;37;40mC" + esc + "[0m" +  // the new cell alone
                             esc + "[1;4f" + esc + "[1;37;40m" + esc + "[5;37;40m" + esc + "[0m" +  // its empty run
                             esc + "[1;4f" + esc + "[0;37;40m " + esc + "[0m" +   // colour changes again
                             esc + "[1;5f" + esc + "[0;37;40m" + std::string(76, ' ') + esc + "[0m\r\n";
    EXPECT_EQ(sent.substr(clear.size(), row1.size()), row1);
    // Rows 1 to 22 each end with a line end and row 23 does not, since one there would move the
    // cursor on below the picture.
    EXPECT_EQ(count(sent, "\r\n"), 22u);
    const std::string reset = esc + "[0m";
    EXPECT_EQ(sent.substr(sent.size() - reset.size()), reset);  // no line end after row 23
    EXPECT_EQ(sent.find('$'), std::string::npos);
    EXPECT_EQ(sent.find('%'), std::string::npos);
    // Row 23 is one run of 80 blanks at its own position.
    EXPECT_NE(sent.find(esc + "[23;1f" + esc + "[0;37;40m" + std::string(80, ' ') + esc + "[0m"), std::string::npos);
    EXPECT_FALSE(r.timed_out);
}

}  // namespace
}  // namespace gw::test
