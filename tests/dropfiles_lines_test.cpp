// The line rule of the one-value-per-line files.
#include <gtest/gtest.h>

#include "platform/text_lines.h"

namespace gw {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    // Kept as std::string, not a C string, because one case has a NUL byte inside its data.
    std::string bytes;
    size_t max_lines;
    Lines expected;
};

class SplitValueLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitValueLines, FollowsTheLineRule) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(split_value_lines(c.bytes, c.max_lines), c.expected);
}

// Has to stay in the namespace of SplitCase, where GoogleTest finds it by argument lookup. A
// failure then shows the case name instead of raw control bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// A CR anywhere makes CR the line end, and one LF right after it is dropped; LF ends lines only in
// a file without CR. So "A\r\n\nB\r" gives "A" and "\nB". Ctrl-Z ends the data without adding an
// empty line. The NUL case passes the length 5, since the constructor would otherwise stop at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitValueLines,
    ::testing::Values(
        SplitCase{"crlf", "A\r\nB\r\n", 10, {"A", "B"}},
        SplitCase{"cr_only", "A\rB\r", 10, {"A", "B"}},
        SplitCase{"lf_only_file", "A\nB\n", 10, {"A", "B"}},
        SplitCase{"stray_lf_stays_when_crs_exist", "A\nX\r\nB\r", 10, {"A\nX", "B"}},
        SplitCase{"lf_after_cr_dropped_only_once", "A\r\n\nB\r", 10, {"A", "\nB"}},
        SplitCase{"last_line_unterminated", "A\r\nB", 10, {"A", "B"}},
        SplitCase{"lf_file_last_unterminated", "A\nB", 10, {"A", "B"}},
        SplitCase{"empty_lines_kept", "\r\n\r\nC\r\n", 10, {"", "", "C"}},
        SplitCase{"stops_at_max", "1\r\n2\r\n3\r\n", 2, {"1", "2"}},
        SplitCase{"empty_file", "", 5, {}},
        SplitCase{"max_zero", "A\r\n", 0, {}},
        SplitCase{"untrimmed", "  A  \r\n", 3, {"  A  "}},
        SplitCase{"ctrl_z_ends_the_file", "A\r\nB\r\n\x1a\r\nC\r\n", 10, {"A", "B"}},
        SplitCase{"ctrl_z_ends_an_unterminated_line", "A\r\nB\x1a", 10, {"A", "B"}},
        SplitCase{"nul_bytes_kept", std::string("A\0B\r\n", 5), 3, {std::string("A\0B", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tabs are not blanks here and must survive at both ends.
TEST(TrimBlanks, RemovesBlanksOnly) {
    EXPECT_EQ(trim_blanks("  a b  "), "a b");
    EXPECT_EQ(trim_blanks("\ta\t"), "\ta\t");
    EXPECT_EQ(trim_blanks("    "), "");
    EXPECT_EQ(trim_blanks(""), "");
}

// The byte 0x84 must pass through unchanged while the z after it is raised; z is no hex digit, so
// the escape ends before it.
TEST(UpperAscii, LeavesCodePageBytes) {
    EXPECT_EQ(upper_ascii("door.sys"), "DOOR.SYS");
    EXPECT_EQ(upper_ascii("\x84z"), "\x84Z");
}

}  // namespace
}  // namespace gw
