// Whole runs of door start-up: local mode, the configuration file and its refusals,
// the environment references, the switches, the port and the ANSI probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/exit.h"
#include "door/input.h"
#include "door/start.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// The run body for tests that look only at what door_start leaves behind or at how it ends. Tests
// that need a later step pass their own lambda, which still calls door_start first.
void start_only(Door& d) { door_start(d); }

// Searches the whole screen dump, so it proves that a text is there but not where. Tests that care
// about the place use row_text instead.
bool screen_has(const TestMachine& tm, std::string_view text) {
    return tm.screen.dump_text().find(text) != std::string::npos;
}

TEST(DoorStart, LocalModeValues) {
    TestMachine tm;
    tm.args = {"local"};
    auto r = run_door(tm, start_only);
    ASSERT_FALSE(r.ended);
    const Door& d = *r.door;
    EXPECT_TRUE(d.local_mode);
    EXPECT_EQ(d.user_name, "SysOp");
    EXPECT_EQ(d.user_first_name, "SysOp");
    EXPECT_EQ(d.minutes_remaining, 999);
    // Month, day and year in two digits each, without separators: the test machine's 12-21-1996
    // becomes "122196".
    EXPECT_EQ(d.last_call_date, "122196");
    EXPECT_EQ(d.logon_time, "11:22");
    // Minutes since midnight, so 11:22 gives 682. It has to agree with logon_time above.
    EXPECT_EQ(d.logon_minute, 11 * 60 + 22);
    EXPECT_EQ(d.bbs_name, "Local");
    EXPECT_EQ(d.baud_rate, "LOCAL");
    EXPECT_TRUE(d.remote_ansi);
    EXPECT_TRUE(d.ansi_graphics);
    EXPECT_TRUE(d.local_display_on);
    EXPECT_EQ(d.node_number, 1);
    EXPECT_EQ(d.times_on, 1);
    EXPECT_EQ(d.cr_lf, "\r\n");
    // Local mode has no line to open, and so no carrier whose loss could end the run.
    EXPECT_EQ(tm.line.open_count, 0);
    EXPECT_FALSE(d.kit.carrier_watch_armed);
}

