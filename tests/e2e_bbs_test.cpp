// The door started as today's Linux BBSes start it, with no wrapper: DOOR32.SYS naming an
// inherited socket or no descriptor at all, the drop file and a connect-back line named
// on the command line, and refusals the sysop can read in the BBS's log.
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

// DOOR32.SYS as ENiGMA 1/2 writes it, with the comm type and handle given.
std::string door32(const std::string& comm_type, const std::string& handle) {
    return comm_type + "\r\n" + handle +
           "\r\n115200\r\nTest Harbour BBS\r\n2\r\nJohn Caller\r\njohnny\r\n100\r\n45\r\n1\r\n1\r\n";
}

// The configuration naming drop_file in line 1.
void configure(const NodeDir& dir, const std::string& drop_file) {
    spit(dir.door / "GW.CFG", drop_file + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
}

// The main menu waits in its bracket: a key sent now is read, not flushed.
bool menu_waiting(const VtermCaller& v) {
    return v.find_col(16, "Make your selection: [") > 0 && v.cursor_row() == 16 &&
           v.cursor_col() >= 51 && v.cursor_col() <= 52;
}

// The caller reads the title, goes on to the menu and quits; the door says goodbye and
// ends normally.
void visit_and_quit(RemoteCaller& c, DoorProcess& door) {
    ASSERT_TRUE(c.wait_text("Have something to advertise, put it in ANSI!"))
        << c.term.screen_text() << door.stderr_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(menu_waiting)) << c.term.screen_text();
    c.send("Q");
    ASSERT_TRUE(c.wait_text("Thank you for playing!")) << c.term.screen_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_text("Please wait while Test Harbour BBS reloads.")) << c.term.screen_text();
    ASSERT_TRUE(door.wait(20000));
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    EXPECT_EQ(door.stderr_text(), "");
}

// No GATEWICK_COM1 at all: the descriptor DOOR32.SYS names is the caller's line.
TEST(BbsDoor32, InheritedSocketNamedByTheHandle) {
    NodeDir dir;
    const std::string drop = door32("2", "5");
    spit(dir.node / "door32.sys", drop);
    configure(dir, (dir.node / "door32.sys").string());
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {}, line.door_on_fd5());
    RemoteCaller caller(line.hand_over());
    visit_and_quit(caller, door);
    EXPECT_TRUE(caller.wait_closed());
    EXPECT_EQ(slurp(dir.node / "door32.sys"), drop);  // never written back
}

// Handle -1, as that BBS writes it in socket mode: the line is the one --line names, and
// one configuration serves every node.
TEST(BbsDoor32, NoHandleTakesTheLineOption) {
    NodeDir dir;
    const std::string drop = door32("2", "-1");
    spit(dir.node / "door32.sys", drop);
    configure(dir, "C:\\NODES\\NODE9\\DOOR32.SYS");
    int port = 0;
    const int lfd = listen_loopback(port);
    DoorProcess door(dir, {}, {},
                     {"GW.CFG", "--dropfile", (dir.node / "door32.sys").string(), "--line",
                      "tcp:127.0.0.1:" + std::to_string(port)});
    pollfd p{lfd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << door.stderr_text();
    const int conn = accept(lfd, nullptr, nullptr);
    close(lfd);
    ASSERT_GE(conn, 0);
    RemoteCaller caller(conn);
    visit_and_quit(caller, door);
    EXPECT_TRUE(caller.wait_closed());
    EXPECT_EQ(slurp(dir.node / "door32.sys"), drop);
}

// The caller on the door's standard input/output (a pseudo-terminal) visits and quits.
void visit_on_stdio(const std::string& drop, const std::vector<std::string>& args) {
    NodeDir dir;
    spit(dir.node / "door32.sys", drop);
    configure(dir, (dir.node / "door32.sys").string());
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {}, pty.door_stdio(), args);
    RemoteCaller caller(pty.hand_over());
    visit_and_quit(caller, door);
}

// Handle -1 in stdio mode: the caller is on standard input/output.
TEST(BbsDoor32, NoHandleIsTheCallerOnStdio) { visit_on_stdio(door32("2", "-1"), {"GW.CFG"}); }

