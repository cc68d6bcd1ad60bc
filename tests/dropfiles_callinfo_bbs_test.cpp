// CALLINFO.BBS: read as a BBS writes it, written back after a run.
#include <gtest/gtest.h>

#include "dropfiles/callinfo_bbs.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// The list is 36 lines long, and with() counts from 1, so {5, "40"} replaces the "60". X10, K24,
// K27, K32, K34 and K36 are filler marked with their own line number, so a line that comes back
// lost or shifted is easy to spot. The constants below are built from this one at start-up and
// need it defined first.
const std::vector<std::string> kBase = {
    "JOHN SMITH", "0",        "SPRINGFIELD", "20",       "60",       "COLOR",
    "PASS",       "12",       "5",           "X10",      "14:30",    "1,2",
    "3",          "1000",     "200",         "123456",   "555-1234", "12/21/96 14:30",
    "N",          "Z",        "12/20/96",    "17",       "24",       "K24",
    "4",          "9",        "K27",         "REMOTE",   "COM1",     "01/01/70",
    "19200",      "K32",      "V.42BIS MNP5", "K34",     "2",        "K36",
};
const std::string kState =
    "type=4 name=JOHN SMITH|first=|level=20 mins=60 node=2 port=1 baud=2400|locked=19200|ansi=1 "
    "remote_ansi=0 logon=14:30/870 times=17 last=12-21-96 up=4 dn=9 ec=1 display=1";
// Both figures differ from the 60 and 5 in kBase, so a writer that merely copied the old lines
// would fail.
const RunEffects kRun{.time_left = 40, .minutes_used = 25};
const std::vector<std::string> kBack = with(kBase, {{5, "40"}, {9, "25"}});
const std::string kLocal = state_with(kState, "port=1 baud=2400", "port=0 baud=LOCAL");

using Case = RoundTripCase;

class CallinfoRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(CallinfoRoundTrip, ReadsAndWritesBack) {
    check_round_trip({read_callinfo_bbs, write_callinfo_bbs, "bbs/callinfo.bbs", "BBS\\CALLINFO.BBS"},
                     GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallinfoRoundTrip,
    ::testing::Values(
        Case{"full", crlf(kBase), kState, kRun, crlf(kBack)},
        Case{"lf_only", lf(kBase), kState, kRun, crlf(kBack)},
        Case{"code_1_is_300", crlf(with(kBase, {{2, "1"}})),
             state_with(kState, "baud=2400", "baud=300"), kRun, crlf(with(kBack, {{2, "1"}}))},
        Case{"code_4_is_19200", crlf(with(kBase, {{2, "4"}})),
             state_with(kState, "baud=2400", "baud=19200"), kRun, crlf(with(kBack, {{2, "4"}}))},
        Case{"no_code_passes_unchanged", crlf(with(kBase, {{2, "6"}})),
             state_with(kState, "baud=2400", "baud=6"), kRun, crlf(with(kBack, {{2, "6"}}))},
        Case{"code_5_is_local", crlf(with(kBase, {{2, "5"}})),
             state_with(kState, "baud=2400", "baud=LOCAL"), kRun, crlf(with(kBack, {{2, "5"}}))},
        Case{"line_28_local_overrides_speed", crlf(with(kBase, {{28, "local"}})),
             state_with(kState, "baud=2400", "baud=LOCAL"), kRun,
             crlf(with(kBack, {{2, "5"}, {28, "local"}}))},
        Case{"bad_port_is_local", crlf(with(kBase, {{29, "COM0"}})), kLocal, kRun,
             crlf(with(kBack, {{2, "5"}, {29, "COM0"}}))},
        Case{"colour_not_color_is_no_ansi", crlf(with(kBase, {{6, "MONO"}})),
             state_with(kState, "ansi=1", "ansi=0"), kRun, crlf(with(kBack, {{6, "MONO"}}))},
        Case{"mnp_anywhere_sets_error_correction", crlf(with(kBase, {{33, "MNP"}})), kState, kRun,
             crlf(with(kBack, {{33, "MNP"}}))},
        Case{"no_mnp", crlf(with(kBase, {{33, "V.32"}})), state_with(kState, "ec=1", "ec=0"), kRun,
             crlf(with(kBack, {{33, "V.32"}}))},
        Case{"node_0_is_1", crlf(with(kBase, {{35, "0"}})), state_with(kState, "node=2", "node=1"),
             kRun, crlf(with(kBack, {{35, "1"}}))},
        Case{"times_beyond_the_field_are_clamped", crlf(with(kBase, {{5, "40000"}, {9, "99999"}})),
             state_with(kState, "mins=60", "mins=32767"), kRun, crlf(kBack)},
        Case{"kept_number_rewritten_as_number", crlf(with(kBase, {{16, " 0123456.4 "}})), kState,
             kRun, crlf(with(kBack, {{16, "123456"}}))},
        Case{"thirty_lines",
             crlf(first_lines(kBase, 30)),
             state_with(state_with(state_with(kState, "node=2", "node=1"), "locked=19200|",
                                   "locked=|"),
                        "ec=1", "ec=0"),
             kRun,
             crlf(with(first_lines(kBack, 36),
                       {{31, ""}, {32, ""}, {33, ""}, {34, ""}, {35, "1"}, {36, ""}}))}),
    CaseName());

using D = DoorState;
const std::vector<LineRow> kLayout = {
    {1, "user_name", &D::user_name, "JOHN SMITH", "JOHN SMITH", "JOHN SMITH"},
    {2, "baud_rate", &D::baud_rate, "3", "9600", "3"},
    {3, "user_city", &D::user_city, "SPRINGFIELD", "SPRINGFIELD", "SPRINGFIELD"},
    {4, "security_level", &D::security_level, "20", "20", "21"},
    {5, "minutes_remaining", &D::minutes_remaining, "60", "60", "40"},
    {6, "graphics_mode", &D::graphics_mode, "COLOR", "COLOR", "COLOR", "MONO"},
    {6, "ansi_graphics", &D::ansi_graphics, "COLOR", "true", "COLOR", "MONO"},
    {7, "user_password", &D::user_password, "PASS", "PASS", "PASS"},
    {8, "user_record_number", &D::user_record_number, "12", "12", "12"},
    {9, "minutes_used", &D::minutes_used, "5", "5", "25"},
    {10, "kept", {}, "K10", "", "K10"},
    {11, "logon_time", &D::logon_time, "14:30:15", "14:30", "14:30:15"},
    {11, "logon_minute", &D::logon_minute, "14:30:15", "870", "14:30:15"},
    {12, "conferences_text", &D::conferences_text, "1,2", "1,2", "1,2"},
    {13, "files_today", &D::files_today, "6", "6", "6"},
    {14, "download_k_limit", &D::download_k_limit, "1000", "1000", "1000"},
    {15, "download_k_today", &D::download_k_today, "200", "200", "200"},
    {16, "kept_number", {}, "123456.5", "", "123456"},
    {17, "home_phone", &D::home_phone, "555-1234", "555-1234", "555-1234"},
    {18, "last_call_date", &D::last_call_date, "12/21/96 14:30", "12-21-96", "12/21/96 14:30"},
    {19, "expert_text", &D::expert_text, "N", "N", "N"},
    {20, "default_protocol", &D::default_protocol, "Z", "Z", "Z"},
    {21, "last_scan_date", &D::last_scan_date, "12/20/96", "12/20/96", "12/20/96"},
    {22, "times_on", &D::times_on, "17", "17", "17"},
    {23, "screen_lines", &D::screen_lines, "24", "24", "24"},
    {24, "kept", {}, "K24", "", "K24"},
    {25, "total_uploads", &D::total_uploads, "4", "4", "4"},
    {26, "total_downloads", &D::total_downloads, "9", "9", "9"},
    {27, "kept", {}, "K27", "", "K27"},
    {28, "local_caller", &D::baud_rate, "local", "LOCAL", "local", "REMOTE"},
    {29, "com_port_text", &D::com_port_text, "COM3", "COM3", "COM3"},
    {29, "com_port", &D::com_port, "COM3", "3", "COM3"},
    {30, "birth_date", &D::birth_date, "01/01/70", "01/01/70", "01/01/70"},
    {31, "locked_baud", &D::locked_baud, "19200", "19200", "19200"},
    {32, "kept", {}, "K32", "", "K32"},
    {33, "error_corrected", &D::error_corrected, "V.42BIS MNP5", "true", "V.42BIS MNP5", "V.32"},
    {34, "kept", {}, "K34", "", "K34"},
    {35, "node_number", &D::node_number, "2", "2", "2"},
    {36, "kept", {}, "K36", "", "K36"},
    {0, "local_display_on", &D::local_display_on, "", "true"},
};

class CallinfoLayout : public ::testing::TestWithParam<LineRow> {};

TEST_P(CallinfoLayout, ReadAndWrittenBack) {
    check_line_row({{read_callinfo_bbs, write_callinfo_bbs, "bbs/callinfo.bbs", "BBS\\CALLINFO.BBS"},
                    {.time_left = 40, .minutes_used = 25, .level_delta = 1}},
                   kLayout, GetParam());
}

// Test names have to be unique, and neither part of a row is enough alone: "kept" occurs on
// several lines, and some line numbers occur twice.
INSTANTIATE_TEST_SUITE_P(Lines, CallinfoLayout, ::testing::ValuesIn(kLayout), RowName());

TEST(CallinfoBbs, SpeedCodesBothWays) {
    EXPECT_EQ(callinfo_speed_from_code("3"), "9600");
    EXPECT_EQ(callinfo_code_from_speed("9600"), "3");
    EXPECT_EQ(callinfo_code_from_speed("LOCAL"), "5");
    // A speed without a code is written as it stands, matching the read side, where an unknown
    // code such as 6 passes through unchanged.
    EXPECT_EQ(callinfo_code_from_speed("14400"), "14400");
}

TEST(CallinfoBbs, FailuresEndInTheFatalReport) {
    const std::string no_port_line = crlf(first_lines(kBase, 28));
    // A null pointer stands for having no file contents at all, as opposed to the file that is too
    // short; the two must give different reports.
    EXPECT_EQ(failure_of(read_callinfo_bbs, "CALLINFO.BBS", nullptr), failure_text(53, 20));
    EXPECT_EQ(failure_of(read_callinfo_bbs, "CALLINFO.BBS", &no_port_line), failure_text(5, 21));
}

}  // namespace
}  // namespace gw
