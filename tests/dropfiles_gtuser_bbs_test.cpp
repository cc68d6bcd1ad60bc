// GTUSER.BBS: one line of items, read only.
#include <gtest/gtest.h>

#include "dropfiles/gtuser_bbs.h"
#include "dropfiles/registry.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// The clock stands at 10:30.
const std::string kLine = "A JOHN SMITH X 9600,2400 ANSI 12/20/26 60 45 10:20";
// Worked from kLine at 10:30: the smaller minute count, 45, less the 10 minutes since the 10:20
// logon gives 35. In "9600,2400" the first number is the locked speed and the second the baud
// rate. Level 52 stands for the letter A, and 10:20 is minute 620.
const std::string kState =
    "type=9 name=JOHN SMITH|first=JOHN|level=52 mins=35 node=0 port=0 baud=2400|locked=9600|ansi=1 "
    "remote_ansi=0 logon=10:20/620 times=0 last=12/20/26 up=0 dn=0 ec=0 display=1";

using Case = RoundTripCase;  // no writer: only input and state

class GtuserRead : public ::testing::TestWithParam<Case> {};

// With a null writer check_round_trip returns once the state is compared, so the rows leave run
// and output at their defaults.
TEST_P(GtuserRead, FillsTheDoorState) {
    check_round_trip({read_gtuser_bbs, nullptr, "gtuser.bbs", "GTUSER.BBS"}, GetParam());
}

// A single speed fills the baud rate and leaves locked empty, and so does LOCAL. A last name of
// ";" leaves JOHN followed by two blanks in the full name. Level characters count downwards: '5'
// gives 62 - 5 = 57, and '#', neither digit nor letter, gives 63. For the clamped case, 99999 - 10
// = 99989 is beyond int16_t and becomes 32767.
INSTANTIATE_TEST_SUITE_P(
    Cases, GtuserRead,
    ::testing::Values(
        Case{"crlf", kLine + "\r\n", kState},
        Case{"lf_and_blanks_around", "  " + kLine + "  \n", kState},
        Case{"no_terminator", kLine, kState},
        Case{"single_speed", "A JOHN SMITH X 2400 ANSI 12/20/26 60 45 10:20\r\n",
             state_with(kState, "locked=9600", "locked=")},
        Case{"local_speed", "A JOHN SMITH X LOCAL ANSI 12/20/26 60 45 10:20\r\n",
             state_with(kState, "baud=2400|locked=9600", "baud=LOCAL|locked=")},
        Case{"no_ansi", "A JOHN SMITH X 9600,2400 TTY 12/20/26 60 45 10:20\r\n",
             state_with(kState, "ansi=1", "ansi=0")},
        Case{"no_last_name", "A JOHN ; X 9600,2400 ANSI 12/20/26 60 45 10:20\r\n",
             state_with(kState, "name=JOHN SMITH", "name=JOHN  ")},
        Case{"digit_level", "5 JOHN SMITH X 9600,2400 ANSI 12/20/26 60 45 10:20\r\n",
             state_with(kState, "level=52", "level=57")},
        Case{"other_level", "# JOHN SMITH X 9600,2400 ANSI 12/20/26 60 45 10:20\r\n",
             state_with(kState, "level=52", "level=63")},
        Case{"logon_before_midnight", "A JOHN SMITH X 9600,2400 ANSI 12/20/26 60 45 23:50\r\n",
             state_with(kState, "mins=35 node=0 port=0 baud=2400|locked=9600|ansi=1 remote_ansi=0 logon=10:20/620",
                        "mins=845 node=0 port=0 baud=2400|locked=9600|ansi=1 remote_ansi=0 logon=23:50/1430")},
        Case{"minutes_beyond_the_field_are_clamped",
             "A JOHN SMITH X 9600,2400 ANSI 12/20/26 99999 99999 10:20\r\n",
             state_with(kState, "mins=35", "mins=32767")},
        Case{"only_first_line", kLine + "\r\nSECOND LINE\r\n", kState}),
    CaseName());

