// DORINFOx.DEF: read as a BBS writes it, written back after a run.
#include <gtest/gtest.h>

#include "dropfiles/dorinfo_def.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// Lines are numbered from 1 in the edits passed to with, so {4, "COM0"} replaces the port and {11,
// ...} the level. A case changes only the lines it is about and takes the rest from here.
const std::vector<std::string> kBase = {
    "GLIMMER BBS", "JANE", "SYSOP", "COM2", "2400 BAUD,N,8,1", "0",
    "JOHN",        "SMITH", "SPRINGFIELD, IL", "1", "10", "35",
};
const std::string kState =
    "type=6 name=JOHN SMITH|first=JOHN|level=10 mins=35 node=1 port=2 baud=2400|locked=2400|"
    "ansi=1 remote_ansi=0 logon=10:30/630 times=1 last=01-01-80 up=0 dn=0 ec=0 display=1";
const RunEffects kRun{.time_left = 20, .minutes_used = 15};
// The writer sets a blank before a number that is not negative, so level 10 comes back as " 10"
// even where the BBS wrote "10". The other ten lines must return unchanged.
const std::vector<std::string> kBack = with(kBase, {{11, " 10"}, {12, " 20"}});

// Rows that name no host and path have DORINFO1.DEF in the door directory.
using Case = RoundTripCase;

// Holds no state of its own: check_round_trip builds a fresh DropRun for each case, so no file or
// door setting carries over to the next one.
class DorinfoRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(DorinfoRoundTrip, ReadsAndWritesBack) {
    // The format has no extra_of, so a row's extra column is not compared here. It is given as {}
    // only to reach host and path. A row that sets host must set path as well, because the two are
    // then both taken from the row.
    check_round_trip({read_dorinfo_def, write_dorinfo_def, "DORINFO1.DEF", "DORINFO1.DEF"},
                     GetParam());
}

// Must stay below kState, since constants in one file are initialised in order. If the searched
// text is not in kState, state_with returns a "state_with: no ..." message, and the cases that use
// it fail instead of silently comparing the unchanged state.
const std::string kLocal = state_with(kState, "port=2 baud=2400|locked=2400", "port=0 baud=LOCAL|locked=LOCAL");

// The state column is checked before the run's effects and the output column after the writer, so
// carrier loss still expects port 2 in the state and COM0 only in the file. Output ends its lines
// with CR LF even when the input had LF alone. For the level case, 10 - 15 = -5 is written without
// a blank, while 0 minutes becomes " 0". Minutes of -40000 stop at the int16_t minimum, -32768. A
// file of five lines is read with empty names and zero numbers, yet is written back with all
// twelve lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, DorinfoRoundTrip,
    ::testing::Values(
        Case{"twelve_lines", crlf(kBase), kState, kRun, crlf(kBack)},
        Case{"linux_node_dir_lf_only", lf(kBase), kState, kRun, crlf(kBack), {},
             "node1/dorinfo1.def", "NODE1/DORINFO1.DEF"},
        Case{"node_from_name", crlf(kBase), state_with(kState, "node=1", "node=3"), kRun,
             crlf(kBack), {}, "ra/DORINFO3.DEF", "RA\\DORINFO3.DEF"},
        Case{"letter_in_name_is_node_1", crlf(kBase), kState, kRun, crlf(kBack), {}, "DORINFOA.DEF",
             "DORINFOA.DEF"},
        Case{"no_digit_is_node_1", crlf(kBase), kState, kRun, crlf(kBack), {}, "DORINFO.DEF",
             "DORINFO.DEF"},
        Case{"com0_is_local_and_stays_com0", crlf(with(kBase, {{4, "COM0"}})), kLocal, kRun,
             crlf(with(kBack, {{4, "COM0"}}))},
        Case{"carrier_loss_writes_com0", crlf(kBase), kState,
             RunEffects{.time_left = 20, .became_local = true}, crlf(with(kBack, {{4, "COM0"}}))},
        Case{"speed_without_blank_leaves_baud_empty", crlf(with(kBase, {{5, "2400"}})),
             state_with(kState, "baud=2400|locked=2400", "baud=|locked="), kRun,
             crlf(with(kBack, {{5, "2400"}}))},
        Case{"graphics_0_is_no_ansi", crlf(with(kBase, {{10, " 0"}})),
             state_with(kState, "ansi=1", "ansi=0"), kRun, crlf(with(kBack, {{10, "0"}}))},
        Case{"graphics_2_is_ansi", crlf(with(kBase, {{10, "2"}})), kState, kRun,
             crlf(with(kBack, {{10, "2"}}))},
        Case{"level_changed_by_sysop", crlf(kBase), kState,
             RunEffects{.time_left = 0, .level_delta = -15},
             crlf(with(kBack, {{11, "-5"}, {12, " 0"}}))},
        Case{"minutes_beyond_the_field_are_clamped", crlf(with(kBase, {{12, "-40000"}})),
             state_with(kState, "mins=35", "mins=-32768"), kRun, crlf(kBack)},
        Case{"thirteenth_line_kept", crlf(with(kBase, {{13, "EXTRA"}})), kState, kRun,
             crlf(with(kBack, {{13, "EXTRA"}}))},
        Case{"empty_thirteenth_line_dropped", crlf(with(kBase, {{13, ""}})), kState, kRun,
             crlf(kBack)},
        Case{"bbs_name_trimmed", crlf(with(kBase, {{1, "  GLIMMER BBS  "}, {7, " JOHN "}})), kState,
             kRun, crlf(kBack)},
        Case{"short_file_missing_lines_empty", crlf(first_lines(kBase, 5)),
             "type=6 name= |first=|level=0 mins=0 node=1 port=2 baud=2400|locked=2400|ansi=1 "
             "remote_ansi=0 logon=10:30/630 times=1 last=01-01-80 up=0 dn=0 ec=0 display=1",
             kRun,
             crlf({"GLIMMER BBS", "JANE", "SYSOP", "COM2", "2400 BAUD,N,8,1", "", "", "", "", "",
                   " 0", " 20"})}),
    CaseName());