TEST(DoorStart, LocalExitOnlySaysReturning) {
    // In local mode the two exit modes must look the same: neither thanks the caller, because
    // there is none, and neither sends anything to the line.
    for (const ExitMode mode : {ExitMode::kFarewell, ExitMode::kNoFarewell}) {
        SCOPED_TRACE(mode == ExitMode::kFarewell ? "farewell" : "no farewell");
        TestMachine tm;
        tm.args = {"LOCAL"};
        // door_start returns normally here, so it is door_exit that sets r.ended. The exit has to
        // be made inside the run, where the harness can catch it.
        auto r = run_door(tm, [mode](Door& d) {
            door_start(d);
            door_exit(d, mode);
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(screen_has(tm, "Returning you to DOS"));
        EXPECT_FALSE(screen_has(tm, "Thank you"));
        EXPECT_TRUE(tm.line.sent.empty());
        EXPECT_FALSE(screen_has(tm, "Error writing System File!!"));
    }
}

TEST(DoorStart, UnknownDropFileEndingIsAConfigurationError) {
    TestMachine tm;
    // The four lines are the drop file path, the BBS name and the sysop's first and last names.
    // All four are present, so the refusal can only come from EXITINFO.BBS, an ending that is not
    // among the supported ones.
    tm.write_file("GW.CFG", "C:\\BBS\\NODE1\\EXITINFO.BBS\r\nBBS\r\nJane\r\nSysop\r\n");
    tm.args = {"GW.CFG"};
    auto r = run_door(tm, start_only);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_GE(tm.screen.bells(), 1);
    const std::string text = tm.screen.dump_text();
    const size_t a = text.find("Configuration error!  You must specify the path to one of the following:");
    const size_t b = text.find("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    const size_t c = text.find("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.");
    // These checks must come before the order checks. npos is the largest size_t, so a missing
    // second or third part would otherwise pass as "later" than the one before it.
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The message stays up for about three seconds before the run ends. This refusal is not a
    // fatal error, so the exit code is 0 and no GATEWK.ERR is written.
    EXPECT_NEAR(tm.elapsed_seconds(), 3.0, 0.2);
    EXPECT_FALSE(tm.exists("GATEWK.ERR"));
    EXPECT_EQ(tm.line.open_count, 0);
}

TEST(DoorStart, NoConfigurationPathShowsTheBanner) {
    // An argument of nothing but blanks counts as no path, just like an empty command line.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"   "}}) {
        TestMachine tm;
        tm.args = args;
        auto r = run_door(tm, start_only);
        ASSERT_TRUE(r.ended);
        // Both column bounds are included: 20 to 60 is 41 cells, exactly the length of the text.
        EXPECT_EQ(tm.screen.row_text(20, 20, 60), "No Configuration file has been specified!");
        EXPECT_NE(tm.screen.row_text(8).find('#'), std::string::npos);
        // The mask drops the foreground colour in the low four bits. What remains is 0x80 for
        // blinking plus 0x40 for the red background.
        EXPECT_EQ(tm.screen.at(8, 20).attr & 0xF0, 0xC0);  // blinking, on red
        EXPECT_GE(tm.screen.bells(), 1);
        EXPECT_FALSE(tm.exists("GATEWK.ERR"));
    }
}

// write_config tells a file that is absent from one that is too short; config is ignored when it
// is false. log_start is the report line up to, but not including, the time.
struct FatalCase {
    const char* name;
    bool write_config;
    const char* config;
    const char* log_start;
};

TEST(DoorStart, ConfigurationFileFailuresEndInTheFatalReport) {
    // A missing file and a file that stops before its fourth line fail at different steps, so each
    // has its own error number and line in the report.
    const FatalCase cases[] = {
        {"missing", false, "", "Gatewick: ERROR #  53  in Line 210  ON 12-21-1996 AT "},
        {"three lines", true, "DOOR.SYS\r\nBBS\r\nJane\r\n",
         "Gatewick: ERROR #  62  in Line 211  ON 12-21-1996 AT "},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        if (c.write_config) tm.write_file("GW.CFG", c.config);
        tm.args = {"GW.CFG"};
        auto r = run_door(tm, start_only);
        ASSERT_TRUE(r.ended);
        const std::string log = tm.read_file("GATEWK.ERR");
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // test.
        EXPECT_EQ(log.rfind(c.log_start, 0), 0u) << log;
        // One line; the time is read after the report's pause of about 2 seconds.
        ASSERT_EQ(log.size(), std::string(c.log_start).size() + 10) << log;
        // The last ten characters are hh:mm:ss and the line end. The first seven are fixed here
        // and the final digit of the seconds gets a range below, so 11:22:33 to 11:22:36 passes.
        // The length check above keeps these subtractions from going below zero.
        EXPECT_EQ(log.substr(log.size() - 10, 7), "11:22:3");
        EXPECT_GE(log[log.size() - 3], '3');
        EXPECT_LE(log[log.size() - 3], '6');
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
        EXPECT_TRUE(tm.line.sent.empty());
    }
}

TEST(DoorStart, LinuxLineEndsInTheConfigurationFile) {
    TestMachine tm;
    dorinfo_caller(tm);
    // Written after dorinfo_caller, so that this is the text door_start reads. Besides the bare
    // line feeds it has a name in lower case and a BBS name padded with blanks, which must be
    // trimmed.
    tm.write_file("GW.CFG", "dorinfo1.def\n  Test BBS  \nJane\nSysop\n");
    auto r = run_door(tm, start_only);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->drop_file_path, "dorinfo1.def");  // as written; found as DORINFO1.DEF
    EXPECT_EQ(r.door->bbs_name, "Test BBS");
    EXPECT_EQ(r.door->sysop_name, "Jane Sysop");
    EXPECT_EQ(r.door->drop_file_type, kDorinfoDef);
}

TEST(DoorStart, EnvironmentReferencesFirstOccurrenceInOrder) {
    TestMachine tm;
    tm.env["PCBDRIVE"] = "c:";
    tm.env["PCBNODE"] = "7";
    tm.write_file("GW.CFG",
                  " %pcbdrive%\\node%PCBNODE%\\%PCBDRIVE%%WCNODEID%door.sys \r\nBBS\r\nJ\r\nS\r\n");
    tm.args = {"GW.CFG"};
    auto r = run_door(tm, start_only);
    ASSERT_TRUE(r.ended);  // the DOOR.SYS there does not exist
    // Tokens in any case; the rest keeps the spelling it was written in.
    EXPECT_EQ(r.door->drop_file_path, "c:\\node7\\%PCBDRIVE%door.sys");
}

TEST(DoorStart, GtuserTakesPortAndNodeFromConfigurationLines5And6) {
    struct Case {
        const char* tail;  // the configuration file after line 4
        int16_t port, node;
    };
    for (const Case c : {Case{"2\r\n3\r\n", 2, 3}, Case{"", 1, 1}, Case{" 4 \r\n", 4, 1},
                         Case{"0\r\n-4\r\n", 1, 1}}) {
        SCOPED_TRACE(c.tail);
        TestMachine tm;
        tm.write_file("GW.CFG", std::string("GTUSER.BBS\r\nBBS\r\nJ\r\nS\r\n") + c.tail);
        tm.args = {"GW.CFG"};
        auto r = run_door(tm, start_only);
        ASSERT_TRUE(r.ended);  // there is no GTUSER.BBS: the reader's report
        // Port and node are settled before the drop file is opened, so they can be checked
        // although the run ended there.
        EXPECT_EQ(r.door->com_port, c.port);
        EXPECT_EQ(r.door->node_number, c.node);
        // The blank after 45 keeps a longer number such as 450 from matching.
        EXPECT_EQ(tm.read_file("GATEWK.ERR").rfind("Gatewick: ERROR #  53  in Line 45 ", 0), 0u);
    }
}

// An irq of 0 means that none was chosen. Each row has LOCAL among its arguments, so start-up
// completes without a GW.CFG or a drop file.
struct SwitchCase {
    std::vector<std::string> args;
    const char* irq_env;  // null: IRQ unset
    bool local;
    int16_t irq;
    bool fossil;
};

TEST(DoorStart, SwitchRules) {
    // %IRQ% works only together with a marker such as "/4", and then its value replaces the
    // marker's number: 4 becomes 9, or 0 when the variable is not set.
    const SwitchCase cases[] = {
        {{"GW.CFG", "/5", "/FD", "LOCAL"}, nullptr, true, 5, true},
        {{"GW.CFG", "/FD", "/5", "LOCAL"}, nullptr, true, 0, true},  // /FD is the first "/"
        {{"GW.CFG", "/fd", "local"}, nullptr, true, 0, true},
        {{"GW.CFG", "*10", "Local"}, nullptr, true, 10, false},
        {{"GW.CFG", "/123", "LOCAL"}, nullptr, true, 12, false},     // two characters
        {{"GW.CFG", "*7", "/3", "LOCAL"}, nullptr, true, 3, false},  // "/" before "*"
        {{"GW.CFG", "/4", "%irq%", "LOCAL"}, "9", true, 9, false},
        {{"GW.CFG", "%IRQ%", "LOCAL"}, "9", true, 0, false},         // no marker
        {{"GW.CFG", "/4", "%IRQ%", "LOCAL"}, nullptr, true, 0, false},  // IRQ unset
        {{"/usr/local/bbs/gw.cfg", "LOCAL"}, nullptr, true, 0, false},  // path is no switch
        {{"LOCAL"}, nullptr, true, 0, false},
    };
    for (const SwitchCase& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        TestMachine tm;
        tm.args = c.args;
        // The variable is created only when the row gives a value; null must not reach the
        // assignment.
        if (c.irq_env) tm.env["IRQ"] = c.irq_env;
        auto r = run_door(tm, start_only);
        ASSERT_FALSE(r.ended);
        EXPECT_EQ(r.door->local_mode, c.local);
        EXPECT_EQ(r.door->com_irq, c.irq);
        EXPECT_EQ(r.door->use_fossil, c.fossil);
    }
}

// The parser is called directly, without a machine. The first argument is taken as the path even
// if it starts with "/" or contains LOCAL, and the word LOCAL must be an argument of its own:
// "/local" does not count.
TEST(DoorStart, SwitchesAreSeparateArgumentsAfterThePath) {
    EXPECT_FALSE(parse_command_line({"/usr/local/gw.cfg"}).local);
    EXPECT_FALSE(parse_command_line({"/usr/local/gw.cfg"}).irq_marker);
    EXPECT_FALSE(parse_command_line({"C:\\LOCALBBS\\GW.CFG"}).local);
    EXPECT_FALSE(parse_command_line({"gw.cfg", "/local"}).local);
    EXPECT_FALSE(parse_command_line({"gw.cfg", "/x"}).irq_marker);
    EXPECT_TRUE(parse_command_line({"gw.cfg", "LoCaL"}).local);
    EXPECT_EQ(parse_command_line({"gw.cfg", "/15"}).irq, 15);
}

TEST(DoorStart, HelpAndVersionTouchNothing) {
    for (const char* arg : {"--help", "--version"}) {
        SCOPED_TRACE(arg);
        TestMachine tm;
        tm.args = {arg};
        // The screen's version is compared again at the end, which also catches something drawn
        // and then cleared.
        const uint64_t screen_before = tm.screen.version();
        testing::internal::CaptureStdout();
        auto r = run_door(tm, [](Door& d) {
            // The odd blanks and capitals are deliberate: the version text must print after a
            // single space, and the usage line must show the name as "glimmerboards", without
            // "ANSI".
            d.program_name = "ANSI Glimmerboards";
            d.program_version = "  Version 2.1";
            door_start(d);
        });
        // Capture is ended before the first assertion, so that a failed one cannot leave standard
        // output redirected for the tests that follow.
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_code, 0);
        if (std::string(arg) == "--help") {
            EXPECT_NE(out.find("Usage: glimmerboards CONFIG"), std::string::npos);
            for (const char* option : {"--dropfile PATH", "--line SPEC", "--charset SET",
                                       "DOOR32.SYS", "GATEWICK_COM<n>", "GATEWICK_CONSOLE"})
                EXPECT_NE(out.find(option), std::string::npos) << option;
        } else
            EXPECT_EQ(out, "ANSI Glimmerboards Version 2.1\n");
        EXPECT_EQ(tm.screen.version(), screen_before);
        EXPECT_EQ(tm.line.open_count, 0);
        // Exact, with no tolerance: these options must not pause at all.
        EXPECT_EQ(tm.elapsed_seconds(), 0.0);
    }
}

