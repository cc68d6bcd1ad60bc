// DOOR32.SYS: read as today's BBSes write it; never written back.
#include <gtest/gtest.h>

#include "dropfiles/door32_sys.h"
#include "dropfiles/registry.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// As ENiGMA 1/2 writes it in both of its modes: telnet, no descriptor handed over.
const std::vector<std::string> kBase = {
    "2", "-1", "115200", "Harbour BBS", "7", "John Caller", "johnny", "100", "45", "1", "3",
};
const std::string kState =
    "type=11 name=johnny|first=|level=100 mins=45 node=3 port=1 baud=115200|locked=115200|"
    "ansi=1 remote_ansi=0 logon=10:30/630 times=1 last=01-01-80 up=0 dn=0 ec=0 display=1";
// A local run differs only in port and speeds; name, level, minutes and node are still taken from
// the file. Being built from kState, this has to stay below it, since globals in a file are
// initialised from top to bottom.
const std::string kLocalState =
    state_with(kState, "port=1 baud=115200|locked=115200", "port=0 baud=LOCAL|locked=LOCAL");

// extra: the line handed over, the alias, the BBS software, the record number.
std::string handover(const Door& d) {
    // These four are not part of kState, so they are joined for a comparison of their own. An
    // empty one still shows, as in "line=|".
    return "line=" + d.kit.drop_file_line + "|alias=" + d.user_alias + "|bbs=" + d.drop_file_bbs_name +
           "|record=" + std::to_string(d.user_record_number);
}
// The line is empty because kBase has -1 for the descriptor.
const std::string kExtra = "line=|alias=johnny|bbs=Harbour BBS|record=7";

using Case = RoundTripCase;

class Door32Read : public ::testing::TestWithParam<Case> {};

TEST_P(Door32Read, FillsTheDoorState) {
    DropRun r;
    const Case& c = GetParam();
    // The file on disk and the path the door is given differ in case and in the kind of slash, so
    // each case also exercises the path lookup. The null stands for the writer this format does
    // not have.
    check_round_trip(r, {read_door32_sys, nullptr, "node1/door32.sys", "NODE1\\DOOR32.SYS", handover},
                     c);
    // Nothing writes it back: the file stays as the BBS wrote it.
    EXPECT_EQ(r.get("node1/door32.sys"), c.input);
}

// Descriptor 0 is valid and gives "fd:0"; only the negative one means that none was handed over,
// so a plain test for zero would lose the serial case. Comm type 0 ignores the handle, and an
// unknown type such as 3 is remote like 2. Too many minutes are clamped to 32767 instead of ending
// the run. With nine lines the emulation and the node are missing and read as 0, which switches
// ANSI off.
INSTANTIATE_TEST_SUITE_P(
    Cases, Door32Read,
    ::testing::Values(
        Case{"telnet_without_handle", crlf(kBase), kState, {}, {}, kExtra},
        Case{"lf_only", lf(kBase), kState, {}, {}, kExtra},
        Case{"blanks_trimmed", crlf(with(kBase, {{2, " -1 "}, {7, "  johnny "}, {9, " 45"}})),
             kState, {}, {}, kExtra},
        // A caller known by the alias keeps it; without one, the real name.
        Case{"no_alias_is_the_real_name", crlf(with(kBase, {{6, "  John Caller "}, {7, " "}})),
             state_with(kState, "name=johnny", "name=John Caller"), {}, {},
             "line=|alias=|bbs=Harbour BBS|record=7"},
        Case{"inherited_socket", crlf(with(kBase, {{2, "5"}})), kState, {}, {},
             "line=fd:5|alias=johnny|bbs=Harbour BBS|record=7"},
        Case{"serial_handle_0", crlf(with(kBase, {{1, "1"}, {2, "0"}})), kState, {}, {},
             "line=fd:0|alias=johnny|bbs=Harbour BBS|record=7"},
        Case{"other_comm_type_is_remote", crlf(with(kBase, {{1, "3"}, {2, "6"}})), kState, {}, {},
             "line=fd:6|alias=johnny|bbs=Harbour BBS|record=7"},
        Case{"comm_type_0_is_local", crlf(with(kBase, {{1, "0"}, {2, "5"}})), kLocalState, {}, {},
             kExtra},
        // WWIV writes seconds here: 910800 is 15,180 minutes, more than the field holds.
        Case{"minutes_beyond_the_field_are_clamped", crlf(with(kBase, {{9, "910800"}})),
             state_with(kState, "mins=45", "mins=32767"), {}, {}, kExtra},
        Case{"ascii_only_is_no_ansi", crlf(with(kBase, {{10, "0"}})),
             state_with(kState, "ansi=1", "ansi=0"), {}, {}, kExtra},
        Case{"rip_is_ansi", crlf(with(kBase, {{10, "3"}})), kState, {}, {}, kExtra},
        // Missing lines read as empty: no caller line, no name, no time; comm type 0.
        Case{"empty_file_is_local", "",
             "type=11 name=|first=|level=0 mins=0 node=0 port=0 baud=LOCAL|locked=LOCAL|ansi=0 "
             "remote_ansi=0 logon=10:30/630 times=1 last=01-01-80 up=0 dn=0 ec=0 display=1",
             {}, {}, "line=|alias=|bbs=|record=0"},
        Case{"nine_lines", crlf(first_lines(kBase, 9)),
             state_with(state_with(kState, "ansi=1", "ansi=0"), "node=3", "node=0"), {}, {},
             kExtra}),
    CaseName());