// DORINFO3.DEF: the node is the digit in the name.
using D = DoorState;
const std::vector<LineRow> kLayout = {
    {1, "drop_file_bbs_name", &D::drop_file_bbs_name, "GLIMMER BBS", "GLIMMER BBS", "GLIMMER BBS"},
    {2, "drop_file_sysop_first_name", {}, "JANE", "", "JANE"},
    {3, "drop_file_sysop_last_name", {}, "SYSOP", "", "SYSOP"},
    {4, "com_port_text", &D::com_port_text, "COM2", "COM2", "COM2"},
    {4, "com_port", &D::com_port, "COM2", "2", "COM2"},
    {5, "baud_rate", &D::baud_rate, "2400 BAUD,N,8,1", "2400", "2400 BAUD,N,8,1"},
    {6, "record_locking_text", &D::record_locking_text, "0", "0", "0"},
    {7, "user_first_name", &D::user_first_name, "JOHN", "JOHN", "JOHN"},
    {8, "user_last_name", &D::user_last_name, "SMITH", "SMITH", "SMITH"},
    {9, "user_city", &D::user_city, "SPRINGFIELD, IL", "SPRINGFIELD, IL", "SPRINGFIELD, IL"},
    {10, "graphics_mode", &D::graphics_mode, "2", "2", "2", "0"},
    {10, "ansi_graphics", &D::ansi_graphics, "2", "true", "2", "0"},
    {11, "security_level", &D::security_level, "10", "10", " 11"},
    {12, "minutes_remaining", &D::minutes_remaining, "35", "35", " 20"},
    {13, "optional_last_line", {}, "EXTRA", "", "EXTRA"},
    {0, "user_name", &D::user_name, "", "JOHN SMITH"},
    {0, "node_number", &D::node_number, "", "3"},
    {0, "local_display_on", &D::local_display_on, "", "true"},
    {0, "locked_baud", &D::locked_baud, "", "2400"},
    {0, "logon_time", &D::logon_time, "", "10:30"},
    {0, "logon_minute", &D::logon_minute, "", "630"},
    {0, "times_on", &D::times_on, "", "1"},
    {0, "last_call_date", &D::last_call_date, "", "01-01-80"},
};

class DorinfoLayout : public ::testing::TestWithParam<LineRow> {};

// Each row gets its own file: its sample on its line, the bases elsewhere. A value taken from the
// wrong line then differs from the one expected.
TEST_P(DorinfoLayout, ReadAndWrittenBack) {
    check_line_row({{read_dorinfo_def, write_dorinfo_def, "ra/dorinfo3.def", "RA\\DORINFO3.DEF"},
                    {.time_left = 20, .minutes_used = 15, .level_delta = 1}},
                   kLayout, GetParam());
}

// Two rows may share a line, so the field name keeps the test names distinct, as in
// line_04_com_port_text and line_04_com_port.
INSTANTIATE_TEST_SUITE_P(Lines, DorinfoLayout, ::testing::ValuesIn(kLayout), RowName());

// A missing file and a file with unusable contents give different codes and locations. Both sides
// are cut before " ON ", so the rest of the log line does not matter. A reader that returns
// normally yields "no failure" and fails the comparison.
TEST(DorinfoDef, FailuresEndInTheFatalReport) {
    const std::string too_short = crlf(with(kBase, {{4, "0"}}));
    const std::string empty;
    // A null input means that no file is created, unlike the empty string below, which creates a
    // file of zero bytes.
    EXPECT_EQ(failure_of(read_dorinfo_def, "DORINFO1.DEF", nullptr), failure_text(53, 40));
    EXPECT_EQ(failure_of(read_dorinfo_def, "DORINFO1.DEF", &too_short), failure_text(5, 41));
    EXPECT_EQ(failure_of(read_dorinfo_def, "DORINFO1.DEF", &empty), failure_text(5, 41));
}

}  // namespace
}  // namespace gw