TEST(DoorStart, OldDosEndsWithTheMessageAndTheWriteBackBanner) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.dos_major = 2;
    auto r = run_door(tm, start_only);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(tm.view.shown("This program requires the use of DOS 3.x and above!!"));
    EXPECT_EQ(tm.screen.bells(), 3);
    EXPECT_EQ(tm.screen.row_text(20, 20, 46), "Error writing System File!!");
    EXPECT_TRUE(tm.line.sent.empty());

    // A local run meets the same refusal, but it has no drop file to write back, so it ends with
    // the usual return message and without the banner.
    TestMachine local;
    local.args = {"LOCAL"};
    local.dos_major = 2;
    auto l = run_door(local, start_only);
    ASSERT_TRUE(l.ended);
    EXPECT_TRUE(local.screen.dump_text().find("Returning you to DOS") != std::string::npos);
    EXPECT_EQ(local.screen.dump_text().find("Error writing System File!!"), std::string::npos);
}

// The remote counterpart of LocalModeValues: the names come from the drop file and the
// configuration file, the line is opened once and the carrier watch is armed.
TEST(DoorStart, RemoteRunOpensThePortAndArmsTheWatch) {
    TestMachine tm;
    dorinfo_caller(tm);
    auto r = run_door(tm, start_only);
    ASSERT_FALSE(r.ended);
    const Door& d = *r.door;
    EXPECT_FALSE(d.local_mode);
    EXPECT_EQ(d.user_name, "JOHN DOE");
    EXPECT_EQ(d.user_first_name, "JOHN");
    EXPECT_EQ(d.sysop_name, "Jane Sysop");
    EXPECT_EQ(tm.line.open_count, 1);
    EXPECT_EQ(tm.line.last_open.port, 1);
    EXPECT_EQ(tm.line.last_open.word_length, 0);
    EXPECT_EQ(tm.line.last_open.parity, 0);
    EXPECT_EQ(tm.line.last_open.speed, 0);
    EXPECT_EQ(tm.line.last_open.handshake, 3);
    EXPECT_FALSE(tm.line.last_open.fossil);
    EXPECT_TRUE(d.kit.carrier_watch_armed);
}