using D = DoorState;
// The line handed over sits in the door's kit, out of reach of a pointer to a DoorState member, so
// its row uses this function instead.
std::string drop_file_line(const Door& d) { return d.kit.drop_file_line; }
const std::vector<LineRow> kLayout = {
    {1, "baud_rate", &D::baud_rate, "0", "LOCAL", {}, "2"},
    {1, "com_port", &D::com_port, "2", "1"},
    {2, "drop_file_line", drop_file_line, "5", "fd:5", {}, "-1"},
    {3, "baud_rate", &D::baud_rate, "115200", "115200"},
    {3, "locked_baud", &D::locked_baud, "115200", "115200"},
    {4, "drop_file_bbs_name", &D::drop_file_bbs_name, "Harbour BBS", "Harbour BBS"},
    {5, "user_record_number", &D::user_record_number, "7", "7"},
    {6, "user_name", &D::user_name, "John Caller", "John Caller"},
    {7, "user_alias", &D::user_alias, "johnny", "johnny", {}, ""},
    {7, "user_name", &D::user_name, "johnny", "johnny", {}, ""},
    // With an alias, the real name of line 6 is kept beside it (empty without one).
    {7, "user_real_name", &D::user_real_name, "johnny", "John Caller", {}, ""},
    {8, "security_level", &D::security_level, "100", "100"},
    {9, "minutes_remaining", &D::minutes_remaining, "45", "45"},
    {10, "graphics_mode", &D::graphics_mode, "1", "1", {}, "0"},
    {10, "ansi_graphics", &D::ansi_graphics, "1", "true", {}, "0"},
    {11, "node_number", &D::node_number, "3", "3"},
    {0, "local_display_on", &D::local_display_on, "", "true"},
    {0, "logon_time", &D::logon_time, "", "10:30"},
    {0, "logon_minute", &D::logon_minute, "", "630"},
    {0, "times_on", &D::times_on, "", "1"},
    {0, "last_call_date", &D::last_call_date, "", "01-01-80"},
};

class Door32Layout : public ::testing::TestWithParam<LineRow> {};

TEST_P(Door32Layout, Read) {
    check_line_row({{read_door32_sys, nullptr, "node1/door32.sys", "NODE1\\DOOR32.SYS"}, {}},
                   kLayout, GetParam());
}

// One test for each row, so a new row in kLayout is checked without further code.
INSTANTIATE_TEST_SUITE_P(Lines, Door32Layout, ::testing::ValuesIn(kLayout), RowName());

// Comm type 0 (Synchronet's intercept I/O, WWIV in every mode): a line named by --line or
// GATEWICK_COM1 is the caller's and the run is remote on it; the handle is not taken.
// Without one the run is local, and the door state says it was the drop file's choice.
struct CommType0Case {
    const char* name;
    // Empty when the option is not given; it must not be null, as the test looks at its first
    // character.
    const char* line_option;  // --line
    std::map<std::string, std::string> env;
    std::string state;
    // The expected drop_file_local_no_line, true in just those rows whose state is the local one.
    bool local_no_line;
};
void PrintTo(const CommType0Case& c, std::ostream* os) { *os << c.name; }

class Door32CommType0 : public ::testing::TestWithParam<CommType0Case> {};

TEST_P(Door32CommType0, RemoteOnANamedLineElseLocal) {
    const CommType0Case& c = GetParam();
    DropRun r;
    // The environment and the line option have to be in place before the reader is called, since
    // it settles during the read whether the run is remote.
    r.env = c.env;
    if (*c.line_option) r.tm.line.choose_line(c.line_option, SerialLine::LineChoice::kOverride);
    // Descriptor 5 is there to be ignored: if the reader took it, drop_file_line would be "fd:5"
    // and not empty.
    r.put("DOOR32.SYS", crlf(with(kBase, {{1, "0"}, {2, "5"}})));
    r.door.drop_file_path = "DOOR32.SYS";
    read_door32_sys(r.door);
    EXPECT_EQ(state_of(r.door), c.state);
    EXPECT_EQ(r.door.kit.drop_file_local_no_line, c.local_no_line);
    EXPECT_EQ(r.door.kit.drop_file_line, "");
}

