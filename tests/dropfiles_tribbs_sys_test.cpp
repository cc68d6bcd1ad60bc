// TRIBBS.SYS: read untrimmed as a BBS writes it, written back after a run.
#include <gtest/gtest.h>

#include "dropfiles/tribbs_sys.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

const std::vector<std::string> kBase = {
    "42",    "JOHN SMITH", " pass ", "25",        " N ",     "Y",
    "40",    "555-1234",   "SPRINGFIELD", "01/01/70", "2",   "1",
    "19200", "38400",      " kept 15 ",   "Y",         "TRI BBS", " JANE  SYSOP ",
};
const std::string kState =
    "type=10 name=JOHN SMITH|first=JOHN|level=25 mins=40 node=2 port=1 baud=19200|locked=38400|"
    "ansi=0 remote_ansi=1 logon=10:30/630 times=1 last=01-01-80 up=0 dn=0 ec=1 display=1";
const RunEffects kRun{.time_left = 15, .minutes_used = 25};
const std::vector<std::string> kBack = with(kBase, {{5, "N"}, {7, "15"}, {18, "JANE  SYSOP"}});

// extra: the sysop's first|last|full name after reading.
using Case = RoundTripCase;
// The name is split at the first blank after trimming, so two blanks between the words leave one
// at the start of the last name. A one-word or empty line replaces the full name alone.
std::string sysop_names(const Door& d) {
    return d.sysop_first_name + "|" + d.sysop_last_name + "|" + d.sysop_name;
}

class TribbsRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(TribbsRoundTrip, ReadsAndWritesBack) {
    // The configured names go in before the read so that a case can tell a field the reader
    // replaced from one it left: CFG|NAME|JANE means that just the full name changed.
    DropRun r;
    r.door.sysop_first_name = "CFG";  // from the configuration file
    r.door.sysop_last_name = "NAME";
    r.door.sysop_name = "CFG NAME";
    check_round_trip(r, {read_tribbs_sys, write_tribbs_sys, "tribbs.sys", "TRIBBS.SYS", sysop_names},
                     GetParam());
}

const std::string kLocal =
    state_with(kState, "baud=19200|locked=38400", "baud=LOCAL|locked=LOCAL");

INSTANTIATE_TEST_SUITE_P(
    Cases, TribbsRoundTrip,
    ::testing::Values(
        Case{"eighteen_lines", crlf(kBase), kState, kRun, crlf(kBack), "JANE| SYSOP|JANE  SYSOP"},
        Case{"lf_only", lf(kBase), kState, kRun, crlf(kBack), "JANE| SYSOP|JANE  SYSOP"},
        Case{"both_speeds_0_are_local", crlf(with(kBase, {{13, "0"}, {14, "0"}})), kLocal, kRun,
             crlf(with(kBack, {{13, "0"}, {14, "0"}})), "JANE| SYSOP|JANE  SYSOP"},
        Case{"port_speed_0_takes_the_speed", crlf(with(kBase, {{14, "0"}})),
             state_with(kState, "locked=38400", "locked=19200"), kRun,
             crlf(with(kBack, {{14, "19200"}})), "JANE| SYSOP|JANE  SYSOP"},
        Case{"blank_before_0_is_no_local", crlf(with(kBase, {{13, " 0"}})),
             state_with(kState, "baud=19200", "baud= 0"), kRun, crlf(with(kBack, {{13, " 0"}})),
             "JANE| SYSOP|JANE  SYSOP"},
        Case{"one_word_sysop", crlf(with(kBase, {{18, "JANE"}})), kState, kRun,
             crlf(with(kBack, {{18, "JANE"}})), "CFG|NAME|JANE"},
        Case{"empty_sysop", crlf(with(kBase, {{18, ""}})), kState, kRun,
             crlf(with(kBack, {{18, ""}})), "CFG|NAME|"},
        Case{"remote_ansi_n", crlf(with(kBase, {{6, " N"}})),
             state_with(kState, "remote_ansi=1", "remote_ansi=0"), kRun,
             crlf(with(kBack, {{6, "N"}})), "JANE| SYSOP|JANE  SYSOP"},
        Case{"minutes_beyond_the_field_are_clamped", crlf(with(kBase, {{7, "40000"}})),
             state_with(kState, "mins=40", "mins=32767"), kRun, crlf(kBack), "JANE| SYSOP|JANE  SYSOP"},
        Case{"nineteen_lines_come_back_eighteen", crlf(with(kBase, {{19, "EXTRA"}})), kState, kRun,
             crlf(kBack), "JANE| SYSOP|JANE  SYSOP"},
        Case{"one_word_user", crlf(with(kBase, {{2, "JOHNNY"}})),
             state_with(kState, "name=JOHN SMITH|first=JOHN", "name=JOHNNY|first="), kRun,
             crlf(with(kBack, {{2, "JOHNNY"}})), "JANE| SYSOP|JANE  SYSOP"}),
    CaseName());

