// The kit's run of any door: the door's own name in every message, a door function that
// simply returns ends as quitting does, and the door's own failures end in the fatal
// report.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "door/exit.h"
#include "door/run.h"
#include "platform/dos_error.h"
#include "platform/report_log.h"
#include "platform/text_lines.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// Runs a small door called hello through run_door_on to check what the kit does around a door
// function. run_hello first gives the machine a different command name, so a message that starts
// with "hello" shows that the name came from the DoorInfo. The tests pass in functions that
// return, that must not be reached or that throw, and then read the caller's line, the drop file,
// standard output, the diagnostics and the run summary.
constexpr DoorInfo kHello{.command = "hello", .name = "Hello Door", .version = "1.0"};

RunResult run_hello(TestMachine& tm, const DoorFunction& body) {
    tm.machine.command = "glimmerboards";  // the harness's default is replaced by the run
    return run_door(tm, [&](Door& d) { run_door_on(d, kHello, body); });
}

TEST(DoorRun, AFunctionThatReturnsEndsAsQuitting) {
    TestMachine tm;
    dorinfo_caller(tm, 60);
    auto r = run_hello(tm, [&](Door& d) {
        // Five of the 60 minutes pass on the test clock while the door function runs. The 55 left
        // must reach the drop file, and the 5 used must reach the summary.
        tm.clock.advance_ms(5 * 60 * 1000);
        EXPECT_EQ(minutes_left(d), 55);  // current without a status bar drawn
    });
    ASSERT_TRUE(r.ended);
    EXPECT_NE(tm.line.sent.find("Thank you for using"), std::string::npos);
    EXPECT_NE(tm.line.sent.find("Hello Door"), std::string::npos);
    const std::vector<std::string> lines = split_value_lines(tm.read_file("DORINFO1.DEF"), 13);
    // The minutes are on the twelfth line, index 11; the assertion keeps the next check from
    // reading past the end.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(trim_blanks(lines[11]), "55");  // the minutes left, written back
    EXPECT_EQ(run_summary(*r.door), "hello: JOHN DOE on node 1: quit, 5 minutes in the door");
    EXPECT_EQ(r.door->program_name + r.door->program_version, "Hello Door  Version 1.0");
}

TEST(DoorRun, TheDoorsOwnNameInUsageAndRefusals) {
    {
        TestMachine tm;
        tm.args = {"--help"};
        // Usage goes to the real standard output, not to the TestMachine, so the capture has to
        // start before the run.
        testing::internal::CaptureStdout();
        auto r = run_hello(tm, [](Door&) { ADD_FAILURE() << "the door ran"; });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(r.ended);
        // rfind with position 0 tests for a prefix: it gives 0 only if the text starts with the
        // usage line.
        EXPECT_EQ(out.rfind("Usage: hello CONFIG [LOCAL]", 0), 0u) << out;
        EXPECT_EQ(out.find("glimmerboards"), std::string::npos) << out;
    }
    {
        TestMachine tm;
        tm.args = {"--version"};
        testing::internal::CaptureStdout();
        run_hello(tm, [](Door&) {});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello Door Version 1.0\n");
    }
    {
        TestMachine tm;
        dorinfo_caller(tm, 60, {"--bogus"});
        auto r = run_hello(tm, [](Door&) { ADD_FAILURE() << "the door ran"; });
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(tm.diagnostics.str(),
                  "hello: cannot start: unknown option --bogus (hello --help lists the options)\n");
        EXPECT_EQ(run_summary(*r.door), "hello: refused: unknown option --bogus");
    }
}

TEST(DoorRun, TheDoorsOwnFailureEndsInTheFatalReport) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string line;  // the sysop's, after "hello: "
    };
    // A DoorError brings its own number, here 53, while a plain std::runtime_error is reported by
    // its what() text under error 5.
    const Case cases[] = {
        {"kit_error", [] { throw DoorError(53, "File not found"); }, "fatal error: File not found (error 53 at 0)"},
        {"its_own", [] { throw std::runtime_error("no quotes left"); },
         "fatal error: no quotes left (error 5 at 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        dorinfo_caller(tm, 60);
        auto r = run_hello(tm, [&](Door&) { c.fail(); });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(tm.diagnostics.str(), "hello: " + c.line + "\n");
        // Besides the line for the sysop, the failure must leave an entry in the error log.
        EXPECT_NE(tm.read_file("GATEWK.ERR"), "");
    }
}

// The door's own log line goes where the kit's notices go: the report log with the date,
// the node and the door's command, and standard error unless that is the caller's line;
// never to the caller. Code page 437 comes out as UTF-8, a line end as its glyph.
TEST(DoorRun, TheDoorsLogLineIsTheSysopsOnly) {
    for (const bool stderr_is_the_line : {false, true}) {
        SCOPED_TRACE(stderr_is_the_line ? "standard error is the caller's line" : "apart");
        TestMachine tm;
        dorinfo_caller(tm, 60);
        if (stderr_is_the_line)
            tm.machine.diagnostics_on_line = [](std::string_view line) { return line == "stdio"; };
        ReportLog report_log("hello", false, tm.path("door.log"));
        tm.machine.report_log = &report_log;
        size_t before = 0;
        auto r = run_hello(tm, [&](Door& d) {
            before = tm.line.sent.size();
            log(d, "JOHN DOE wrote caf\x82 on the wall\n(twice)");
            EXPECT_EQ(tm.line.sent.size(), before);
        });
        ASSERT_TRUE(r.ended);
        const std::string line = "hello: JOHN DOE wrote caf\u00e9 on the wall\u25d9(twice)\n";
        EXPECT_EQ(tm.read_file("door.log"), "1996-12-21 11:22:33 node 1 " + line);
        EXPECT_EQ(tm.diagnostics.str(), stderr_is_the_line ? "" : line);
        EXPECT_EQ(tm.line.sent.find("wall"), std::string::npos);
        EXPECT_TRUE(r.door->end_reason == "quit");  // a notice is no failure
    }
}

// A LOCAL run ends with the door's own farewell line (glimmerboards keeps "Returning you
// to DOS"), or with the empty line alone.
TEST(DoorRun, TheLocalFarewellIsTheDoors) {
    struct Case {
        const char* name;
        DoorInfo info;
        const char* shown;  // nullptr: no farewell line
    };
    const Case cases[] = {
        {"the kit's", kHello, "Returning you to DOS"},
        {"the door's", {.command = "hello", .local_farewell = "Back to your shell, sysop."},
         "Back to your shell, sysop."},
        {"none", {.command = "hello", .local_farewell = ""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        tm.args = {"LOCAL"};
        auto r = run_door(tm, [&](Door& d) { run_door_on(d, c.info, [](Door&) {}); });
        ASSERT_TRUE(r.ended);
        const std::string screen = tm.screen.dump_text();
        EXPECT_EQ(screen.find("Returning you to DOS") != std::string::npos,
                  c.shown && std::string(c.shown) == "Returning you to DOS");
        if (c.shown) {
            EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        }
        EXPECT_TRUE(tm.line.sent.empty());
    }
}

}  // namespace
}  // namespace gw::test
