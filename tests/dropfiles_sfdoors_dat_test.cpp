// SFDOORS.DAT: read as a BBS writes it, written back after a run.
#include <gtest/gtest.h>

#include "dropfiles/sfdoors_dat.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// with() and the layout table number these lines from 1, so {7, "30"} replaces the "50" and {11,
// "35"} the "30". Cases change single lines of this list, so editing an entry here moves the
// expected state and output of the cases built on it.
const std::vector<std::string> kBase = {
    "42",   "JOHN SMITH", "PASS", "JOHN", "2400", "1",    "50",   "123456", "C:\\GT", "TRUE",
    "30",   "4",          "9",    "60",   "33300", "10",  "K17",  "K18",    "K19",    "K20",
    "TRUE", "K22",        "K23",  "2",    "777",  "3",    "1000", "100",    "500",    "800",
    "555-1234", "SPRINGFIELD",
};
const std::string kState =
    "type=7 name=JOHN SMITH|first=JOHN|level=30 mins=50 node=2 port=1 baud=2400|locked=|ansi=1 "
    "remote_ansi=1 logon=9:15/630 times=1 last=12-21-26 up=4 dn=9 ec=1 display=1";
const RunEffects kRun{.time_left = 30, .minutes_used = 20, .level_delta = 5};
const std::vector<std::string> kBack = with(kBase, {{7, "30"}, {11, "35"}});

using Case = RoundTripCase;

class SfdoorsRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(SfdoorsRoundTrip, ReadsAndWritesBack) {
    // The host file is lower case and the door's path upper case, so the name has to be matched
    // without regard to case.
    check_round_trip({read_sfdoors_dat, write_sfdoors_dat, "sfdoors.dat", "SFDOORS.DAT"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SfdoorsRoundTrip,
    ::testing::Values(
        Case{"thirty_two_lines", crlf(kBase), kState, kRun, crlf(kBack)},
        Case{"lf_only", lf(kBase), kState, kRun, crlf(kBack)},
        Case{"speed_0_is_local", crlf(with(kBase, {{5, "0"}})),
             state_with(kState, "baud=2400", "baud=LOCAL"), kRun, crlf(with(kBack, {{5, "0"}}))},
        Case{"lower_true_is_ansi_written_as_read", crlf(with(kBase, {{10, "true"}})), kState, kRun,
             crlf(with(kBack, {{10, "true"}}))},
        Case{"false_leaves_ansi_off", crlf(with(kBase, {{10, "FALSE"}})),
             state_with(kState, "ansi=1 remote_ansi=1", "ansi=0 remote_ansi=0"), kRun,
             crlf(with(kBack, {{10, "FALSE"}}))},
        Case{"error_correction_any_case", crlf(with(kBase, {{21, "True"}})), kState, kRun,
             crlf(kBack)},
        Case{"error_correction_other_is_false", crlf(with(kBase, {{21, "YES"}})),
             state_with(kState, "ec=1", "ec=0"), kRun, crlf(with(kBack, {{21, "FALSE"}}))},
        Case{"port_out_of_range_used_unchanged", crlf(with(kBase, {{6, "99"}})),
             state_with(kState, "port=1", "port=99"), kRun, crlf(with(kBack, {{6, "99"}}))},
        Case{"optional_line_33_kept", crlf(with(kBase, {{33, "EXTRA"}})), kState, kRun,
             crlf(with(kBack, {{33, "EXTRA"}}))},
        Case{"line_16_round_trips", crlf(with(kBase, {{16, " 1440 "}})), kState, kRun,
             crlf(with(kBack, {{16, "1440"}}))},
        Case{"kept_numbers_beyond_16_bits", crlf(with(kBase, {{8, "2000000.5"}, {25, "70000 K"}})),
             kState, kRun, crlf(with(kBack, {{8, "2000000"}, {25, "70000"}}))},
        Case{"times_beyond_the_fields_are_clamped",
             crlf(with(kBase, {{7, "40000"}, {14, "-99999"}, {15, "9999999999"}, {16, "99999999"}})),
             state_with(state_with(kState, "mins=50", "mins=32767"), "logon=9:15", "logon=596523:14"),
             kRun,
             crlf(with(kBack, {{14, "-32768"}, {15, "2147483647"}, {16, "35791394"}}))},
        Case{"midnight_logon_seconds", crlf(with(kBase, {{15, "0"}})),
             state_with(kState, "logon=9:15", "logon=0:0"), kRun, crlf(with(kBack, {{15, "0"}}))},
        Case{"short_file", crlf(first_lines(kBase, 5)),
             "type=7 name=JOHN SMITH|first=JOHN|level=0 mins=0 node=0 port=0 baud=2400|locked=|"
             "ansi=0 remote_ansi=0 logon=0:0/630 times=1 last=12-21-26 up=0 dn=0 ec=0 display=1",
             RunEffects{.time_left = 30},
             crlf(with(first_lines(kBase, 5),
                       {{6, "0"}, {7, "30"}, {8, "0"}, {9, ""}, {10, ""}, {11, "0"}, {12, "0"},
                        {13, "0"}, {14, "0"}, {15, "0"}, {16, "0"}, {17, ""}, {18, ""}, {19, ""},
                        {20, ""}, {21, "FALSE"}, {22, ""}, {23, ""}, {24, "0"}, {25, "0"},
                        {26, "0"}, {27, "0"}, {28, "0"}, {29, "0"}, {30, "0"}, {31, ""},
                        {32, ""}}))}),
    CaseName());

using D = DoorState;
const std::vector<LineRow> kLayout = {
    {1, "user_record_number", &D::user_record_number, "42", "42", "42"},
    {2, "user_name", &D::user_name, "JOHN SMITH", "JOHN SMITH", "JOHN SMITH"},
    {3, "user_password", &D::user_password, "PASS", "PASS", "PASS"},
    {4, "user_first_name", &D::user_first_name, "JOHN", "JOHN", "JOHN"},
    {5, "baud_rate", &D::baud_rate, "2400", "2400", "2400"},
    {6, "com_port", &D::com_port, "1", "1", "1"},
    {7, "minutes_remaining", &D::minutes_remaining, "50", "50", "30"},
    {8, "kept_number", {}, "123456.5", "", "123456"},
    {9, "kept", {}, "C:\\GT", "", "C:\\GT"},
    {10, "ansi_graphics", &D::ansi_graphics, "true", "true", "true", "FALSE"},
    {10, "remote_ansi", &D::remote_ansi, "true", "true", "true", "FALSE"},
    {11, "security_level", &D::security_level, "30", "30", "31"},
    {12, "total_uploads", &D::total_uploads, "4", "4", "4"},
    {13, "total_downloads", &D::total_downloads, "9", "9", "9"},
    {14, "time_allowed", &D::time_allowed, "60", "60", "60"},
    {15, "logon_time", &D::logon_time, "33300", "9:15", "33300"},
    {16, "minutes", {}, "10.4", "", "10"},
    {17, "kept", {}, "K17", "", "K17"},
    {18, "kept", {}, "K18", "", "K18"},
    {19, "kept", {}, "K19", "", "K19"},
    {20, "kept", {}, "K20", "", "K20"},
    {21, "error_corrected", &D::error_corrected, "TRUE", "true", "TRUE", "FALSE"},
    {22, "kept", {}, "K22", "", "K22"},
    {23, "kept", {}, "K23", "", "K23"},
    {24, "node_number", &D::node_number, "2", "2", "2"},
    {25, "kept_number", {}, "777", "", "777"},
    {26, "files_today", &D::files_today, "3", "3", "3"},
    {27, "download_k_limit", &D::download_k_limit, "1000", "1000", "1000"},
    {28, "download_k_today", &D::download_k_today, "100", "100", "100"},
    {29, "upload_k_total", &D::upload_k_total, "500", "500", "500"},
    {30, "download_k_total", &D::download_k_total, "800", "800", "800"},
    {31, "home_phone", &D::home_phone, "555-1234", "555-1234", "555-1234"},
    {32, "user_city", &D::user_city, "SPRINGFIELD", "SPRINGFIELD", "SPRINGFIELD"},
    {33, "optional_last_line", {}, "EXTRA", "", "EXTRA"},
    {0, "local_display_on", &D::local_display_on, "", "true"},
    {0, "last_call_date", &D::last_call_date, "", "12-21-26"},
    {0, "logon_minute", &D::logon_minute, "", "630"},
    {0, "times_on", &D::times_on, "", "1"},
};

class SfdoorsLayout : public ::testing::TestWithParam<LineRow> {};

TEST_P(SfdoorsLayout, ReadAndWrittenBack) {
    check_line_row({{read_sfdoors_dat, write_sfdoors_dat, "sfdoors.dat", "SFDOORS.DAT"},
                    {.time_left = 30, .minutes_used = 20, .level_delta = 1}},
                   kLayout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, SfdoorsLayout, ::testing::ValuesIn(kLayout), RowName());

// 99999999 minutes would be 5999999940 seconds, so the result is held at the limit instead of
// wrapping round.
TEST(SfdoorsDat, Line16IsMinutesHeldAsSeconds) {
    EXPECT_EQ(sfdoors_line16_seconds("10"), 600);
    EXPECT_EQ(sfdoors_line16_text(600), "10");
    EXPECT_EQ(sfdoors_line16_seconds("99999999"), INT32_MAX);  // beyond 32 bits as seconds
}

TEST(SfdoorsDat, FailuresEndInTheFatalReport) {
    const std::string overflow = crlf(with(kBase, {{6, "40000"}}));
    EXPECT_EQ(failure_of(read_sfdoors_dat, "SFDOORS.DAT", nullptr), failure_text(53, 120));
    EXPECT_EQ(failure_of(read_sfdoors_dat, "SFDOORS.DAT", &overflow), failure_text(6, 121));
}

}  // namespace
}  // namespace gw
