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
// Four lines differ after kRun: the printer flag goes from N to Y, the level from 10 to 11, the
// minutes from 45 to 35, and the last call date gets dashes. The date changes even without any
// effect of the run, because it is normalised on reading.
const std::vector<std::string> kFullBack = with(kFull, {{7, "Y"}, {15, "11"}, {17, "12-21-26"}, {19, "35"}});

const std::string kFullState =
    "type=3 name=JOHN SMITH|first=|level=10 mins=45 node=1 port=1 baud=2400|locked=19200|ansi=1 "
    "remote_ansi=0 logon=14:30/870 times=5 last=12-21-26 up=3 dn=7 ec=1 display=1";

using Case = RoundTripCase;

class DoorSysRoundTrip : public ::testing::TestWithParam<Case> {};

// Each case checks both directions: the state after the read, then the file after the run's
// effects and the write. Output uses CR LF whatever the input had, so the LF file has the same
// expected bytes as the full one.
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
        // WWIV's seconds where minutes belong: the most the field holds, not a wrap.
        Case{"times_beyond_the_field_are_clamped", crlf(with(kFull, {{19, "910800"}, {42, "-40000"}})),
             state_with(kFullState, "mins=45", "mins=32767"), kRun,
             crlf(with(kFullBack, {{42, "-32768"}}))},
        Case{"extra_lines_dropped", crlf(with(kFull, {{53, "EXTRA"}, {54, "MORE"}})), kFullState,
             kRun, crlf(kFullBack)},
        Case{"unterminated_last_line", crlf(kFull).substr(0, crlf(kFull).size() - 2), kFullState,
             kRun, crlf(kFullBack)}),
    CaseName());

