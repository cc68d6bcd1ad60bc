// SFDOORS.DAT: read as a BBS writes it, written back after a run.
#include <gtest/gtest.h>

#include "dropfiles/sfdoors_dat.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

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

TEST(SfdoorsDat, Line16IsMinutesHeldAsSeconds) {
    EXPECT_EQ(sfdoors_line16_seconds("10"), 600);
    EXPECT_EQ(sfdoors_line16_text(600), "10");
    EXPECT_THROW(sfdoors_line16_seconds("99999999"), DoorError);  // beyond 32 bits as seconds
}

TEST(SfdoorsDat, FailuresEndInTheFatalReport) {
    const std::string overflow = crlf(with(kBase, {{6, "40000"}}));
    EXPECT_EQ(failure_of(read_sfdoors_dat, "SFDOORS.DAT", nullptr), failure_text(53, 120));
    EXPECT_EQ(failure_of(read_sfdoors_dat, "SFDOORS.DAT", &overflow), failure_text(6, 121));
}

}  // namespace
}  // namespace gw
