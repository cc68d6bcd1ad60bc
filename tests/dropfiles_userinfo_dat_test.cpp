// USERINFO.DAT with its DOOR.SYS beside it: both read, only USERINFO.DAT written back.
#include <gtest/gtest.h>

#include "dropfiles/door_sys.h"
#include "dropfiles/registry.h"
#include "dropfiles/userinfo_dat.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// The values differ from those in kBase wherever both files supply a field (LOCAL against 9600, 10
// minutes against 55), so a state that mixes up the two sources fails. Within this namespace the
// name hides gw::kDoorSys, the type constant.
const std::vector<std::string> kDoorSys = {
    "COM0:", "LOCAL", "8",  "3", "19200", "Y", "N", "N", "N", "DOOR SYS NAME", "SPRINGFIELD",
    "555",   "556",   "PW", "75", "9", "12/01/26", "600", "10", "GR", "24", "N", "1", "1",
    "12/31/99", "7", "Z", "2", "5", "0", "100", "01/01/70",
};
const std::vector<std::string> kBase = {
    "JOHN Q SMITH", "9600", "K3", "K4",   "Y",   "13:05:22", "K7",      "55",        "K9", "10",
    "11",           "K12",  "13", "K14",  "JQS", "K16",      "1700000", "1800000", " 12/20/26 ",
};
// Name, speed, minutes, logon time and error correction come from USERINFO.DAT; level 75, node 3,
// locked speed 19200, 9 calls and the 2 and 5 transfers come from DOOR.SYS. Logon 13:05 is minute
// 13 * 60 + 5 = 785. The first name is expected empty although the name has three words.
const std::string kState =
    "type=8 name=JOHN Q SMITH|first=|level=75 mins=55 node=3 port=0 baud=9600|locked=19200|ansi=1 "
    "remote_ansi=0 logon=13:05/785 times=9 last=12-01-26 up=2 dn=5 ec=1 display=1";
const RunEffects kRun{.time_left = 44, .minutes_used = 11, .level_delta = 5};
const std::vector<std::string> kBack = with(kBase, {{8, "44"}, {19, "12/20/26"}});

// extra: user_alias|last_scan_date after reading.
using Case = RoundTripCase;

class UserinfoRoundTrip : public ::testing::TestWithParam<Case> {};

// Both through the registry, as start-up and exit find them.
void read_as_chosen(Door& d) {
    // The format is chosen from the path alone, before anything is read. The path must still name
    // USERINFO.DAT afterwards, because exit writes to it and reading DOOR.SYS on the way must not
    // leave its own path behind.
    const DropFormat* f = choose_drop_format(d.drop_file_path);
    ASSERT_NE(f, nullptr);
    f->read(d);
    EXPECT_EQ(d.drop_file_path, "NODE3\\USERINFO.DAT");
}
void write_as_typed(Door& d) {
    // Exit has just the stored type to go by. If reading DOOR.SYS left its type in place, the
    // wrong format would be written. ASSERT_NE returns from this helper alone, which still keeps
    // the null pointer from being used.
    const DropFormat* f = drop_format_for_type(d.drop_file_type);
    ASSERT_NE(f, nullptr);
    f->write(d);
}
std::string alias_and_scan(const Door& d) { return d.user_alias + "|" + d.last_scan_date; }

TEST_P(UserinfoRoundTrip, ReadsBothWritesOne) {
    DropRun r;
    const std::string door_sys = crlf(kDoorSys);
    r.put("node3/door.sys", door_sys);
    check_round_trip(r, {read_as_chosen, write_as_typed, "node3/userinfo.dat", "NODE3\\USERINFO.DAT",
                         alias_and_scan},
                     GetParam());
    EXPECT_EQ(r.get("node3/door.sys"), door_sys);  // left as it was
}

// Error correction is on for Y; the X case reads as off and comes back as N. A kept number loses
// blanks, decimals and trailing text: " 10.0 " becomes 10 and "1700000 X" becomes 1700000. With
// ten lines, alias and scan date end up empty, and exit fills the file up to nineteen lines with 0
// or empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserinfoRoundTrip,
    ::testing::Values(
        Case{"nineteen_lines", crlf(kBase), kState, kRun, crlf(kBack), "JQS|12/20/26"},
        Case{"lf_only", lf(kBase), kState, kRun, crlf(kBack), "JQS|12/20/26"},
        Case{"line_2_local_is_local", crlf(with(kBase, {{2, "LOCAL"}})),
             state_with(kState, "baud=9600", "baud=LOCAL"), kRun, crlf(with(kBack, {{2, "LOCAL"}})),
             "JQS|12/20/26"},
        Case{"error_correction_n", crlf(with(kBase, {{5, "X"}})),
             state_with(kState, "ec=1", "ec=0"), kRun, crlf(with(kBack, {{5, "N"}})),
             "JQS|12/20/26"},
        Case{"kept_numbers_rewritten", crlf(with(kBase, {{10, " 10.0 "}, {17, "1700000 X"}})),
             kState, kRun, crlf(with(kBack, {{10, "10"}, {17, "1700000"}})), "JQS|12/20/26"},
        Case{"minutes_beyond_the_field_are_clamped", crlf(with(kBase, {{8, "40000"}})),
             state_with(kState, "mins=55", "mins=32767"), kRun, crlf(kBack), "JQS|12/20/26"},
        Case{"ten_lines_replace_alias_and_scan", crlf(first_lines(kBase, 10)), kState, kRun,
             crlf(with(first_lines(kBack, 10), {{11, "0"}, {12, ""}, {13, "0"}, {14, ""}, {15, ""},
                                                 {16, ""}, {17, "0"}, {18, "0"}, {19, ""}})),
             "|"}),
    CaseName());