// Comm type 0 as Synchronet's intercept I/O writes it: the caller on standard
// input/output, which --line stdio names; without it the run would be local.
TEST(BbsDoor32, CommType0WithLineStdioIsTheCallerOnStdio) {
    visit_on_stdio(door32("0", "-1"), {"GW.CFG", "--line", "stdio"});
}

// The arguments of the README's ENiGMA entry for a mode ("stdio" or "socket"), with the
// BBS's placeholders filled in.
std::vector<std::string> readme_args(const std::string& mode, const std::string& drop_file,
                                     int port) {
    const std::string readme = slurp(source_dir() / "README.md");
    const size_t section = readme.find("## Running under a BBS");
    if (section == std::string::npos) return {};
    const size_t io = readme.find("io: " + mode, section);
    const size_t args = readme.rfind("args: [", io);
    if (io == std::string::npos || args == std::string::npos || args < section) return {};
    std::vector<std::string> out;
    const size_t close = readme.find(']', args);
    for (size_t q = readme.find('"', args); q < close; q = readme.find('"', q + 1)) {
        const size_t e = readme.find('"', q + 1);
        std::string arg = readme.substr(q + 1, e - q - 1);
        for (auto [from, to] : {std::pair<std::string, std::string>{"{dropFilePath}", drop_file},
                                {"{srvPort}", std::to_string(port)}})
            if (size_t at = arg.find(from); at != std::string::npos) arg.replace(at, from.size(), to);
        out.push_back(arg);
        q = e;
    }
    return out;
}