// A sysop's console on the caller's own terminal would hand the caller the sysop's keys.
TEST(DoorStart, SysopConsoleOnTheCallersTerminalIsDropped) {
    // The line is on device 7, so the first round puts the keyboard on the caller's own terminal
    // and the second on a separate one.
    for (const uint64_t keyboard_device : {uint64_t{7}, uint64_t{8}}) {
        TestMachine tm;
        dorinfo_caller(tm);
        tm.line.terminal_dev = 7;
        tm.keyboard.terminal_dev = keyboard_device;
        tm.sysop_presses(pc_key(0x48), 1);  // more time, if the keys still count
        auto r = run_door(tm, [](Door& d) {
            door_start(d);
            // Waiting for input gives the sysop's key the chance to be handled; start-up alone
            // would not show whether it still counts.
            get_input(d, {.max_length = 1, .timeout = 3, .end_when_full = true});
        });
        ASSERT_FALSE(r.ended);
        const bool same = keyboard_device == 7;
        // On the shared terminal the machine loses its keyboard and the key changes nothing. On a
        // separate one the key works, and the extra time is recorded as a negative adjustment.
        EXPECT_EQ(tm.machine.keyboard == nullptr, same) << keyboard_device;
        EXPECT_EQ(r.door->time_adjust, same ? 0 : -5) << keyboard_device;
    }
}

