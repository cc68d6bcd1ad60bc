// The conversions every line format shares, and the choice of format by the path.
#include <gtest/gtest.h>

#include "dropfiles/callinfo_bbs.h"
#include "dropfiles/common.h"
#include "dropfiles/door32_sys.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/dorinfo_def.h"
#include "dropfiles/gtuser_bbs.h"
#include "dropfiles/registry.h"
#include "dropfiles/sfdoors_dat.h"
#include "dropfiles/tribbs_sys.h"
#include "dropfiles/userinfo_dat.h"
#include "dropfiles_fixture.h"

namespace gw {
namespace {

using namespace droptest;

// Pins down the shared text conversions by direct calls, then runs the format readers on good,
// misfitting and enormous content. In a direct call a bad value surfaces as a DoorError carrying a
// code. Through a format's reader the same trouble surfaces as ProgramEnd, with a line on the
// diagnostics stream and an entry in the error log already written. For those runs a DropRun holds
// the files and the door, drop_file_path names the file, and the reader is called last. Each run
// of a format's reader starts from a fresh DropRun, so no door state leaks between cases.
TEST(NumberValue, ReadsTheLeadingNumber) {
    struct C {
        const char* text;
        double value;
    };
    // Reading stops at the first character that cannot continue a plain decimal, so "1e3" is 1 (no
    // exponents) and "12 34" is 12. Leading blanks are skipped but a tab is not, which is why
    // "\t5" gives 0. Text with no leading number is 0, not an error.
    const C cases[] = {{"1:", 1},       {"2400 BAUD", 2400}, {"  -12", -12}, {"+7", 7},
                       {"3.25x", 3.25}, {".5", 0.5},         {"-.5", -0.5},  {"", 0},
                       {"ABC", 0},      {"-", 0},            {"1e3", 1},     {"007", 7},
                       {"\t5", 0},      {"12 34", 12}};
    for (const C& c : cases) EXPECT_DOUBLE_EQ(number_value(c.text), c.value) << c.text;
}

TEST(NumberValue, HugeDigitRunsOverflowInsteadOfWrapping) {
    // A hundred thousand nines exceed even the range of a double, so the range test has to catch
    // the value before it is narrowed to 16 bits.
    std::string huge(100000, '9');
    EXPECT_THROW(number16(huge), DoorError);
    EXPECT_THROW(number32("2147483648"), DoorError);
    EXPECT_EQ(number32("2147483647"), 2147483647);
    EXPECT_EQ(number32("-2147483648"), INT32_MIN);
    // The range applies to the rounded value: 32767.4 becomes 32767 and passes, while the tie
    // 32767.5 goes to the even 32768, one too many.
    EXPECT_EQ(number16("32767.4"), 32767);
    try {
        number16("32767.5");  // rounds to 32768
        ADD_FAILURE();
    } catch (const DoorError& e) {
        // Code 6 is also what the misfit cases below expect for a number outside its field's
        // range.
        EXPECT_EQ(e.code, 6);
    }
}

// Only exact ties go to the even side: 2.5 gives 2, but 2.51 is past the tie and gives 3. Plain
// round-half-up would turn 0.5 into 1 and fail here.
TEST(NumberValue, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(number16("0.5"), 0);
    EXPECT_EQ(number16("1.5"), 2);
    EXPECT_EQ(number16("2.5"), 2);
    EXPECT_EQ(number16("-2.5"), -2);
    EXPECT_EQ(number16("2.51"), 3);
}

// signed_number_text keeps a place for the sign, so 10 becomes " 10" and -3 stays "-3"; zero takes
// the blank as well. number_text adds no such blank.
TEST(NumberText, PlainAndSignPosition) {
    EXPECT_EQ(number_text(35), "35");
    EXPECT_EQ(number_text(-5), "-5");
    EXPECT_EQ(signed_number_text(10), " 10");
    EXPECT_EQ(signed_number_text(0), " 0");
    EXPECT_EQ(signed_number_text(-3), "-3");
}

// The first three characters are skipped and the rest is read as a number, so "COM" leaves nothing
// and gives 0. Text shorter than three characters is error 5, even "0", which would be a number by
// itself.
TEST(PortText, NumberAfterThreeCharactersWithRangeTest) {
    EXPECT_EQ(port_number("COM2:"), 2);
    EXPECT_EQ(port_number("COM"), 0);
    EXPECT_EQ(port_number("COM15"), 15);
    for (const char* bad : {"", "0", "CO"}) {
        try {
            port_number(bad);
            ADD_FAILURE() << bad;
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, 5) << bad;
        }
    }
    DropRun r;
    r.door.baud_rate = "2400";
    // Port 15 is still accepted and leaves the speed alone. Port 16 is not an error but turns the
    // run local, and the second call on the same door shows that the earlier port and speed are
    // replaced.
    apply_port_text(r.door, "COM15");
    EXPECT_EQ(r.door.com_port, 15);
    EXPECT_EQ(r.door.baud_rate, "2400");
    apply_port_text(r.door, "COM16");
    EXPECT_EQ(r.door.com_port, 0);
    EXPECT_TRUE(r.door.local_mode);
    EXPECT_EQ(r.door.baud_rate, "LOCAL");
}

TEST(ClockTexts, MinutesAndDates) {
    // Hours times 60 plus minutes: 14 * 60 + 30 = 870. A one-digit hour works too, and empty text
    // counts as midnight.
    EXPECT_EQ(hhmm_minute("14:30"), 870);
    EXPECT_EQ(hhmm_minute("9:15"), 9 * 60 + 15);
    EXPECT_EQ(hhmm_minute(""), 0);
    DropRun r;
    // The text and the minute must describe the same moment: 10:30 is 10 * 60 + 30 = 630.
    set_logon_from_clock(r.door);
    EXPECT_EQ(r.door.logon_time, "10:30");
    EXPECT_EQ(r.door.logon_minute, 630);
    EXPECT_EQ(today_mm_dd_yy(r.door), "12-21-26");
}

TEST(DropLines, ReadPadsAndKeepsTheLinesWriteEndsEveryLineWithCrLf) {
    DropRun r;
    r.put("X.SYS", "  A  \r\nB");
    // The file is found although the case of its name differs. Four lines are asked for and two
    // exist, so the result is padded with empty ones, while carry.lines stays at two. Blanks
    // around "A" survive, and "B" counts as a line without a line end.
    auto lines = read_drop_lines(r.door, "x.sys", 4);
    EXPECT_EQ(lines, (std::vector<std::string>{"  A  ", "B", "", ""}));
    EXPECT_EQ(r.door.kit.carry.lines, (std::vector<std::string>{"  A  ", "B"}));  // as the file has them
    write_drop_lines(r.door, "X.SYS", {"1", "", "3"});
    EXPECT_EQ(r.get("X.SYS"), "1\r\n\r\n3\r\n");
}

TEST(DropLines, FileOverTheLimitIsRefusedNotCut) {
    DropRun r;
    // Only two lines are asked for, yet the size of the whole file decides: it ends in error 75
    // instead of a shortened first line.
    std::string big(3 << 20, 'A');  // one 3 MiB line
    big += "\r\nSECOND\r\n";
    r.put("BIG.SYS", big);
    try {
        read_drop_lines(r.door, "BIG.SYS", 2);
        ADD_FAILURE() << "read";
    } catch (const DoorError& e) {
        EXPECT_EQ(e.code, 75);
    }
    // The limit itself is allowed: kMaxDropFileBytes - 2 letters plus CR LF make a file of exactly
    // that size, and its line comes back whole.
    r.put("EDGE.SYS", std::string(kMaxDropFileBytes - 2, 'A') + "\r\n");
    EXPECT_EQ(read_drop_lines(r.door, "EDGE.SYS", 1)[0].size(), static_cast<size_t>(kMaxDropFileBytes - 2));
}

TEST(FormatChoice, EndingsInTableOrder) {
    struct C {
        const char* path;
        int type;  // 0: none
    };
    // The DORINFO rows fit a search within the last twelve characters: "AB\DORINFO1.DE" still has
    // the whole word there, while in "\DORINFO1.DEFX" the extra letter pushes the D out. That also
    // keeps a directory called DORINFO from claiming a DOOR32.SYS.
    const C cases[] = {
        {"C:\\PCB\\PCBOARD.SYS", 1},     {"USERS.SYS", 2},
        {"C:\\WC\\NODE1\\DOOR.SYS", 3},  {"/SRV/BBS/NODE2/DOOR.SYS", 3},
        {"CALLINFO.BBS", 4},             {"C:\\RA\\DORINFO1.DEF", 6},
        {"C:\\RA\\DORINFO.DEF", 6},      {"X\\DORINFO3.DEF", 6},
        {"DORINFO", 6},                  {"AB\\DORINFO1.DE", 6},
        {"\\DORINFO1.DEFX", 0},          {"SFDOORS.DAT", 7},
        {"C:\\BBS\\USERINFO.DAT", 8},    {"GTUSER.BBS", 9},
        {"TRIBBS.SYS", 10},              {"DOOR.SYSX", 0},
        {"DOORSYS", 0},                  {"", 0},
        {"ODOOR.SYS", 3},  // only the ending counts
        {"/SRV/BBS/NODE1/DOOR32.SYS", 11},  {"DOOR32.SYS", 11},
        {"C:\\DORINFO\\DOOR32.SYS", 11},   {"DOOR32.SYSX", 0},
    };
    for (const C& c : cases) {
        // No match is a null pointer, which the next line maps to the table's 0.
        const DropFormat* f = choose_drop_format(c.path);
        EXPECT_EQ(f ? f->type : 0, c.type) << c.path;
        // Types 9 and 11 have no writer, as checked below, so they cannot take the test for both
        // functions. Types 1 and 2 are left out of it as well.
        if (f && c.type != 9 && c.type != 1 && c.type != 2 && c.type != 11) {
            EXPECT_NE(f->read, nullptr) << c.path;
            EXPECT_NE(f->write, nullptr) << c.path;
        }
    }
    // A null write marks a format whose file is only read, so callers have to test the pointer
    // before calling it.
    const DropFormat* gt = drop_format_for_type(kGtuserBbs);
    ASSERT_NE(gt, nullptr);
    EXPECT_NE(gt->read, nullptr);
    EXPECT_EQ(gt->write, nullptr);  // GTUSER.BBS is left untouched at exit
    const DropFormat* d32 = drop_format_for_type(kDoor32Sys);
    ASSERT_NE(d32, nullptr);
    EXPECT_NE(d32->read, nullptr);
    EXPECT_EQ(d32->write, nullptr);  // nor is DOOR32.SYS: BBSes do not read it back
}

// A drop file whose content does not fit its format: the sysop's line names the line,
// what it should hold and what the file has there, with the code and location as logged.
struct MisfitCase {
    const char* name;
    // The reader is named directly, so a row can hand it content meant for another format.
    void (*read)(Door&);
    const char* file;
    std::string bytes;
    std::string reason;
    int code, location;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MisfitCase; without it a failing case is printed as raw bytes.
void PrintTo(const MisfitCase& c, std::ostream* os) { *os << c.name; }

class ContentThatDoesNotFit : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(ContentThatDoesNotFit, NamesTheLineAndWhatWasExpected) {
    const MisfitCase& c = GetParam();
    DropRun r;
    r.put(c.file, c.bytes);
    r.door.drop_file_path = c.file;
    EXPECT_THROW(c.read(r.door), ProgramEnd);
    // The whole text is compared, so any change to the wording of the message has to be made in
    // the table too.
    EXPECT_EQ(r.tm.diagnostics.str(), "glimmerboards: cannot read the drop file " + r.dir.string() +
                                          "/" + c.file + ": " + c.reason + " (error " +
                                          std::to_string(c.code) + " at " +
                                          std::to_string(c.location) + ")\n");
    // rfind from position 0 tests only how the log begins; what follows the prefix is left open.
    EXPECT_EQ(r.error_log().rfind(log_prefix(c.code, c.location), 0), 0u) << r.error_log();
}

// with() replaces lines by their number counted from 1, so {16, "99999"} takes the place of the
// "5" after "10".
const std::vector<std::string> kDoorSysLines = {
    "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER", "SPRINGFIELD",
    "555-1234", "555-5678", "SECRET", "10", "5", "12/21/26", "2700", "45", "GR",
};
// 65 characters, of which the message shows the first 40 and then "...".
const std::string kLong = "99999" + std::string(60, 'A');

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentThatDoesNotFit,
    ::testing::Values(
        MisfitCase{"door32_sys_holding_door_sys_lines", read_door32_sys, "DOOR32.SYS",
                   crlf(kDoorSysLines),
                   "line 5: expected the record number, a number from -32768 to 32767, "
                   "found \"38400\"",
                   6, 81},
        MisfitCase{"door32_sys_comm_type", read_door32_sys, "DOOR32.SYS", "70000\r\n-1\r\n",
                   "line 1: expected the comm type, a number from -32768 to 32767, found \"70000\"",
                   6, 81},
        MisfitCase{"door_sys_empty", read_door_sys, "DOOR.SYS", "",
                   "line 1: expected the port, such as COM1, found the end of the file", 5, 31},
        MisfitCase{"door_sys_short_port", read_door_sys, "DOOR.SYS",
                   crlf(with(kDoorSysLines, {{1, " CO "}})),
                   "line 1: expected the port, such as COM1, found \" CO \"", 5, 31},
        MisfitCase{"door_sys_times_on", read_door_sys, "DOOR.SYS",
                   crlf(with(kDoorSysLines, {{16, "99999"}})),
                   "line 16: expected the times on, a number from -32768 to 32767, found \"99999\"",
                   6, 31},
        MisfitCase{"control_bytes_are_shown_escaped", read_door_sys, "DOOR.SYS",
                   crlf(with(kDoorSysLines, {{16, "99999\x1b[2J\x84"}})),
                   "line 16: expected the times on, a number from -32768 to 32767, found "
                   "\"99999\\x1B[2J\\x84\"",
                   6, 31},
        MisfitCase{"long_lines_are_cut", read_door_sys, "DOOR.SYS",
                   crlf(with(kDoorSysLines, {{16, kLong}})),
                   "line 16: expected the times on, a number from -32768 to 32767, found \"" +
                       kLong.substr(0, 40) + "...\"",
                   6, 31},
        MisfitCase{"callinfo_bbs_without_port_line", read_callinfo_bbs, "CALLINFO.BBS",
                   crlf(std::vector<std::string>(28, "1")),
                   "line 29: expected the port, such as COM1, found the end of the file", 5, 21},
        MisfitCase{"dorinfo_def_port", read_dorinfo_def, "DORINFO1.DEF",
                   crlf({"BBS", "JANE", "SYSOP", "0"}),
                   "line 4: expected the port, such as COM1, found \"0\"", 5, 41},
        MisfitCase{"sfdoors_dat_port", read_sfdoors_dat, "SFDOORS.DAT",
                   crlf({"1", "JOHN", "PW", "JOHN", "2400", "40000"}),
                   "line 6: expected the port number, a number from -32768 to 32767, found "
                   "\"40000\"",
                   6, 121},
        MisfitCase{"tribbs_sys_level", read_tribbs_sys, "TRIBBS.SYS",
                   crlf({"1", "JOHN", "PW", "9999999999"}),
                   "line 4: expected the security level, a number from -2147483648 to 2147483647, "
                   "found \"9999999999\"",
                   6, 71},
        MisfitCase{"userinfo_dat_kept_number", read_userinfo_dat, "USERINFO.DAT",
                   crlf({"JOHN", "2400", "", "", "", "", "", "", "", "99999"}),
                   "line 10: expected a number from -32768 to 32767, found \"99999\"", 6, 77},
        MisfitCase{"gtuser_bbs_too_few_items", read_gtuser_bbs, "GTUSER.BBS",
                   "A JOHN SMITH X 2400 ANSI 12/20/26 60 10:20\r\n",
                   "line 1: expected ten items apart by blanks (access level, first and last name, "
                   "an item, speed, terminal, date, two minute counts, logon time), found "
                   "\"A JOHN SMITH X 2400 ANSI 12/20/26 60 10:...\"",
                   5, 46},
        MisfitCase{"gtuser_bbs_empty", read_gtuser_bbs, "GTUSER.BBS", "",
                   "line 1: expected ten items apart by blanks (access level, first and last name, "
                   "an item, speed, terminal, date, two minute counts, logon time), found the end "
                   "of the file",
                   62, 46}),
    CaseName());

// Bytes of every value, with very long lines, over the cap and just under it: each reader
// ends normally (and its writer writes whole CR LF lines) or in the fatal report with a
// code.
TEST(AnyFormat, EnormousBinaryFilesEndNormallyOrInTheReport) {
    std::string junk(5 << 20, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the top byte is taken because the low bits of such a
    // generator repeat quickly.
    uint32_t x = 12345;
    for (size_t i = 0; i < junk.size(); ++i) {
        x = x * 1103515245u + 12345u;
        junk[i] = static_cast<char>(x >> 24);
        if (i % 700000 == 0) junk[i] = '\r';  // a few lines of ~700 KB
    }
    for (const char* name : {"DOOR.SYS", "CALLINFO.BBS", "DORINFO1.DEF", "SFDOORS.DAT",
                             "USERINFO.DAT", "GTUSER.BBS", "TRIBBS.SYS", "DOOR32.SYS"}) {
        // The first content is over the limit. The second is exactly at it: five bytes are left
        // off and the five of "\r\n1\r\n" added, so the reader has to work through the junk
        // itself.
        for (const std::string& bytes :
             {junk, junk.substr(0, static_cast<size_t>(kMaxDropFileBytes) - 5) + "\r\n1\r\n"}) {
            DropRun r;
            r.put(name, bytes);
            if (std::string_view(name) == "USERINFO.DAT") r.put("DOOR.SYS", "COM1:\r\n2400\r\n");
            r.door.drop_file_path = name;
            const DropFormat* f = choose_drop_format(name);
            ASSERT_NE(f, nullptr);
            try {
                f->read(r.door);
                if (f->write) f->write(r.door);
            } catch (const ProgramEnd&) {
                // The fatal report is an accepted outcome if it reached the log. Any other
                // exception, a DoorError included, is not caught here and fails the test. The
                // output checks are skipped, since the writer may not have run.
                EXPECT_EQ(r.error_log().rfind("Gatewick: ERROR # ", 0), 0u) << name;
                continue;
            }
            if (f->write) {
                std::string out = r.get(name);
                // Must stop the test on a shorter output, because size() - 2 would wrap around in
                // the next line.
                ASSERT_GE(out.size(), 2u) << name;
                EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << name;
                EXPECT_LE(out.size(), static_cast<size_t>(2 * kMaxDropFileBytes)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace gw