// A door directory as the README's entry expects it: GLIMMER.CFG naming some other file in
// line 1 (the drop file comes from the command line), the BBS's door.sys in lower case.
void readme_node(NodeDir& dir) {
    fs::rename(dir.node / "DOOR.SYS", dir.node / "door.sys");
    spit(dir.door / "GLIMMER.CFG", "C:\\ELSEWHERE\\DORINFO1.DEF\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
}

// DOOR.SYS came back, CR LF, with the minutes left.
void expect_written_back(const NodeDir& dir, int start_minute) {
    const std::string back = slurp(dir.node / "door.sys");
    ASSERT_NE(back.find("\r\n"), std::string::npos) << "not written back";
    EXPECT_EQ(back.substr(0, back.find("\r\n")), "COM1:");
    EXPECT_NE(back.find("\r\nJOHN CALLER\r\n"), std::string::npos);
    size_t at = 0;
    for (int i = 1; i < 19; ++i) at = back.find("\r\n", at) + 2;
    const int left = std::stoi(back.substr(at, back.find("\r\n", at) - at));
    EXPECT_LE(left, dir.minutes);
    EXPECT_GE(left, dir.minutes - minutes_since(start_minute) - 1);
    EXPECT_FALSE(fs::exists(dir.door / "GATEWK.ERR"));
}

// The README's socket entry: connect-back, started only with --dropfile and --line.
TEST(BbsReadme, SocketEntryConnectsBack) {
    NodeDir dir;
    readme_node(dir);
    int port = 0;
    const int lfd = listen_loopback(port);
    const std::vector<std::string> args = readme_args("socket", (dir.node / "door.sys").string(), port);
    ASSERT_EQ(args.size(), 5u) << "the README's socket entry";
    EXPECT_EQ(args[1], "--dropfile");
    EXPECT_EQ(args[3], "--line");
    const int start_minute = wall_minute();
    DoorProcess door(dir, {}, {}, args);
    pollfd p{lfd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << door.stderr_text();
    const int conn = accept(lfd, nullptr, nullptr);
    close(lfd);
    ASSERT_GE(conn, 0);
    RemoteCaller caller(conn);
    visit_and_quit(caller, door);
    EXPECT_TRUE(caller.wait_closed());
    expect_written_back(dir, start_minute);
}

// The README's stdio entry: the caller on standard input/output.
TEST(BbsReadme, StdioEntryServesACaller) {
    NodeDir dir;
    readme_node(dir);
    const std::vector<std::string> args = readme_args("stdio", (dir.node / "door.sys").string(), 0);
    ASSERT_EQ(args.size(), 3u) << "the README's stdio entry";
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    const int start_minute = wall_minute();
    DoorProcess door(dir, {}, pty.door_stdio(), args);
    RemoteCaller caller(pty.hand_over());
    visit_and_quit(caller, door);
    expect_written_back(dir, start_minute);
}

// Every refusal tells the sysop on standard error, one line: what failed, the host path,
// the system's reason, the code and location as logged. The caller on stdio sees nothing.
TEST(BbsRefusals, OneLineOnStandardErrorEach) {
    struct Case {
        const char* name;
        std::function<void(NodeDir&)> setup;
        std::vector<std::string> args;
        std::function<std::string(const NodeDir&)> expected;
    };
    const std::string head = "glimmerboards: ";
    const Case cases[] = {
        {"no_configuration", [](NodeDir&) {}, {},
         [&](const NodeDir&) {
             return head + "cannot start: no configuration file named (glimmerboards --help "
                           "shows the usage)\n";
         }},
        {"configuration_missing", [](NodeDir&) {}, {"NOSUCH.CFG"},
         [&](const NodeDir& d) {
             return head + "cannot read the configuration file " + (d.door / "NOSUCH.CFG").string() +
                    ": No such file or directory (error 53 at 210)\n";
         }},
        {"configuration_short",
         [](NodeDir& d) { spit(d.door / "GW.CFG", (d.node / "DOOR.SYS").string() + "\r\nBBS\r\nAda\r\n"); },
         {"GW.CFG"},
         [&](const NodeDir& d) {
             return head + "cannot read the configuration file " + (d.door / "GW.CFG").string() +
                    ": it has 3 of the 4 lines it needs (error 62 at 211)\n";
         }},
        {"no_known_ending", [](NodeDir& d) { configure(d, (d.node / "exitinfo.bbs").string()); },
         {"GW.CFG"},
         [&](const NodeDir& d) {
             return head + "cannot use the drop file " + (d.node / "exitinfo.bbs").string() +
                    ": its name ends in none of PCBOARD.SYS, USERS.SYS, DOOR.SYS, CALLINFO.BBS, "
                    "DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS or "
                    "DOOR32.SYS\n";
         }},
        {"drop_file_missing", [](NodeDir&) {},
         {"GW.CFG", "--dropfile", "/nonexistent-gw-node/door32.sys"},
         [&](const NodeDir&) {
             // The path as the BBS wrote it.
             return head + "cannot read the drop file /nonexistent-gw-node/door32.sys: No such "
                           "file or directory (error 53 at 80)\n";
         }},
        {"drop_file_unreadable",
         [](NodeDir& d) {
             fs::remove(d.node / "DOOR.SYS");
             fs::create_directory(d.node / "door.sys");
         },
         {"GW.CFG"},
         [&](const NodeDir& d) {
             return head + "cannot read the drop file " + (d.node / "door.sys").string() +
                    ": Is a directory (error 53 at 30)\n";
         }},
        {"drop_file_short", [](NodeDir& d) { spit(d.node / "DOOR.SYS", ""); }, {"GW.CFG"},
         [&](const NodeDir& d) {
             return head + "cannot read the drop file " + (d.node / "DOOR.SYS").string() +
                    ": line 1: expected the port, such as COM1, found the end of the file (error 5 "
                    "at 31)\n";
         }},
        {"option_without_value", [](NodeDir&) {}, {"GW.CFG", "--line"},
         [&](const NodeDir&) {
             return head + "cannot start: --line needs a value (glimmerboards --help lists the "
                           "options)\n";
         }},
        {"error_log_unwritable",
         [](NodeDir& d) {
             fs::remove(d.node / "DOOR.SYS");
             fs::create_directory(d.door / "GATEWK.ERR");
         },
         {"GW.CFG"},
         [&](const NodeDir& d) {
             return head + "cannot read the drop file " + (d.node / "DOOR.SYS").string() +
                    ": No such file or directory (error 53 at 30)\n";  // and a second line
         }},
    };
    struct Run {
        std::unique_ptr<NodeDir> dir = std::make_unique<NodeDir>();
        std::unique_ptr<CallerPty> pty = std::make_unique<CallerPty>();
        std::unique_ptr<DoorProcess> door;
        std::unique_ptr<RemoteCaller> caller;
    };
    // All at once: each refusal pauses a few seconds on the local screen.
    std::vector<Run> runs(std::size(cases));
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        cases[i].setup(*r.dir);
        ASSERT_TRUE(r.pty->opened());
        r.door = std::make_unique<DoorProcess>(*r.dir, std::map<std::string, std::string>{},
                                               r.pty->door_stdio(), cases[i].args);
        r.caller = std::make_unique<RemoteCaller>(r.pty->hand_over());
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Run& r = runs[i];
        ASSERT_TRUE(r.door->wait(30000));
        EXPECT_TRUE(r.door->exited_normally_with(0));
        EXPECT_TRUE(r.caller->wait_closed(5000));
        EXPECT_EQ(r.caller->term.received(), "");  // nothing on the caller's line
        const std::string err = r.door->stderr_text();
        const std::string expected = cases[i].expected(*r.dir);
        if (std::string_view(cases[i].name) == "error_log_unwritable") {
            ASSERT_EQ(err.rfind(expected, 0), 0u) << err;
            const std::string second = err.substr(expected.size());
            EXPECT_EQ(second.rfind(head + "cannot write the error log " +
                                       (r.dir->door / "GATEWK.ERR").string() + ": ", 0),
                      0u)
                << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        } else {
            EXPECT_EQ(err, expected);
        }
    }
}

// A BBS that gives the door the caller's terminal as standard error too (ENiGMA's stdio
// mode): the refusal comes before the visit, so its one line is what the caller sees.
TEST(BbsRefusals, OneLineOnTheCallersScreenBeforeTheVisit) {
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {}, pty.door_terminal(), {"NOSUCH.CFG"});
    RemoteCaller caller(pty.hand_over());
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_TRUE(caller.wait_closed(5000));
    // Nothing had gone to the caller yet: the one line saying why is all the caller sees.
    const std::string line = "glimmerboards: cannot read the configuration file " +
                             (dir.door / "NOSUCH.CFG").string() +
                             ": No such file or directory (error 53 at 210)";
    EXPECT_EQ(caller.term.received(), line + "\r\n");
    // The error log has it all the same.
    EXPECT_EQ(slurp(find_nocase(dir.door, "GATEWK.ERR")).rfind("Gatewick: ERROR #  53  in Line 210 ", 0), 0u);
}