// Each line's value wins over the DOOR.SYS beside it (kDoorSys holds other values).
using D = DoorState;
const std::vector<LineRow> kLayout = {
    {1, "user_name", &D::user_name, "JOHN Q SMITH", "JOHN Q SMITH", "JOHN Q SMITH"},
    {2, "baud_rate", &D::baud_rate, "9600", "9600", "9600"},
    {3, "kept", {}, "K3", "", "K3"},
    {4, "kept", {}, "K4", "", "K4"},
    {5, "error_corrected", &D::error_corrected, "Y", "true", "Y", "N"},
    {6, "logon_time", &D::logon_time, "13:05:22", "13:05", "13:05:22"},
    {6, "logon_minute", &D::logon_minute, "13:05:22", "785", "13:05:22"},
    {7, "kept", {}, "K7", "", "K7"},
    {8, "minutes_remaining", &D::minutes_remaining, "55", "55", "44"},
    {9, "kept", {}, "K9", "", "K9"},
    {10, "kept_number", {}, "10.4", "", "10"},
    {11, "kept_number", {}, "11.6", "", "12"},
    {12, "kept", {}, "K12", "", "K12"},
    {13, "kept_number", {}, "13", "", "13"},
    {14, "kept", {}, "K14", "", "K14"},
    {15, "user_alias", &D::user_alias, "JQS", "JQS", "JQS"},
    {16, "kept", {}, "K16", "", "K16"},
    {17, "kept_number", {}, "1700000.5", "", "1700000"},
    {18, "kept_number", {}, "1800000", "", "1800000"},
    {19, "last_scan_date", &D::last_scan_date, "12/20/26", "12/20/26", "12/20/26"},
};

class UserinfoLayout : public ::testing::TestWithParam<LineRow> {};

TEST_P(UserinfoLayout, ReadAndWrittenBack) {
    DropRun r;
    r.put("node3/door.sys", crlf(kDoorSys));
    check_line_row(r,
                   {{read_as_chosen, write_as_typed, "node3/userinfo.dat", "NODE3\\USERINFO.DAT"},
                    {.time_left = 44, .minutes_used = 11, .level_delta = 5}},
                   kLayout, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, UserinfoLayout, ::testing::ValuesIn(kLayout), RowName());

TEST(UserinfoDat, DoorSysPathBeside) {
    // The text after the last backslash is replaced; a bare file name gives a bare DOOR.SYS.
    EXPECT_EQ(userinfo_door_sys_path("C:\\BBS\\NODE1\\USERINFO.DAT"), "C:\\BBS\\NODE1\\DOOR.SYS");
    EXPECT_EQ(userinfo_door_sys_path("USERINFO.DAT"), "DOOR.SYS");
}

TEST(UserinfoDat, MissingDoorSysEndsWithStep30) {
    DropRun r;
    r.put("USERINFO.DAT", crlf(kBase));
    r.door.drop_file_path = "USERINFO.DAT";
    EXPECT_THROW(read_userinfo_pair(r.door), ProgramEnd);
    // rfind with position 0 tests whether the log starts with the prefix, so the rest of the
    // report may vary.
    EXPECT_EQ(r.error_log().rfind(log_prefix(53, 30), 0), 0u) << r.error_log();
}

TEST(UserinfoDat, MissingUserinfoEndsWithStep75) {
    DropRun r;
    r.put("DOOR.SYS", crlf(kDoorSys));
    r.door.drop_file_path = "USERINFO.DAT";
    EXPECT_THROW(read_userinfo_pair(r.door), ProgramEnd);
    EXPECT_EQ(r.error_log().rfind(log_prefix(53, 75), 0), 0u) << r.error_log();
    // The type is already set when the read fails, so code that looks up the format by type after
    // the failure finds USERINFO.DAT.
    EXPECT_EQ(r.door.drop_file_type, kUserinfoDat);
}

}  // namespace
}  // namespace gw
