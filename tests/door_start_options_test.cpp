// Start-up as today's BBSes drive it: the options after the configuration path, the
// caller's line they and DOOR32.SYS choose, and the refusals' plain lines for the sysop.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door/start.h"
#include "support/harness.h"

namespace gw::test {
namespace {

void start_only(Door& d) { door_start(d); }

const std::string kHint = " (glimmerboards --help lists the options)";

TEST(Options, Parsing) {
    struct Case {
        std::vector<std::string> args;
        const char* dropfile;
        const char* line;
        const char* charset;
        std::string error;
        bool local = false;
    };
    const Case cases[] = {
        {{"GW.CFG", "--dropfile", "/bbs/node1/door.sys"}, "/bbs/node1/door.sys", "", "", ""},
        {{"GW.CFG", "--DropFile=/bbs/node1/door.sys"}, "/bbs/node1/door.sys", "", "", ""},
        {{"GW.CFG", "--line", "tcp:127.0.0.1:2323", "--charset", "UTF-8"}, "",
         "tcp:127.0.0.1:2323", "utf-8", ""},
        {{"GW.CFG", "--line=fd:5", "--charset=cp437"}, "", "fd:5", "cp437", ""},
        {{"GW.CFG", "LOCAL", "--charset", "auto"}, "", "", "auto", "", true},
        // A value is never a switch.
        {{"GW.CFG", "--dropfile", "local"}, "local", "", "", ""},
        {{"GW.CFG", "--dropfile"}, "", "", "", "--dropfile needs a value"},
        {{"GW.CFG", "--dropfile="}, "", "", "", "--dropfile needs a value"},
        {{"GW.CFG", "--line", "--dropfile", "x"}, "x", "", "", "--line needs a value"},
        {{"GW.CFG", "--charset", "latin1"}, "", "", "",
         "--charset takes auto, cp437 or utf-8, not \"latin1\""},
        {{"GW.CFG", "--port=2", "--dropfile"}, "", "", "", "unknown option --port"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.dropfile, c.dropfile);
        EXPECT_EQ(cl.line, c.line);
        EXPECT_EQ(cl.charset, c.charset);
        EXPECT_EQ(cl.error, c.error);
        EXPECT_EQ(cl.local, c.local);
        EXPECT_EQ(cl.config_path, "GW.CFG");
    }
    EXPECT_FALSE(parse_command_line({"GW.CFG", "--line", "/5"}).irq_marker);
}

constexpr const char* kDoor32Remote = "2\n5\n115200\nHarbour BBS\n7\nJohn Caller\njohnny\n100\n45\n1\n3\n";
constexpr const char* kDoor32NoHandle = "2\n-1\n115200\nHarbour BBS\n7\nJohn Caller\njohnny\n100\n45\n1\n3\n";
constexpr const char* kDoor32Local = "0\n-1\n0\nHarbour BBS\n7\nJohn Caller\njohnny\n100\n45\n1\n3\n";
constexpr const char* kDoorSysText = "COM1:\n38400\n8\n2\n38400\nY\nN\nN\nN\nJOHN CALLER\n";

// Which drop file is read and which line the kit is told to take.
TEST(Options, DropFileAndLine) {
    struct Case {
        const char* name;
        const char* line1;  // the configuration's
        std::vector<std::string> options;
        std::map<std::string, std::string> env;
        const char* drop_host;  // where the BBS wrote the drop file
        const char* drop_bytes;
        const char* drop_file_path;  // what start-up made of it
        int16_t type;
        const char* chosen_override;  // told to the kit
        const char* chosen_default;
        const char* caller_line;  // as start-up worked it out
    };
    const Case cases[] = {
        {"config_line_1", "node1\\door.sys", {}, {}, "node1/DOOR.SYS", kDoorSysText,
         "node1\\door.sys", kDoorSys, "", "", "stdio"},
        {"dropfile_instead_of_line_1", "C:\\ELSEWHERE\\DORINFO1.DEF", {"--dropfile", "node1/door.sys"},
         {}, "node1/door.sys", kDoorSysText, "node1/door.sys", kDoorSys, "", "", "stdio"},
        {"dropfile_with_references", "", {"--dropfile= node%pcbnode%\\door.sys "}, {{"PCBNODE", "4"}},
         "node4/door.sys", kDoorSysText, "node4\\door.sys", kDoorSys, "", "", "stdio"},
        {"variable_names_the_line", "DOOR.SYS", {}, {{"GATEWICK_COM1", " fd:7 "}}, "DOOR.SYS",
         kDoorSysText, "DOOR.SYS", kDoorSys, "", "", "fd:7"},
        {"line_wins_over_the_variable", "DOOR.SYS", {"--line", "tcp:127.0.0.1:9"},
         {{"GATEWICK_COM1", "fd:7"}}, "DOOR.SYS", kDoorSysText, "DOOR.SYS", kDoorSys,
         "tcp:127.0.0.1:9", "", "tcp:127.0.0.1:9"},
        {"door32_handle_is_the_line", "door32.sys", {}, {}, "door32.sys", kDoor32Remote,
         "door32.sys", kDoor32Sys, "", "fd:5", "fd:5"},
        {"variable_wins_over_the_handle", "door32.sys", {}, {{"GATEWICK_COM1", "stdio"}},
         "door32.sys", kDoor32Remote, "door32.sys", kDoor32Sys, "", "fd:5", "stdio"},
        {"door32_without_handle_takes_line", "door32.sys", {"--line=tcp:127.0.0.1:9"}, {},
         "door32.sys", kDoor32NoHandle, "door32.sys", kDoor32Sys, "tcp:127.0.0.1:9", "",
         "tcp:127.0.0.1:9"},
        {"door32_without_handle_is_stdio", "door32.sys", {}, {}, "door32.sys", kDoor32NoHandle,
         "door32.sys", kDoor32Sys, "", "", "stdio"},
        // Comm type 0 with a line named: WWIV's Normal mode, Synchronet's intercept I/O.
        {"door32_comm_type_0_takes_line", "door32.sys", {"--line", "fd:5"}, {}, "door32.sys",
         kDoor32Local, "door32.sys", kDoor32Sys, "fd:5", "", "fd:5"},
        {"door32_comm_type_0_takes_variable", "door32.sys", {}, {{"GATEWICK_COM1", "stdio"}},
         "door32.sys", kDoor32Local, "door32.sys", kDoor32Sys, "", "", "stdio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        std::filesystem::create_directories(std::filesystem::path(tm.path(c.drop_host)).parent_path());
        tm.write_file(c.drop_host, c.drop_bytes);
        tm.write_file("GW.CFG", std::string(c.line1) + "\nHarbour BBS\nJane\nSysop\n");
        tm.env = c.env;
        tm.args = {"GW.CFG"};
        tm.args.insert(tm.args.end(), c.options.begin(), c.options.end());
        auto r = run_door(tm, start_only);
        ASSERT_FALSE(r.ended) << tm.diagnostics.str();
        EXPECT_EQ(r.door->drop_file_path, c.drop_file_path);
        EXPECT_EQ(r.door->drop_file_type, c.type);
        EXPECT_EQ(tm.line.chosen_line(SerialLine::LineChoice::kOverride), c.chosen_override);
        EXPECT_EQ(tm.line.chosen_line(SerialLine::LineChoice::kDefault), c.chosen_default);
        EXPECT_EQ(r.door->kit.caller_line, c.caller_line);
        EXPECT_FALSE(r.door->local_mode);
        EXPECT_EQ(tm.line.open_count, 1);
        EXPECT_EQ(tm.line.last_open.port, 1);
        EXPECT_EQ(r.door->user_name, c.type == kDoor32Sys ? "johnny" : "JOHN CALLER");
        EXPECT_EQ(tm.diagnostics.str(), "");
    }
}

// Standard input/output taken because nothing names the caller's line, while it is the
// terminal the BBS itself runs on with a connection handed over beside it (WWIV's Normal
// mode without --line fd:N): refused at once, naming that descriptor. Every way of naming
// the line, and a run with nothing handed over, goes on.
TEST(CallerBesideTheLine, IsRefusedOnlyWhereNothingNamesTheLine) {
    const std::string refused_stdio =
        "glimmerboards: cannot start: nothing names the caller's line, and standard input/output, the "
        "default, is the terminal the BBS itself runs on, with a connection handed over beside it on "
        "descriptor 5: the caller is probably there; name it with --line fd:5\n";
    struct Case {
        const char* name;
        const char* drop;
        std::vector<std::string> options;
        std::map<std::string, std::string> env;
        int beside;          // what the host finds beside its terminal
        bool refused;
    };
    const Case cases[] = {
        {"door_sys_nothing_named", kDoorSysText, {}, {}, 5, true},
        {"door_sys_line_option", kDoorSysText, {"--line", "fd:5"}, {}, 5, false},
        {"door_sys_line_stdio_on_purpose", kDoorSysText, {"--line", "stdio"}, {}, 5, false},
        {"door_sys_com1_variable", kDoorSysText, {}, {{"GATEWICK_COM1", "stdio"}}, 5, false},
        {"door_sys_nothing_beside", kDoorSysText, {}, {}, -1, false},
        {"door32_handle", kDoor32Remote, {}, {}, 5, false},
        {"door32_no_handle_nothing_named", kDoor32NoHandle, {}, {}, 5, true},
        {"door32_comm_type_0_nothing_named", kDoor32Local, {}, {}, 5, true},
        {"door32_comm_type_0_line_option", kDoor32Local, {"--line", "fd:5"}, {}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        const std::string file = c.drop == kDoorSysText ? "DOOR.SYS" : "DOOR32.SYS";
        tm.write_file(file, c.drop);
        tm.write_file("GW.CFG", file + "\nHarbour BBS\nJane\nSysop\n");
        tm.env = c.env;
        tm.args = {"GW.CFG"};
        tm.args.insert(tm.args.end(), c.options.begin(), c.options.end());
        const int beside = c.beside;
        tm.machine.socket_beside_bbs_terminal = [beside] { return beside; };
        auto r = run_door(tm, start_only);
        EXPECT_EQ(r.ended, c.refused) << tm.diagnostics.str();
        if (!c.refused) {
            EXPECT_EQ(tm.diagnostics.str(), "");
            continue;
        }
        EXPECT_EQ(tm.line.open_count, 0);
        EXPECT_EQ(r.door->end_reason, "refused: the caller is probably on fd:5");
        if (c.drop == kDoor32Local) {
            EXPECT_EQ(tm.diagnostics.str(),
                      "glimmerboards: cannot start: the drop file " + tm.path(file) +
                          " says comm type 0 (a local run) and nothing names the caller's line, but standard "
                          "input/output is the terminal the BBS itself runs on, with a connection handed over "
                          "beside it on descriptor 5: the caller is probably there; name it with --line fd:5\n");
        } else {
            EXPECT_EQ(tm.diagnostics.str(), refused_stdio);
        }
    }
}

// With no line named the run is local, and start-up is told why.
TEST(Options, Door32CommType0IsALocalRun) {
    TestMachine tm;
    tm.write_file("DOOR32.SYS", kDoor32Local);
    tm.write_file("GW.CFG", "DOOR32.SYS\nHarbour BBS\nJane\nSysop\n");
    tm.args = {"GW.CFG"};
    auto r = run_door(tm, start_only);
    ASSERT_FALSE(r.ended);
    EXPECT_TRUE(r.door->local_mode);
    EXPECT_TRUE(r.door->kit.drop_file_local_no_line);
    EXPECT_EQ(r.door->baud_rate, "LOCAL");
    EXPECT_EQ(r.door->user_name, "johnny");
    EXPECT_EQ(tm.line.open_count, 0);
    EXPECT_EQ(r.door->kit.caller_line, "");
    EXPECT_TRUE(tm.line.chosen_line(SerialLine::LineChoice::kDefault).empty());
}

// A local run with the sysop's terminal goes on, and a line named for it is said not to
// be used; without the terminal it is refused, the line saying both.
TEST(Options, ALocalRunSaysTheNamedLineIsNotUsed) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool keyboard;
        std::string told;
    };
    const Case cases[] = {
        {"local_switch", {"LOCAL", "--line", "fd:5"}, true,
         "glimmerboards: the run is local, so --line fd:5 is not used\n"},
        {"local_switch_no_terminal", {"LOCAL", "--line", "fd:5"}, false,
         "glimmerboards: cannot start: a LOCAL run needs the sysop's terminal, and there is none\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        tm.has_keyboard = c.keyboard;
        tm.args = c.args;
        auto r = run_door(tm, start_only);
        EXPECT_EQ(r.ended, !c.keyboard);
        EXPECT_EQ(tm.diagnostics.str(), c.told);
        EXPECT_EQ(tm.line.open_count, 0);
    }
}

// A wrong option refuses the run before anything is read or opened.
TEST(Options, WrongOptionRefusesTheRun) {
    TestMachine tm;
    tm.write_file("GW.CFG", "DOOR.SYS\nHarbour BBS\nJane\nSysop\n");
    tm.write_file("DOOR.SYS", kDoorSysText);
    tm.args = {"GW.CFG", "--charset", "latin1"};
    auto r = run_door(tm, start_only);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tm.diagnostics.str(), "glimmerboards: cannot start: --charset takes auto, cp437 or "
                                    "utf-8, not \"latin1\"" + kHint + "\n");
    EXPECT_EQ(tm.line.open_count, 0);
    EXPECT_EQ(r.door->drop_file_type, 0);
    EXPECT_FALSE(tm.exists("GATEWK.ERR"));
}

// Standard error shared with the caller's line (here: whenever that line is stdio) gets
// nothing; with no configuration named there is no caller to keep it from.
// A refusal comes before anything has gone to the caller: its one line goes to standard
// error even when that is the caller's own line (the caller then sees why the door did not
// start), and to the report log.
TEST(Refusals, ToldEvenOnTheCallersLineBeforeTheVisit) {
    const std::vector<std::string> cases[] = {
        {"MISSING.CFG"}, {"MISSING.CFG", "--line", "tcp:127.0.0.1:9"}, {}};
    for (const std::vector<std::string>& args : cases) {
        TestMachine tm;
        tm.machine.diagnostics_on_line = [](std::string_view line) { return line == "stdio"; };
        ReportLog log("glimmerboards", false, tm.path("door.log"));
        tm.machine.report_log = &log;
        tm.args = args;
        auto r = run_door(tm, start_only);
        ASSERT_TRUE(r.ended);
        const std::string told = tm.diagnostics.str();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_EQ(told.rfind("glimmerboards: cannot ", 0), 0u) << told;
        // The same line, after the date and time ("1996-12-21 11:22:33 ").
        const std::string logged = tm.read_file("door.log");
        ASSERT_GT(logged.size(), 20u);
        EXPECT_EQ(logged.substr(0, 20), "1996-12-21 11:22:33 ");
        EXPECT_EQ(logged.substr(20), told);
    }
}

// A remote caller the drop file gives port 0 is on the line the sysop named (--line, else
// GATEWICK_COM1: port 1's line, as for DOOR32.SYS comm type 0), and the figures stay the
// drop file's; with none named the run is refused at once, nothing opened.
TEST(PortZero, TakesTheNamedLineElseIsRefusedAtOnce) {
    const std::string tribbs =
        "42\r\nJOHN SMITH\r\npw\r\n25\r\nN\r\nY\r\n40\r\n555-1234\r\nSPRINGFIELD\r\n"
        "01/01/70\r\n2\r\n0\r\n2400\r\n2400\r\nK\r\nY\r\nTRI BBS\r\nJANE SYSOP\r\n";
    const std::string sfdoors =
        "42\r\nJOHN SMITH\r\nPASS\r\nJOHN\r\n2400\r\n0\r\n50\r\n123456\r\nC:\\GT\r\nTRUE\r\n30\r\n"
        "4\r\n9\r\n60\r\n33300\r\n10\r\n";
    struct Case {
        const char* name;
        const char* file;
        const std::string& bytes;
        std::vector<std::string> options;
        std::map<std::string, std::string> env;
        const char* line;  // the line opened, or null: refused
    };
    const Case cases[] = {
        {"tribbs_line_option", "TRIBBS.SYS", tribbs, {"--line", "fd:7"}, {}, "fd:7"},
        {"tribbs_com1_variable", "TRIBBS.SYS", tribbs, {}, {{"GATEWICK_COM1", "fd:6"}}, "fd:6"},
        {"tribbs_option_over_variable", "TRIBBS.SYS", tribbs, {"--line=stdio"}, {{"GATEWICK_COM1", "fd:6"}},
         "stdio"},
        {"tribbs_no_line", "TRIBBS.SYS", tribbs, {}, {}, nullptr},
        {"tribbs_com0_is_not_it", "TRIBBS.SYS", tribbs, {}, {{"GATEWICK_COM0", "fd:6"}}, nullptr},
        {"sfdoors_line_option", "SFDOORS.DAT", sfdoors, {"--line", "fd:9"}, {}, "fd:9"},
        {"sfdoors_no_line", "SFDOORS.DAT", sfdoors, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine tm;
        tm.write_file(c.file, c.bytes);
        tm.write_file("GW.CFG", std::string(c.file) + "\r\nBBS\r\nJane\r\nSysop\r\n");
        tm.args = {"GW.CFG"};
        tm.args.insert(tm.args.end(), c.options.begin(), c.options.end());
        for (const auto& [name, value] : c.env) tm.env[name] = value;
        auto r = run_door(tm, start_only);
        EXPECT_FALSE(r.door->local_mode);
        EXPECT_EQ(r.door->com_port, 0);
        if (c.line) {
            EXPECT_FALSE(r.ended);
            EXPECT_TRUE(tm.line.is_open());
            EXPECT_EQ(tm.line.last_open.port, 1);
            EXPECT_EQ(r.door->kit.caller_line, c.line);
            EXPECT_EQ(tm.diagnostics.str(), "");
        } else {
            EXPECT_TRUE(r.ended);
            EXPECT_EQ(tm.line.open_count, 0);
            EXPECT_EQ(tm.diagnostics.str(),
                      "glimmerboards: cannot start: the drop file " + tm.path(c.file) +
                          " gives a remote caller port 0, and no line is named for one: name the "
                          "caller's line with --line (or GATEWICK_COM1), e.g. --line stdio or --line fd:N\n");
            EXPECT_EQ(r.door->end_reason, "refused: port 0 and no line named");
        }
    }
}

}  // namespace
}  // namespace gw::test