// Started with no configuration at a terminal (no GATEWICK_CONSOLE): the banner shows on
// it, and the plain line comes after the view has given the terminal back.
TEST(BbsRefusals, NoConfigurationBannerOnTheTerminal) {
    NodeDir dir;
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", ""}}, pty.door_terminal(), {});
    RemoteCaller terminal(pty.hand_over(), false);
    const VtermCaller& t = terminal.term;
    ASSERT_TRUE(terminal.wait_text("No Configuration file has been specified!")) << t.screen_text();
    EXPECT_EQ(t.find_col(20, "No Configuration file has been specified!"), 20) << t.screen_text();
    EXPECT_NE(t.row_text(8).find('#'), std::string::npos) << t.screen_text();  // the banner
    ASSERT_TRUE(door.wait(30000));
    EXPECT_TRUE(door.exited_normally_with(0));
    terminal.wait_closed(5000);
    const std::string& bytes = t.received();
    const std::string line =
        "glimmerboards: cannot start: no configuration file named (glimmerboards --help shows the "
        "usage)";
    const size_t given_back = bytes.rfind("\x1b[?1049l");
    const size_t told = bytes.find(line);
    ASSERT_NE(given_back, std::string::npos) << "the terminal was not given back";
    ASSERT_NE(told, std::string::npos) << bytes;
    EXPECT_LT(given_back, told);
    EXPECT_TRUE(t.shows(line.substr(0, 60))) << t.screen_text();
    // Said once: no closing line repeats it.
    const size_t first = bytes.find("glimmerboards: ", given_back);
    EXPECT_EQ(first, told) << bytes.substr(given_back);
    EXPECT_EQ(bytes.find("glimmerboards: ", told + 1), std::string::npos) << bytes.substr(given_back);
}

}  // namespace
}  // namespace gw::test
