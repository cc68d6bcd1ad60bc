// The fatal error report: the log line, the banner and text on the local screen, the
// appended GATEWK.ERR and the end of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/fatal_error.h"
#include "support/harness.h"
#include "system/services.h"

namespace gw::test {
namespace {

RunResult fatal_run(TestMachine& tm, int16_t code, int16_t location) {
    return run_door(tm, [&](Door& d) {
        int16_t irq = 0;
        d.machine.line.open_port(1, irq, 0, 0, 0, 3, false);
        d.local_display_on = true;
        tm.screen.set_window(1, 23);
        report_fatal_error(d, code, location);
    });
}

TEST(FatalError, LogLineExactly) {
    const DateTime when{1996, 12, 21, 11, 22, 33, 0};
    EXPECT_EQ(error_log_line(53, 20, when), "Gatewick: ERROR #  53  in Line 20  ON 12-21-1996 AT 11:22:33");
    EXPECT_EQ(error_log_line(8, 0, when), "Gatewick: ERROR #  8  in Line 0  ON 12-21-1996 AT 11:22:33");
    EXPECT_EQ(error_log_line(-5, -1, DateTime{2026, 1, 2, 3, 4, 5, 0}),
              "Gatewick: ERROR # -5  in Line-1  ON 01-02-2026 AT 03:04:05");
    EXPECT_EQ(error_log_line(-32768, 32767, when),
              "Gatewick: ERROR # -32768  in Line 32767  ON 12-21-1996 AT 11:22:33");
}

TEST(FatalError, ErrorTexts) {
    const std::pair<int16_t, std::string_view> cases[] = {
        {1, "NEXT without FOR"}, {7, "Out of Memory"},     {53, "File not found"},
        {61, "Disk Full"},       {62, "Input Past End"},   {64, "Bad file name"},
        {70, "Permission denied"}, {75, "Path/File access error"}, {76, "Path not found"},
        {8, "Undefined error"},  {0, "Undefined error"},   {-53, "Undefined error"},
        {77, "Undefined error"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(error_text(code), text) << code;
}

TEST(FatalError, ReportShowsTheBannerLogsAndEnds) {
    TestMachine tm;
    for (int r = 1; r <= 23; ++r) tm.screen.put_cell(r, 5, 'x', 0x1E);
    tm.screen.put_cell(24, 1, 'S', 0x70);
    const RunResult r = fatal_run(tm, 53, 20);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tm.read_file("GATEWK.ERR"), "Gatewick: ERROR #  53  in Line 20  ON 12-21-1996 AT 11:22:34\r\n");
    EXPECT_EQ(tm.screen.bells(), 1);
    EXPECT_TRUE(tm.line.sent.empty());  // the caller gets nothing
    // Two seconds of 18 ticks each.
    EXPECT_NEAR(tm.elapsed_seconds(), 36 / 18.2, 0.06);

    // The text window was cleared; the status rows were not.
    EXPECT_EQ(tm.screen.row_text(3, 5, 5), " ");
    EXPECT_EQ(tm.screen.row_text(24, 1, 1), "S");
    // "ERROR!" in "#" at rows 8..15, columns 20..67, blinking bright white on red.
    EXPECT_EQ(tm.screen.at(8, 20).ch, '#');
    EXPECT_EQ(tm.screen.at(8, 20).attr, 207);
    for (int row = 1; row <= 23; ++row)
        for (int col = 1; col <= 80; ++col)
            if (tm.screen.at(row, col).ch == '#') {
                EXPECT_TRUE(row >= 8 && row <= 15 && col >= 20 && col <= 67) << row << "," << col;
            }
    EXPECT_EQ(tm.screen.row_text(20, 20, 50), "File not found  Aborting.......");
    EXPECT_EQ(tm.screen.at(20, 20).attr, 0x8C);  // blinking light red
    EXPECT_EQ(tm.screen.at(20, 33).attr, 0x8C);
    EXPECT_EQ(tm.screen.at(20, 34).attr, 0x0F);  // then bright white
    EXPECT_EQ(tm.screen.cursor_row(), 21);
    EXPECT_EQ(tm.screen.cursor_col(), 1);
    EXPECT_TRUE(tm.view.shown("File not found  Aborting......."));
}

TEST(FatalError, UndefinedCodeAndTwoRunsAppend) {
    TestMachine tm;
    tm.write_file("GATEWK.ERR", "an older line\r\n");
    ASSERT_TRUE(fatal_run(tm, 8, 3).ended);
    EXPECT_EQ(tm.screen.row_text(20, 20, 51), "Undefined error  Aborting.......");

    TestMachine again;
    again.write_file("GATEWK.ERR", tm.read_file("GATEWK.ERR"));
    ASSERT_TRUE(fatal_run(again, 62, 0).ended);
    EXPECT_EQ(again.read_file("GATEWK.ERR"),
              "an older line\r\n"
              "Gatewick: ERROR #  8  in Line 3  ON 12-21-1996 AT 11:22:34\r\n"
              "Gatewick: ERROR #  62  in Line 0  ON 12-21-1996 AT 11:22:34\r\n");
}

TEST(FatalError, LocalKeyEndsThePauseEarly) {
    TestMachine tm;
    tm.sysop_presses("x", 0.5);
    ASSERT_TRUE(fatal_run(tm, 61, 7).ended);
    EXPECT_LT(tm.elapsed_seconds(), 0.7);
    EXPECT_GE(tm.elapsed_seconds(), 0.5);
    EXPECT_NE(tm.read_file("GATEWK.ERR").find("ERROR #  61  in Line 7 "), std::string::npos);
}

TEST(FatalError, UnwritableLogStillEndsTheRun) {
    TestMachine tm;
    std::filesystem::create_directory(tm.path("GATEWK.ERR"));  // a directory cannot be appended to
    const RunResult r = fatal_run(tm, 53, 1);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(tm.screen.dump_text().find("GATEWK.ERR could not be written"), std::string::npos);
    // The sysop's log says so too, after the report's own line.
    const std::string lines = tm.diagnostics.str();
    const std::string second = "glimmerboards: cannot write the error log " + tm.path("GATEWK.ERR") + ": ";
    EXPECT_EQ(lines.rfind("glimmerboards: fatal error: File not found (error 53 at 1)\n", 0), 0u) << lines;
    EXPECT_NE(lines.find("\n" + second), std::string::npos) << lines;
    EXPECT_GT(lines.size(), lines.find(second) + second.size() + 1) << "no reason given: " << lines;
}

// One plain line per report: what failed, the host file, the system's reason, the code
// and location as logged. Inside the handler of the error it reports, the report takes
// the file and reason from that error.
TEST(FatalError, PlainLineForTheSysop) {
    struct Case {
        const char* name;
        int16_t code;  // reported
        bool in_handler;
        DoorError error;  // being handled
        FailureNote note;
        const char* line;
    };
    const Case cases[] = {
        {"no_detail", 61, false, DoorError(61, ""), {}, "fatal error: Disk Full (error 61 at 0)"},
        {"handled_file_error", 70, true,
         DoorError(70, "Permission denied: ANSIINFO.DAT", "/bbs/door/ANSIINFO.DAT", "Permission denied"),
         {}, "fatal error on /bbs/door/ANSIINFO.DAT: Permission denied (error 70 at 0)"},
        {"handled_value_error", 6, true, DoorError(6, "Overflow"), {},
         "fatal error: Overflow (error 6 at 0)"},
        {"explicit_what", 53, true, DoorError(53, "x", "/n/DOOR.SYS", "No such file or directory"),
         {.what = "cannot read the drop file"},
         "cannot read the drop file /n/DOOR.SYS: No such file or directory (error 53 at 0)"},
        {"explicit_everything", 62, false, DoorError(0, ""),
         {.what = "cannot read the configuration file", .path = "/d/GW.CFG", .reason = "short"},
         "cannot read the configuration file /d/GW.CFG: short (error 62 at 0)"},
        {"another_code_is_not_taken", 61, true, DoorError(70, "x", "/other", "Permission denied"), {},
         "fatal error: Disk Full (error 61 at 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        auto r = run_door(tm, [&](Door& d) {
            if (!c.in_handler) report_fatal_error(d, c.code, 0, c.note);
            try {
                throw c.error;
            } catch (const DoorError&) {
                report_fatal_error(d, c.code, 0, c.note);
            }
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(tm.diagnostics.str(), std::string("glimmerboards: ") + c.line + "\n");
    }
}

// Standard error may be the caller's own line: then nothing is written there.
// Before the visit the plain line goes out whatever standard error is; once the caller
// has been sent something, never onto the caller's own line.
TEST(FatalError, NoPlainLineOnTheCallersLineOnceTheVisitHasBegun) {
    struct Case {
        const char* caller_line;
        bool visit_begun;
        bool told;
    };
    for (const Case c : {Case{"stdio", true, false}, Case{"stdio", false, true},
                         Case{"tcp:127.0.0.1:9", true, true}, Case{"", true, true}}) {
        SCOPED_TRACE(std::string(c.caller_line) + (c.visit_begun ? " begun" : " not begun"));
        TestMachine tm;
        tm.machine.diagnostics_on_line = [](std::string_view line) { return line == "stdio"; };
        auto r = run_door(tm, [&](Door& d) {
            d.kit.caller_line = c.caller_line;
            d.kit.caller_reached = c.visit_begun;
            report_fatal_error(d, 53, 1);
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(!tm.diagnostics.str().empty(), c.told);
        EXPECT_NE(tm.read_file("GATEWK.ERR"), "");  // the log is written all the same
    }
}

}  // namespace
}  // namespace gw::test