TEST(DoorStart, FossilWithoutDriverShowsTheNoticeAndGoesOn) {
    TestMachine tm;
    dorinfo_caller(tm, 60, {"/FD"});
    tm.line.fossil_answer = 0;
    auto r = run_door(tm, start_only);
    ASSERT_FALSE(r.ended);
    EXPECT_TRUE(tm.line.last_open.fossil);
    EXPECT_EQ(r.door->fossil_status, 0);
    EXPECT_EQ(tm.screen.row_text(10, 25, 54), "Fossil driver not initialized!");
    // The notice holds the run for about five seconds and is not fatal: the line is open and the
    // carrier watch is still armed.
    EXPECT_NEAR(tm.elapsed_seconds(), 5.0, 0.2);
    EXPECT_TRUE(r.door->kit.carrier_watch_armed);

    // The same start with the double's default answer, which becomes fossil_status. The switch is
    // in lower case this time, and no notice may appear.
    TestMachine ok;
    dorinfo_caller(ok, 60, {"/fd"});
    auto r2 = run_door(ok, start_only);
    EXPECT_EQ(r2.door->fossil_status, 0x1954);
    EXPECT_EQ(ok.screen.dump_text().find("Fossil driver"), std::string::npos);
}

TEST(DoorStart, LineThatCannotOpenIsALostCarrier) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.line.open_fails = true;
    // A line past the format's 13 disappears when the writer puts the file back.
    tm.write_file("DORINFO1.DEF", tm.read_file("DORINFO1.DEF") + "EXTRA\r\n");
    auto r = run_door(tm, start_only);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
    EXPECT_EQ(tm.screen.row_text(12, 20, 54), "COM1 (test): the line does not open");
    // The missing EXTRA line proves that the file was really rewritten and not just left alone;
    // JOHN proves that the caller's data survived it.
    const std::string back = tm.read_file("DORINFO1.DEF");
    EXPECT_NE(back.find("JOHN\r\n"), std::string::npos);
    EXPECT_EQ(back.find("EXTRA"), std::string::npos);
    EXPECT_TRUE(tm.line.sent.empty());
}

TEST(DetectAnsi, AnswerWithinTwoSeconds) {
    TestMachine tm;
    dorinfo_caller(tm);
    // A terminal answers the cursor position request ESC[6n with ESC[row;columnR, here row 12,
    // column 1. It comes one second in, within the first attempt, so the request must go out only
    // once.
    tm.caller_sends("\x1b[12;1R", 1.0);
    auto r = run_door(tm, [](Door& d) {
        door_start(d);
        detect_ansi(d);
    });
    ASSERT_FALSE(r.ended);
    EXPECT_TRUE(r.door->remote_ansi);
    EXPECT_EQ(count_of(tm.line.sent, "\x1b[6n"), 1u);
    EXPECT_EQ(tm.line.pending(), 0u);
}

TEST(DetectAnsi, NoAnswerTwoAttempts) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.caller_sends("xyz", 0.5);  // noise, no "["
    auto r = run_door(tm, [](Door& d) {
        door_start(d);
        detect_ansi(d);
    });
    ASSERT_FALSE(r.ended);
    EXPECT_FALSE(r.door->remote_ansi);
    EXPECT_EQ(count_of(tm.line.sent, "\x1b[6n"), 2u);
    EXPECT_EQ(tm.line.purge_count, 2);
    // Two attempts of about two seconds each. The noise does not cut the first one short, and the
    // line is purged once per attempt.
    EXPECT_NEAR(tm.elapsed_seconds(), 4.0, 0.2);
}

TEST(DetectAnsi, LocalModeIsAnsi) {
    TestMachine tm;
    tm.args = {"LOCAL"};
    auto r = run_door(tm, [](Door& d) {
        door_start(d);
        // door_start has already set this to true in local mode. Clearing it shows that
        // detect_ansi sets it by itself, without asking the line.
        d.remote_ansi = false;
        detect_ansi(d);
    });
    EXPECT_TRUE(r.door->remote_ansi);
    EXPECT_TRUE(tm.line.sent.empty());
}

}  // namespace
}  // namespace gw::test
