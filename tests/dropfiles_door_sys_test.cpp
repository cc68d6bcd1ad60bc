// DOOR.SYS: read as a BBS writes it, written back after a run.
#include <gtest/gtest.h>

#include "dropfiles/door_sys.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

const std::vector<std::string> kFull = {
    "COM1:",         "2400",        "8",          "1",           "19200",     "Y",
    "N",             "N",           "Y",          "JOHN SMITH",  "SPRINGFIELD", "555-1234",
    "555-5678",      "SECRET",      "10",         "5",           "12/21/26",  "2700",
    "45",            "GR",          "24",         "N",           "1,2,3",     "1",
    "12/31/99",      "42",          "Z",          "3",           "7",         "100",
    "9999",          "01/01/70",    "C:\\BBS\\MAIN", "C:\\BBS\\GEN", "SYSOP NAME", "JOHNNY",
    "02:00",         "Y",           "Y",          "N",           "7",         "0",
    "12/20/26",      "14:30",       "19:00",      "10",          "2",         "500",
    "800",           "A COMMENT",   "3",          "12",
};

// After 10 minutes with the level raised by one and the printer toggled on.
const RunEffects kRun{.time_left = 35, .minutes_used = 10, .level_delta = 1, .toggle_printer = true};
const std::vector<std::string> kFullBack = with(kFull, {{7, "Y"}, {15, "11"}, {17, "12-21-26"}, {19, "35"}});

const std::string kFullState =
    "type=3 name=JOHN SMITH|first=|level=10 mins=45 node=1 port=1 baud=2400|locked=19200|ansi=1 "
    "remote_ansi=0 logon=14:30/870 times=5 last=12-21-26 up=3 dn=7 ec=1 display=1";

using Case = RoundTripCase;

class DoorSysRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(DoorSysRoundTrip, ReadsAndWritesBack) {
    // A Linux BBS: lower-case name.
    check_round_trip({read_door_sys, write_door_sys, "node1/door.sys", "NODE1\\DOOR.SYS"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorSysRoundTrip,
    ::testing::Values(
        Case{"full_52_lines", crlf(kFull), kFullState, kRun, crlf(kFullBack)},
        Case{"lf_only_file", lf(kFull), kFullState, kRun, crlf(kFullBack)},
        Case{"blanks_trimmed", crlf(with(kFull, {{10, "  JOHN SMITH  "}, {19, " 45 "}})), kFullState,
             kRun, crlf(kFullBack)},
        Case{"local_any_case_becomes_com0", crlf(with(kFull, {{1, "local"}})),
             state_with(kFullState, "port=1 baud=2400", "port=0 baud=LOCAL"), kRun,
             crlf(with(kFullBack, {{1, "COM0:"}}))},
        Case{"com0_is_local", crlf(with(kFull, {{1, "COM0:"}})),
             state_with(kFullState, "port=1 baud=2400", "port=0 baud=LOCAL"), kRun,
             crlf(with(kFullBack, {{1, "COM0:"}}))},
        Case{"port_16_is_local", crlf(with(kFull, {{1, "COM16:"}})),
             state_with(kFullState, "port=1 baud=2400", "port=0 baud=LOCAL"), kRun,
             crlf(with(kFullBack, {{1, "COM16:"}}))},
        Case{"speed_0_on_com1_is_remote", crlf(with(kFull, {{2, "0"}})),
             state_with(kFullState, "baud=2400", "baud=0"), kRun,
             crlf(with(kFullBack, {{2, "0"}}))},
        Case{"rip_is_ansi", crlf(with(kFull, {{20, "RIP"}})), kFullState, kRun,
             crlf(with(kFullBack, {{20, "RIP"}}))},
        Case{"lower_gr_comes_back_upper", crlf(with(kFull, {{20, "gr"}})), kFullState, kRun,
             crlf(kFullBack)},
        Case{"ng_is_no_ansi", crlf(with(kFull, {{20, "NG"}})),
             state_with(kFullState, "ansi=1", "ansi=0"), kRun, crlf(with(kFullBack, {{20, "NG"}}))},
        Case{"7e_is_no_ansi", crlf(with(kFull, {{20, "7E"}})),
             state_with(kFullState, "ansi=1", "ansi=0"), kRun, crlf(with(kFullBack, {{20, "7E"}}))},
        Case{"empty_graphics_is_no_ansi", crlf(with(kFull, {{20, ""}})),
             state_with(kFullState, "ansi=1", "ansi=0"), kRun, crlf(with(kFullBack, {{20, ""}}))},
        Case{"four_digit_year", crlf(with(kFull, {{17, "12/21/1996"}})),
             state_with(kFullState, "last=12-21-26", "last=12-21-96"), kRun,
             crlf(with(kFullBack, {{17, "12-21-96"}}))},
        Case{"dashed_date_unchanged", crlf(with(kFull, {{17, "12-21-96"}})),
             state_with(kFullState, "last=12-21-26", "last=12-21-96"), kRun,
             crlf(with(kFullBack, {{17, "12-21-96"}}))},
        Case{"no_sysop_change_line_19", crlf(kFull), kFullState, RunEffects{.time_left = 35},
             crlf(with(kFull, {{17, "12-21-26"}, {19, "35"}}))},
        Case{"toggles_and_level_down", crlf(kFull), kFullState,
             RunEffects{.time_left = 0, .level_delta = -11, .toggle_page_bell = true,
                        .toggle_alarm = true},
             crlf(with(kFull, {{8, "Y"}, {9, "N"}, {15, "-1"}, {17, "12-21-26"}, {19, "0"}}))},
        Case{"31_lines", crlf(first_lines(kFull, 31)),
             state_with(state_with(kFullState, "logon=14:30/870", "logon=10:30/630"), "ec=1", "ec=0"),
             kRun,
             crlf(with(first_lines(kFullBack, 32), {{32, ""}}))},
        Case{"32_lines", crlf(first_lines(kFull, 32)),
             state_with(state_with(kFullState, "logon=14:30/870", "logon=10:30/630"), "ec=1", "ec=0"),
             kRun,
             crlf(first_lines(kFullBack, 32))},
        Case{"empty_line_34_gives_33", crlf(with(kFull, {{34, ""}})), kFullState, kRun,
             crlf(first_lines(kFullBack, 33))},
        Case{"empty_line_33_gives_32", crlf(with(kFull, {{33, ""}})), kFullState, kRun,
             crlf(first_lines(kFullBack, 32))},
        Case{"error_correction_only_y", crlf(with(kFull, {{38, "X"}})),
             state_with(kFullState, "ec=1", "ec=0"), kRun, crlf(with(kFullBack, {{38, "N"}}))},
        Case{"blank_logon_time_is_clock", crlf(with(kFull, {{44, "  "}})),
             state_with(kFullState, "logon=14:30/870", "logon=10:30/630"), kRun,
             crlf(with(kFullBack, {{44, "10:30"}}))},
        Case{"numbers_round_half_even", crlf(with(kFull, {{15, "10.5"}, {16, "5.5"}, {28, "2400 BAUD"}})),
             state_with(state_with(kFullState, "up=3", "up=2400"), "times=5", "times=6"),
             RunEffects{.time_left = 35}, crlf(with(kFull, {{15, "10"}, {16, "6"}, {17, "12-21-26"}, {19, "35"}, {28, "2400"}}))},
        Case{"messages_left_beyond_16_bits", crlf(with(kFull, {{52, " 100000 "}})), kFullState, kRun,
             crlf(with(kFullBack, {{52, "100000"}}))},
        Case{"extra_lines_dropped", crlf(with(kFull, {{53, "EXTRA"}, {54, "MORE"}})), kFullState,
             kRun, crlf(kFullBack)},
        Case{"unterminated_last_line", crlf(kFull).substr(0, crlf(kFull).size() - 2), kFullState,
             kRun, crlf(kFullBack)}),
    CaseName());

// The run ends in the fatal report: code and location in GATEWK.ERR.
struct FailCase {
    const char* name;
    std::string input;  // empty name: no file at all
    bool present;
    int code, location;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }


class DoorSysFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(DoorSysFailure, EndsInTheFatalReport) {
    const FailCase& c = GetParam();
    DropRun r;
    if (c.present) r.put("DOOR.SYS", c.input);
    r.door.drop_file_path = "DOOR.SYS";
    EXPECT_THROW(read_door_sys(r.door), ProgramEnd);
    EXPECT_EQ(r.error_log().rfind(log_prefix(c.code, c.location), 0), 0u) << r.error_log();
    EXPECT_EQ(r.door.drop_file_type, kDoorSys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorSysFailure,
    ::testing::Values(FailCase{"missing", "", false, 53, 30},
                      FailCase{"empty", "", true, 5, 31},
                      FailCase{"port_text_too_short", crlf(with(kFull, {{1, "CO"}})), true, 5, 31},
                      FailCase{"times_on_overflows", crlf(with(kFull, {{16, "99999"}})), true, 6, 31}),
    CaseName());

TEST(DoorSys, MissingFileShowsTheNoticeBeforeTheReport) {
    DropRun r;
    r.door.drop_file_path = "NODE7\\DOOR.SYS";
    EXPECT_THROW(read_door_sys(r.door), ProgramEnd);
    EXPECT_GE(r.screen.bells(), 2);  // the notice's bell, then the report's
    EXPECT_GE(r.clock.monotonic_ms(), 2900);  // the 3-second pause ran
}

// The configuration's path as start-up leaves it: upper case, a DOS drive letter or a
// Linux path; the BBS wrote the file in lower case.
TEST(DoorSys, DriveLetterAndUpperCasedLinuxPathFindTheFile) {
    for (int form = 0; form < 2; ++form) {
        DropRun r;
        r.put("bbs/node1/door.sys", crlf(kFull));
        if (form == 0) {
            r.tm.env["GATEWICK_DRIVE_C"] = r.dir.string();
            r.door.drop_file_path = "C:\\BBS\\NODE1\\DOOR.SYS";
        } else {
            std::string p = (r.dir / "bbs/node1/door.sys").string();
            for (char& ch : p) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            r.door.drop_file_path = p;
        }
        read_door_sys(r.door);
        EXPECT_EQ(state_of(r.door), kFullState) << form;
        finish_start_and_run(r.door, kRun);
        write_door_sys(r.door);
        EXPECT_EQ(r.get("bbs/node1/door.sys"), crlf(kFullBack)) << form;
    }
}

TEST(DoorSys, FileThatCannotBeWrittenEndsInTheReportAtTheWriteStep) {
    DropRun r;
    r.put("DOOR.SYS", crlf(kFull));
    r.door.drop_file_path = "DOOR.SYS";
    read_door_sys(r.door);
    fs::remove(r.dir / "DOOR.SYS");
    fs::create_directory(r.dir / "DOOR.SYS");  // the name now holds a directory
    EXPECT_THROW(write_door_sys(r.door), ProgramEnd);
    EXPECT_NE(r.error_log().find("  in Line 32  ON "), std::string::npos) << r.error_log();
}

TEST(DoorSys, ThreeCharacterPortIsLocal) {
    DropRun r;
    r.put("DOOR.SYS", crlf(with(kFull, {{1, "COM"}})));
    r.door.drop_file_path = "DOOR.SYS";
    read_door_sys(r.door);
    EXPECT_EQ(r.door.com_port, 0);
    EXPECT_EQ(r.door.baud_rate, "LOCAL");
}

}  // namespace
}  // namespace gw