// The one line's blank-separated words: the access character, the names, an unused
// item (word 4), speed, terminal, date, the two minute counts, the logon time (the clock stands
// at 10:30). The terminal is "TTY" but where "ANSI" is under test.
using D = DoorState;
// The line column counts words here. The {} before a base only fills the written column, which is
// not compared without a writer. The bases of words 8 and 9 differ so that each count gets its
// turn as the smaller one: 45 against 70 gives 45 - 10 = 35, and 60 against 50 gives 50 - 10 = 40.
const std::vector<LineRow> kLayout = {
    {1, "security_level", &D::security_level, "A", "52"},
    {2, "user_first_name", &D::user_first_name, "JOHN", "JOHN"},
    {3, "user_last_name", &D::user_last_name, "SMITH", "SMITH"},
    {3, "user_name", &D::user_name, "SMITH", "JOHN SMITH"},
    {5, "baud_rate", &D::baud_rate, "9600,2400", "2400"},
    {5, "locked_baud", &D::locked_baud, "9600,2400", "9600"},
    {6, "ansi_graphics", &D::ansi_graphics, "ANSI", "true", {}, "TTY"},
    {7, "last_call_date", &D::last_call_date, "12/20/26", "12/20/26"},
    {8, "minutes_remaining", &D::minutes_remaining, "45", "35", {}, "60"},
    {9, "minutes_remaining", &D::minutes_remaining, "50", "40", {}, "70"},
    {10, "logon_time", &D::logon_time, "10:20", "10:20"},
    {10, "logon_minute", &D::logon_minute, "10:20", "620"},
    {0, "local_display_on", &D::local_display_on, "", "true"},
};

// Stands in for crlf as the layout's join function. Word 4 has no row, so lines_for supplies an
// empty string and two blanks end up between words 3 and 5. The rows therefore also expect the
// reader to count an empty item between neighbouring blanks; if it merged them, the speed and
// everything after it would move up by one.
std::string words(const std::vector<std::string>& items) {
    std::string line;
    for (const std::string& w : items) line += (line.empty() ? "" : " ") + w;
    return line + "\r\n";
}

class GtuserLayout : public ::testing::TestWithParam<LineRow> {};

// The run effects stay empty because check_line_row stops after the field is read when there is no
// writer.
TEST_P(GtuserLayout, Read) {
    check_line_row({{read_gtuser_bbs, nullptr, "gtuser.bbs", "GTUSER.BBS"}, {}, words}, kLayout,
                   GetParam());
}

INSTANTIATE_TEST_SUITE_P(Words, GtuserLayout, ::testing::ValuesIn(kLayout), RowName{"word_"});

// The ends of each range fix the whole scale: digits run from 62 down to 53, capitals from 52 to
// 27 and small letters from 26 to 1, with no gap between the ranges. A byte above 127, such as
// 0xC4, must land on 63 like other unknown characters.
TEST(GtuserBbs, AccessLevels) {
    EXPECT_EQ(gtuser_level('0'), 62);
    EXPECT_EQ(gtuser_level('9'), 53);
    EXPECT_EQ(gtuser_level('A'), 52);
    EXPECT_EQ(gtuser_level('Z'), 27);
    EXPECT_EQ(gtuser_level('a'), 26);
    EXPECT_EQ(gtuser_level('z'), 1);
    EXPECT_EQ(gtuser_level(0xC4), 63);
}

// An empty file and a line of blanks share a location but not a code: 62 when there is nothing to
// read, 5 when the line holds no items. The few line has nine items instead of ten, one minute
// count being left out.
TEST(GtuserBbs, FailuresEndInTheFatalReport) {
    const std::string empty;
    const std::string blank = "   \r\n";
    const std::string few = "A JOHN SMITH X 2400 ANSI 12/20/26 60 10:20\r\n";
    EXPECT_EQ(failure_of(read_gtuser_bbs, "GTUSER.BBS", nullptr), failure_text(53, 45));
    EXPECT_EQ(failure_of(read_gtuser_bbs, "GTUSER.BBS", &empty), failure_text(62, 46));
    EXPECT_EQ(failure_of(read_gtuser_bbs, "GTUSER.BBS", &blank), failure_text(5, 46));
    EXPECT_EQ(failure_of(read_gtuser_bbs, "GTUSER.BBS", &few), failure_text(5, 46));
}

// The format must be found from a full DOS path, not just the bare name. ASSERT_NE ends the test
// before a null f would be dereferenced.
TEST(GtuserBbs, HasNoWriter) {
    const DropFormat* f = choose_drop_format("C:\\GT\\GTUSER.BBS");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->write, nullptr);
}

}  // namespace
}  // namespace gw