// Lines are taken untrimmed but for those the format trims.
using D = DoorState;
const std::vector<LineRow> kLayout = {
    {1, "user_record_number", &D::user_record_number, "42", "42", "42"},
    {2, "user_name", &D::user_name, "JOHN SMITH", "JOHN SMITH", "JOHN SMITH"},
    {2, "user_first_name", &D::user_first_name, "JOHN SMITH", "JOHN", "JOHN SMITH"},
    {3, "user_password", &D::user_password, " pass ", " pass ", " pass "},
    {4, "security_level", &D::security_level, "25", "25", "26"},
    {5, "expert_text", &D::expert_text, " N ", "N", "N"},
    {6, "remote_ansi", &D::remote_ansi, " Y", "true", "Y", "N"},
    {7, "minutes_remaining", &D::minutes_remaining, "40", "40", "15"},
    {8, "home_phone", &D::home_phone, "555-1234", "555-1234", "555-1234"},
    {9, "user_city", &D::user_city, " SPRINGFIELD", " SPRINGFIELD", " SPRINGFIELD"},
    {10, "birth_date", &D::birth_date, "01/01/70", "01/01/70", "01/01/70"},
    {11, "node_number", &D::node_number, "2", "2", "2"},
    {12, "com_port", &D::com_port, "1", "1", "1"},
    {13, "baud_rate", &D::baud_rate, "19200", "19200", "19200"},
    {14, "locked_baud", &D::locked_baud, "38400", "38400", "38400"},
    {15, "kept", {}, " kept 15 ", "", " kept 15 "},
    {16, "error_corrected", &D::error_corrected, "Y ", "true", "Y", "N"},
    {17, "drop_file_bbs_name", &D::drop_file_bbs_name, "TRI BBS ", "TRI BBS ", "TRI BBS "},
    {18, "sysop_name", &D::sysop_name, " JANE  SYSOP ", "JANE  SYSOP", "JANE  SYSOP"},
    {18, "sysop_first_name", &D::sysop_first_name, " JANE  SYSOP ", "JANE", "JANE  SYSOP"},
    {18, "sysop_last_name", &D::sysop_last_name, " JANE  SYSOP ", " SYSOP", "JANE  SYSOP"},
    {0, "local_display_on", &D::local_display_on, "", "true"},
    {0, "logon_time", &D::logon_time, "", "10:30"},
    {0, "logon_minute", &D::logon_minute, "", "630"},
    {0, "times_on", &D::times_on, "", "1"},
    {0, "last_call_date", &D::last_call_date, "", "01-01-80"},
};

class TribbsLayout : public ::testing::TestWithParam<LineRow> {};

TEST_P(TribbsLayout, ReadAndWrittenBack) {
    check_line_row({{read_tribbs_sys, write_tribbs_sys, "tribbs.sys", "TRIBBS.SYS"},
                    {.time_left = 15, .minutes_used = 25, .level_delta = 1}},
                   kLayout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, TribbsLayout, ::testing::ValuesIn(kLayout), RowName());

TEST(TribbsSys, RemoteAnsiAtExitIsWritten) {
    DropRun r;
    r.put("TRIBBS.SYS", crlf(kBase));
    r.door.drop_file_path = "TRIBBS.SYS";
    read_tribbs_sys(r.door);
    r.door.remote_ansi = false;
    r.door.time_left = 40;
    write_tribbs_sys(r.door);
    EXPECT_EQ(r.get("TRIBBS.SYS"), crlf(with(kBack, {{6, "N"}, {7, "40"}, {18, "JANE  SYSOP"}})));
}

TEST(TribbsSys, MissingFileIsStep73) {
    EXPECT_EQ(failure_of(read_tribbs_sys, "TRIBBS.SYS", nullptr), failure_text(53, 73));
}

}  // namespace
}  // namespace gw
