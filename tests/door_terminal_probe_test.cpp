// The ANSI probe and what it finds out about the caller's terminal, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/start.h"
#include "output/display.h"
#include "support/door_setup.h"

namespace gw::test {
namespace {

void start_and_probe(Door& d) {
    door_start(d);
    detect_ansi(d);
}

TEST(DetectAnsi, ReturnsAsSoonAsTheReportIsIn) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\x1b[12;", 0.3);  // a report split across reads
    tm.caller_sends("1R", 0.35);
    tm.caller_sends("typed ahead", 0.36);
    auto r = run_door(tm, start_and_probe);
    ASSERT_FALSE(r.ended);
    EXPECT_TRUE(r.door->remote_ansi);
    EXPECT_NEAR(tm.elapsed_seconds(), 0.35, 0.02);
    EXPECT_EQ(count_of(tm.line.sent, "\x1b[6n"), 1u);
    EXPECT_EQ(tm.line.pending(), 0u);  // the rest of the input is discarded
}

// A "[" without its "R" within the attempt still counts, as it always has.
TEST(DetectAnsi, BracketAloneCountsAtTheEndOfTheAttempt) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("\x1b[12", 0.5);
    auto r = run_door(tm, start_and_probe);
    EXPECT_TRUE(r.door->remote_ansi);
    EXPECT_NEAR(tm.elapsed_seconds(), 2.0, 0.1);
    EXPECT_EQ(count_of(tm.line.sent, "\x1b[6n"), 1u);
}

struct CharsetCase {
    const char* name;
    const char* setting;  // GATEWICK_CHARSET
    std::vector<std::pair<std::string, double>> caller;  // bytes and when they come
    bool remote_ansi;
    CallerCharset found;
    bool probed;     // the two-byte character was sent
    double seconds;  // when detect_ansi returned
};

const CharsetCase kCharsetCases[] = {
    {"Utf8Terminal", "auto", {{"\x1b[5;1R", 0.2}, {"\x1b[1;2R", 0.25}}, true,
     CallerCharset::kUtf8, true, 0.25},
    {"Cp437Terminal", "auto", {{"\x1b[5;1R", 0.2}, {"\x1b[1;3R", 0.25}}, true,
     CallerCharset::kCp437, true, 0.25},
    {"AnswersSplitAcrossReads", "auto",
     {{"\x1b", 0.2}, {"[5;", 0.21}, {"1R", 0.22}, {"\x1b[1", 0.3}, {";2", 0.31}, {"R", 0.32}},
     true, CallerCharset::kUtf8, true, 0.32},
    {"SecondAnswerNeverComes", "auto", {{"\x1b[5;1R", 0.2}}, true, CallerCharset::kCp437, true,
     0.2 + 1.98},
    {"SecondAnswerTooLate", "auto", {{"\x1b[5;1R", 0.2}, {"\x1b[1;2R", 3.0}}, true,
     CallerCharset::kCp437, true, 0.2 + 1.98},
    {"NoAnswerAtAll", "auto", {}, false, CallerCharset::kCp437, false, 3.96},
    {"ForcedUtf8", "utf-8", {{"\x1b[5;1R", 0.2}}, true, CallerCharset::kUtf8, false, 0.2},
    {"ForcedUtf8WithoutAnAnswer", "UTF-8", {}, false, CallerCharset::kUtf8, false, 3.96},
    {"ForcedCp437", "cp437", {{"\x1b[5;1R", 0.2}, {"\x1b[1;2R", 0.25}}, true,
     CallerCharset::kCp437, false, 0.2},
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class Charset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(Charset, IsFoundOutOrTaken) {
    const CharsetCase& c = GetParam();
    TestMachine tm;
    dorinfo_caller(tm);
    tm.env["GATEWICK_CHARSET"] = c.setting;
    for (const auto& [bytes, at] : c.caller) tm.caller_sends(bytes, at);
    auto r = run_door(tm, start_and_probe);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->remote_ansi, c.remote_ansi);
    EXPECT_EQ(tm.line.charset(), c.found);
    EXPECT_EQ(count_of(tm.line.sent, "\x1b[1;1H\xc3\xa9\x1b[6n"), c.probed ? 1u : 0u);
    if (c.probed) {
        EXPECT_NE(tm.line.sent.find("\x1b[1;1H  \x1b[1;1H"), std::string::npos);
    }
    EXPECT_NEAR(tm.elapsed_seconds(), c.seconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Charset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --charset wins over the variable.
TEST(DetectAnsi, CharsetOptionWinsOverTheEnvironment) {
    TestMachine tm;
    dorinfo_caller(tm, 60, {"--charset", "utf-8"});
    tm.env["GATEWICK_CHARSET"] = "cp437";
    tm.caller_sends("\x1b[5;1R", 0.2);
    auto r = run_door(tm, start_and_probe);
    EXPECT_EQ(tm.line.charset(), CallerCharset::kUtf8);
}

// A UTF-8 caller gets every glyph in UTF-8, escape sequences and line ends as they were,
// and types one key per character.
TEST(Utf8Caller, TextOutAndKeysBack) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.env["GATEWICK_CHARSET"] = "utf-8";
    tm.caller_sends("\x1b[5;1R", 0.2);
    tm.caller_sends("\xc3", 0.5);  // é, split across reads
    tm.caller_sends("\xa9" "a\xe2\x82\xac\xf0\x9f\x98\x80" "b", 0.6);  // € and an emoji have no cp437 form
    std::vector<int> keys;
    auto r = run_door(tm, [&](Door& d) {
        start_and_probe(d);
        const size_t mark = tm.line.sent.size();
        show_text(d, std::string("\xc9\xcd\x01\x7f\x00.", 6), {.fg = 15, .row = 2, .col = 3});
        new_lines(d, 1);
        EXPECT_EQ(sent_since(tm, mark),
                  "\x1b[2;3f\x1b[1;37;40m\xe2\x95\x94\xe2\x95\x90\xe2\x98\xba\xe2\x8c\x82.\x1b[0m\r\n");
        d.machine.clock.sleep_ms(1000);
        while (d.machine.line.chars_waiting() > 0) keys.push_back(d.machine.line.read_char());
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(keys, (std::vector<int>{130, 'a', 'b'}));
}

}  // namespace
}  // namespace gw::test
