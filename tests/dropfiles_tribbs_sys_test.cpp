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

struct Case {
    const char* name;
    std::string input;
    std::string state;
    std::string sysop;  // sysop first|last|full after reading
    RunEffects run;
    std::string output;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


class TribbsRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(TribbsRoundTrip, ReadsAndWritesBack) {
    const Case& c = GetParam();
    DropRun r;
    r.put("tribbs.sys", c.input);
    r.door.drop_file_path = "TRIBBS.SYS";
    r.door.sysop_first_name = "CFG";  // from the configuration file
    r.door.sysop_last_name = "NAME";
    r.door.sysop_name = "CFG NAME";
    read_tribbs_sys(r.door);
    EXPECT_EQ(state_of(r.door), c.state);
    EXPECT_EQ(r.door.sysop_first_name + "|" + r.door.sysop_last_name + "|" + r.door.sysop_name,
              c.sysop);
    finish_start_and_run(r.door, c.run);
    write_tribbs_sys(r.door);
    EXPECT_EQ(r.get("tribbs.sys"), c.output);
}

const std::string kLocal =
    state_with(kState, "baud=19200|locked=38400", "baud=LOCAL|locked=LOCAL");

INSTANTIATE_TEST_SUITE_P(
    Cases, TribbsRoundTrip,
    ::testing::Values(
        Case{"eighteen_lines", crlf(kBase), kState, "JANE| SYSOP|JANE  SYSOP", kRun, crlf(kBack)},
        Case{"lf_only", lf(kBase), kState, "JANE| SYSOP|JANE  SYSOP", kRun, crlf(kBack)},
        Case{"both_speeds_0_are_local", crlf(with(kBase, {{13, "0"}, {14, "0"}})), kLocal,
             "JANE| SYSOP|JANE  SYSOP", kRun, crlf(with(kBack, {{13, "0"}, {14, "0"}}))},
        Case{"port_speed_0_takes_the_speed", crlf(with(kBase, {{14, "0"}})),
             state_with(kState, "locked=38400", "locked=19200"), "JANE| SYSOP|JANE  SYSOP", kRun,
             crlf(with(kBack, {{14, "19200"}}))},
        Case{"blank_before_0_is_no_local", crlf(with(kBase, {{13, " 0"}})),
             state_with(kState, "baud=19200", "baud= 0"), "JANE| SYSOP|JANE  SYSOP", kRun,
             crlf(with(kBack, {{13, " 0"}}))},
        Case{"one_word_sysop", crlf(with(kBase, {{18, "JANE"}})), kState, "CFG|NAME|JANE", kRun,
             crlf(with(kBack, {{18, "JANE"}}))},
        Case{"empty_sysop", crlf(with(kBase, {{18, ""}})), kState, "CFG|NAME|", kRun,
             crlf(with(kBack, {{18, ""}}))},
        Case{"remote_ansi_n", crlf(with(kBase, {{6, " N"}})),
             state_with(kState, "remote_ansi=1", "remote_ansi=0"), "JANE| SYSOP|JANE  SYSOP", kRun,
             crlf(with(kBack, {{6, "N"}}))},
        Case{"nineteen_lines_come_back_eighteen", crlf(with(kBase, {{19, "EXTRA"}})), kState,
             "JANE| SYSOP|JANE  SYSOP", kRun, crlf(kBack)},
        Case{"one_word_user", crlf(with(kBase, {{2, "JOHNNY"}})),
             state_with(kState, "name=JOHN SMITH|first=JOHN", "name=JOHNNY|first="),
             "JANE| SYSOP|JANE  SYSOP", kRun, crlf(with(kBack, {{2, "JOHNNY"}}))}),
    [](const auto& info) { return std::string(info.param.name); });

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