// Naming the line "fd:5" by the option makes the run remote, yet drop_file_line stays empty,
// because the line came from the option and not from the file. A variable holding only blanks
// counts as not set, and GATEWICK_COM2 has no effect, since the caller is on port 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Door32CommType0,
    ::testing::Values(CommType0Case{"no_line_named_is_local", "", {}, kLocalState, true},
                      CommType0Case{"line_option_names_stdio", "stdio", {}, kState, false},
                      CommType0Case{"line_option_names_the_socket", "fd:5", {}, kState, false},
                      CommType0Case{"gatewick_com1_names_the_line", "", {{"GATEWICK_COM1", "fd:7"}},
                                    kState, false},
                      CommType0Case{"blank_variable_names_none", "", {{"GATEWICK_COM1", "  "}},
                                    kLocalState, true},
                      CommType0Case{"other_ports_do_not_count", "", {{"GATEWICK_COM2", "stdio"}},
                                    kLocalState, true}),
    CaseName());

// kBase hands over no descriptor either, but its comm type is 2. The flag therefore tells of comm
// type 0 without a named line, not merely of a missing handle.
TEST(Door32, RemoteCommTypesAreNoLocalChoice) {
    DropRun r;
    r.put("DOOR32.SYS", crlf(kBase));
    r.door.drop_file_path = "DOOR32.SYS";
    read_door32_sys(r.door);
    EXPECT_FALSE(r.door.kit.drop_file_local_no_line);
}

struct FailCase {
    const char* name;
    std::string input;
    // False puts no file at all. That differs from an empty input, which is no failure: an empty
    // file reads as a local run.
    bool present;
    int code, location;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class Door32Failure : public ::testing::TestWithParam<FailCase> {};

TEST_P(Door32Failure, EndsInTheFatalReport) {
    const FailCase& c = GetParam();
    DropRun r;
    if (c.present) r.put("DOOR32.SYS", c.input);
    r.door.drop_file_path = "DOOR32.SYS";
    EXPECT_THROW(read_door32_sys(r.door), ProgramEnd);
    EXPECT_EQ(r.error_log().rfind(log_prefix(c.code, c.location), 0), 0u) << r.error_log();
    // The type is set even when the file could not be opened, so the reader has to store it before
    // its first access to the file.
    EXPECT_EQ(r.door.drop_file_type, kDoor32Sys);
    EXPECT_TRUE(r.door.kit.drop_file_line.empty());
}

// Location 80 belongs to opening the file and 81 to its content. The emulation 70000 does not fit
// 16 bits and ends the run, unlike the minutes, which are clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Door32Failure,
    ::testing::Values(FailCase{"missing", "", false, 53, 80},
                      FailCase{"handle_overflows", crlf(with(kBase, {{2, "99999999999"}})), true, 6, 81},
                      FailCase{"emulation_overflows", crlf(with(kBase, {{10, "70000"}})), true, 6, 81}),
    CaseName());

// The plain line names the file as the host has it and the system's reason.
TEST(Door32, MissingFileIsToldWithItsHostPath) {
    DropRun r;
    // No such directory exists, so there is no name on disk to match: the message shows the path
    // as given, with the backslash turned into a slash.
    r.door.drop_file_path = "NODE1\\DOOR32.SYS";
    EXPECT_THROW(read_door32_sys(r.door), ProgramEnd);
    EXPECT_EQ(r.tm.diagnostics.str(), "glimmerboards: cannot read the drop file " + r.dir.string() +
                                          "/NODE1/DOOR32.SYS: No such file or directory "
                                          "(error 53 at 80)\n");
}

TEST(Door32, ChosenByItsEndingAndNeverWritten) {
    // The last path has DORINFO as a directory, which must not select the DORINFO format; only the
    // end of the path counts.
    for (const char* path : {"DOOR32.SYS", "/SRV/BBS/NODE1/DOOR32.SYS", "C:\\DORINFO\\DOOR32.SYS"}) {
        const DropFormat* f = choose_drop_format(path);
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(f->type, kDoor32Sys) << path;
        EXPECT_EQ(f->read, read_door32_sys) << path;
        EXPECT_EQ(f->write, nullptr) << path;
    }
    // An added extension hides the ending, and "DOOR3.SYS" ends in neither DOOR32.SYS nor
    // DOOR.SYS, so no format is chosen for either.
    EXPECT_EQ(choose_drop_format("DOOR32.SYS.BAK"), nullptr);
    EXPECT_EQ(choose_drop_format("DOOR3.SYS"), nullptr);
}

}  // namespace
}  // namespace gw