// Every line: what it reads into and what comes back after ten minutes with the level
// raised by one. The flags are "N" on every line but the one under test.
using D = DoorState;
const std::vector<LineRow> kLayout = {
    {1, "com_port_text", &D::com_port_text, "COM2:", "COM2:", "COM2:"},
    {1, "com_port", &D::com_port, "COM2:", "2", "COM2:"},
    {2, "baud_rate", &D::baud_rate, "2400", "2400", "2400"},
    {3, "data_bits", &D::data_bits, "8", "8", "8"},
    {4, "node_number", &D::node_number, "3", "3", "3"},
    {5, "locked_baud", &D::locked_baud, "19200", "19200", "19200"},
    {6, "local_display_on", &D::local_display_on, "Y", "true", "Y", "N"},
    {7, "printer_on", &D::printer_on, "Y", "true", "Y", "N"},
    {8, "page_bell_on", &D::page_bell_on, "Y", "true", "Y", "N"},
    {9, "caller_alarm_on", &D::caller_alarm_on, "Y", "true", "Y", "N"},
    {10, "user_name", &D::user_name, "JOHN SMITH", "JOHN SMITH", "JOHN SMITH"},
    {11, "user_city", &D::user_city, "SPRINGFIELD", "SPRINGFIELD", "SPRINGFIELD"},
    {12, "home_phone", &D::home_phone, "555-1234", "555-1234", "555-1234"},
    {13, "data_phone", &D::data_phone, "555-5678", "555-5678", "555-5678"},
    {14, "user_password", &D::user_password, "SECRET", "SECRET", "SECRET"},
    {15, "security_level", &D::security_level, "10", "10", "11"},
    {16, "times_on", &D::times_on, "5", "5", "5"},
    {17, "last_call_date", &D::last_call_date, "12/21/26", "12-21-26", "12-21-26"},
    {18, "seconds_remaining_text", &D::seconds_remaining_text, "2700", "2700", "2700"},
    {19, "minutes_remaining", &D::minutes_remaining, "45", "45", "35"},
    {20, "graphics_mode", &D::graphics_mode, "gr", "GR", "GR"},
    {20, "ansi_graphics", &D::ansi_graphics, "gr", "true", "GR"},
    {21, "screen_lines", &D::screen_lines, "24", "24", "24"},
    {22, "expert_text", &D::expert_text, "X", "X", "X"},
    {23, "conferences_text", &D::conferences_text, "1,2,3", "1,2,3", "1,2,3"},
    {24, "conference_text", &D::conference_text, "1", "1", "1"},
    {25, "expiration_date", &D::expiration_date, "12/31/99", "12/31/99", "12/31/99"},
    {26, "user_record_number", &D::user_record_number, "42", "42", "42"},
    {27, "default_protocol", &D::default_protocol, "Z", "Z", "Z"},
    {28, "total_uploads", &D::total_uploads, "7", "7", "7"},
    {29, "total_downloads", &D::total_downloads, "9", "9", "9"},
    {30, "download_k_today", &D::download_k_today, "100", "100", "100"},
    {31, "download_k_limit", &D::download_k_limit, "9999", "9999", "9999"},
    {32, "birth_date", &D::birth_date, "01/01/70", "01/01/70", "01/01/70"},
    {33, "main_directory", &D::main_directory, "C:\\BBS\\MAIN", "C:\\BBS\\MAIN", "C:\\BBS\\MAIN"},
    {34, "gen_directory", &D::gen_directory, "C:\\BBS\\GEN", "C:\\BBS\\GEN", "C:\\BBS\\GEN"},
    {35, "drop_file_sysop_name", &D::drop_file_sysop_name, "SYSOP NAME", "SYSOP NAME", "SYSOP NAME"},
    {36, "user_alias", &D::user_alias, "JOHNNY", "JOHNNY", "JOHNNY"},
    {37, "event_time", &D::event_time, "02:00", "02:00", "02:00"},
    {38, "error_corrected", &D::error_corrected, "Y", "true", "Y", "N"},
    {39, "kept", {}, "K39", "", "K39"},
    {40, "record_locking_text", &D::record_locking_text, "N", "N", "N"},
    {41, "default_color", &D::default_color, "6", "6", "6"},
    {42, "time_credits", &D::time_credits, "12", "12", "12"},
    {43, "last_scan_date", &D::last_scan_date, "12/20/26", "12/20/26", "12/20/26"},
    {44, "logon_time", &D::logon_time, "14:30", "14:30", "14:30"},
    {44, "logon_minute", &D::logon_minute, "14:30", "870", "14:30"},
    {45, "kept", {}, "K45", "", "K45"},
    {46, "files_per_day_limit", &D::files_per_day_limit, "11", "11", "11"},
    {47, "files_today", &D::files_today, "2", "2", "2"},
    {48, "upload_k_total", &D::upload_k_total, "500", "500", "500"},
    {49, "download_k_total", &D::download_k_total, "800", "800", "800"},
    {50, "user_comment", &D::user_comment, "A COMMENT", "A COMMENT", "A COMMENT"},
    {51, "doors_opened", &D::doors_opened, "13", "13", "13"},
    {52, "messages_left", {}, "100000.4", "", "100000"},
};

class DoorSysLayout : public ::testing::TestWithParam<LineRow> {};

TEST_P(DoorSysLayout, ReadAndWrittenBack) {
    check_line_row({{read_door_sys, write_door_sys, "node1/door.sys", "NODE1\\DOOR.SYS"},
                    {.time_left = 35, .minutes_used = 10, .level_delta = 1}},
                   kLayout, GetParam());
}

// Each row runs as a test of its own, so one wrong line does not hide the results of the others.
INSTANTIATE_TEST_SUITE_P(Lines, DoorSysLayout, ::testing::ValuesIn(kLayout), RowName());

// The run ends in the fatal report: code and location in GATEWK.ERR.
struct FailCase {
    const char* name;
    std::string input;  // empty name: no file at all
    // This decides whether the file is created. The missing file and the empty one both have an
    // empty input and end with different codes, so the text alone can't tell them apart.
    bool present;
    // The expected start of the log is built from these two by log_prefix.
    int code, location;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }


class DoorSysFailure : public ::testing::TestWithParam<FailCase> {};

// The reader must turn a missing file and a bad line alike into the end of the run; neither may
// return to the caller with a half-filled door state.
TEST_P(DoorSysFailure, EndsInTheFatalReport) {
    const FailCase& c = GetParam();
    DropRun r;
    if (c.present) r.put("DOOR.SYS", c.input);
    r.door.drop_file_path = "DOOR.SYS";
    EXPECT_THROW(read_door_sys(r.door), ProgramEnd);
    EXPECT_EQ(r.error_log().rfind(log_prefix(c.code, c.location), 0), 0u) << r.error_log();
    // The type is set before the file is opened, so it holds even when there is no file to read.
    EXPECT_EQ(r.door.drop_file_type, kDoorSys);
}

// Location 30 is the opening of the file, where a missing one gives 53. An empty file opens, but
// its first line reads as empty text, which is too short for a port and gives 5 at location 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoorSysFailure,
    ::testing::Values(FailCase{"missing", "", false, 53, 30},
                      FailCase{"empty", "", true, 5, 31}),
    CaseName());

// A missing DOOR.SYS is told on the screen as well as in the log, with a pause so that it can be
// read before the run ends.
TEST(DoorSys, MissingFileShowsTheNoticeBeforeTheReport) {
    DropRun r;
    r.door.drop_file_path = "NODE7\\DOOR.SYS";
    EXPECT_THROW(read_door_sys(r.door), ProgramEnd);
    EXPECT_GE(r.screen.bells(), 2);  // the notice's bell, then the report's
    // The bound is 100 ms below the full pause, so the test does not depend on its exact length.
    EXPECT_GE(r.clock.monotonic_ms(), 2900);  // the 3-second pause ran
}

// The configuration's path as start-up leaves it: upper case, a DOS drive letter or a
// Linux path; the BBS wrote the file in lower case.
TEST(DoorSys, DriveLetterAndUpperCasedLinuxPathFindTheFile) {
    // Form 0 uses a drive letter, form 1 the upper-cased Linux path; both must lead to the same
    // lower-case file and the same result.
    for (int form = 0; form < 2; ++form) {
        DropRun r;
        r.put("bbs/node1/door.sys", crlf(kFull));
        if (form == 0) {
            // The variable says which host directory stands for drive C, so C:\BBS\NODE1\DOOR.SYS
            // is looked up as bbs/node1/door.sys below it.
            r.tm.env["GATEWICK_DRIVE_C"] = r.dir.string();
            r.door.drop_file_path = "C:\\BBS\\NODE1\\DOOR.SYS";
        } else {
            std::string p = (r.dir / "bbs/node1/door.sys").string();
            // The whole path is raised, including the directories above the test's own, so the
            // lookup has to match each part without regard to case. The cast to unsigned char is
            // needed because toupper is undefined for negative values, which a plain char can
            // hold.
            for (char& ch : p) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            r.door.drop_file_path = p;
        }
        read_door_sys(r.door);
        EXPECT_EQ(state_of(r.door), kFullState) << form;
        // The run has to come between the read and the write: it applies the effects to the door
        // state, and the writer puts that state into the file.
        finish_start_and_run(r.door, kRun);
        write_door_sys(r.door);
        // Reading back by the lower-case name shows that the writer replaced the file the BBS made
        // and did not leave the result under an upper-case name beside it.
        EXPECT_EQ(r.get("bbs/node1/door.sys"), crlf(kFullBack)) << form;
    }
}

// The read has to succeed first, since the writer works from what it left in the door state; the
// file is made unwritable after that.
TEST(DoorSys, FileThatCannotBeWrittenEndsInTheReportAtTheWriteStep) {
    DropRun r;
    r.put("DOOR.SYS", crlf(kFull));
    r.door.drop_file_path = "DOOR.SYS";
    read_door_sys(r.door);
    // The file must go before the directory is made, as both use the same name. A directory can't
    // be opened for writing whatever rights the user has, so the test also works for root, where a
    // read-only file would not stop the write.
    fs::remove(r.dir / "DOOR.SYS");
    fs::create_directory(r.dir / "DOOR.SYS");  // the name now holds a directory
    EXPECT_THROW(write_door_sys(r.door), ProgramEnd);
    // Location 32 is the write step, apart from 30 and 31 for opening and reading. The search
    // looks anywhere in the log, because the error code in front is not part of this test.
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
