// Whole runs through door_start and door_exit: the configuration names the drop file,
// start-up picks the reader by the ending, the run uses time and the sysop changes
// figures, and exit writes the same format back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "door/exit.h"
#include "door/start.h"
#include "dropfiles_fixture.h"
#include "output/status_bar.h"
#include "support/harness.h"

namespace gw {
namespace {

using namespace droptest;
namespace fs = std::filesystem;

const std::vector<std::string> kDoorLines = {
    "COM1:", "19200", "8", "2", "19200", "Y", "N", "N", "N", "JOHN SMITH", "SPRINGFIELD",
    "555-1234", "555-5678", "PW", "10", "5", "12/21/26", "2700", "45", "GR", "24", "N", "1", "1",
    "12/31/99", "42", "Z", "3", "7", "100", "9999", "01/01/70",
};

struct Node {
    test::TestMachine tm{DateTime{2026, 12, 21, 10, 30, 0, 0}};

    Node(const std::string& drop_line, const std::string& host_file, const std::string& bytes,
         const std::vector<std::string>& extra_config = {}) {
        std::vector<std::string> cfg = {drop_line, "GLIMMER BBS", "JANE", "SYSOP"};
        cfg.insert(cfg.end(), extra_config.begin(), extra_config.end());
        put("gw.cfg", crlf(cfg));
        put(host_file, bytes);
        tm.args = {"gw.cfg"};
    }
    void put(const std::string& rel, std::string_view bytes) {
        fs::path p = fs::path(tm.dir) / rel;
        fs::create_directories(p.parent_path());
        // Binary mode keeps CR and LF as given, which the byte-for-byte comparisons depend on. An
        // existing file is replaced, so a test can put a new gw.cfg between two runs.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string get(const std::string& rel) const {
        // A file that is not there reads as an empty string, so a comparison fails with a message
        // and nothing is thrown.
        std::ifstream in(fs::path(tm.dir) / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Start, ten minutes in the door with the given sysop changes, then exit.
    test::RunResult run(int16_t time_adjust = 0, int32_t level_delta = 0) {
        return test::run_door(tm, [&](Door& d) {
            door_start(d);
            // Ten minutes pass on the scripted clock after door_start and before door_exit, so
            // they count as time used. The adjustment and level change also come after start, once
            // the drop file has been read.
            tm.scripted_clock.sleep_ms(10 * 60 * 1000);
            d.time_adjust = time_adjust;
            d.security_level += level_delta;
            draw_status_bar(d);
            door_exit(d, ExitMode::kNoFarewell);
        });
    }
};

TEST(WholeRun, DoorSysComesBackWithTheTimeLeft) {
    Node n("node1/DOOR.SYS", "node1/door.sys", lf(kDoorLines));
    test::RunResult r = n.run(-5, 1);  // UP arrow once, RIGHT arrow once
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->drop_file_type, gw::kDoorSys);
    EXPECT_EQ(r.door->com_port, 1);
    EXPECT_FALSE(r.door->local_mode);
    // 45 - (-5) - 10 minutes in the door.
    EXPECT_EQ(n.get("node1/door.sys"),
              crlf(with(kDoorLines, {{15, "11"}, {17, "12-21-26"}, {19, "40"}})));
}

TEST(WholeRun, DorinfoNodeFromTheNameAndSignedLines) {
    const std::vector<std::string> dorinfo = {"GLIMMER BBS", "JANE", "SYSOP", "COM2",
                                              "2400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                                              "SPRINGFIELD", "1", "10", "35"};
    Node n("NODE2\\DORINFO2.DEF", "node2/dorinfo2.def", crlf(dorinfo));
    test::RunResult r = n.run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->node_number, 2);
    EXPECT_EQ(r.door->user_name, "JOHN SMITH");
    EXPECT_EQ(r.door->user_first_name, "JOHN");
    EXPECT_EQ(n.get("node2/dorinfo2.def"), crlf(with(dorinfo, {{11, " 10"}, {12, " 25"}})));
}

TEST(WholeRun, UserinfoWritesOnlyUserinfo) {
    const std::vector<std::string> userinfo = {
        "JOHN Q SMITH", "LOCAL", "K3", "K4", "N", "10:25", "K7", "30", "K9", "10",
        "11", "K12", "13", "K14", "JQS", "K16", "17", "18", "12/20/26"};
    Node n("NODE1\\USERINFO.DAT", "node1/userinfo.dat", crlf(userinfo));
    n.put("node1/door.sys", crlf(kDoorLines));
    test::RunResult r = n.run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->drop_file_type, kUserinfoDat);
    EXPECT_TRUE(r.door->local_mode);  // line 2 alone decides
    EXPECT_EQ(r.door->user_city, "SPRINGFIELD");  // from the DOOR.SYS beside it
    EXPECT_EQ(n.get("node1/userinfo.dat"), crlf(with(userinfo, {{8, "20"}})));
    EXPECT_EQ(n.get("node1/door.sys"), crlf(kDoorLines));
}

TEST(WholeRun, GtuserTakesPortAndNodeFromTheConfigurationAndIsLeftAlone) {
    const std::string line = "A JOHN SMITH X 9600,2400 ANSI 12/20/26 60 45 10:20\r\n";
    Node n("GTUSER.BBS", "gtuser.bbs", line, {"2", "4"});
    test::RunResult r = n.run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->com_port, 2);
    EXPECT_EQ(r.door->node_number, 4);
    EXPECT_EQ(r.door->minutes_remaining, 35);
    EXPECT_EQ(n.get("gtuser.bbs"), line);
}

// A caller is known by the alias: DOOR32.SYS's line 7 and DOOR.SYS's line 10 as the same
// BBS writes them find the one PLAYERS.DAT record, whichever of them the sysop chose.
TEST(WholeRun, OneCallerRecordFromDoor32SysAndDoorSys) {
    Node n("node1/door32.sys", "node1/door32.sys",
           crlf({"2", "-1", "115200", "Harbour BBS", "7", "John Caller", "johnny", "100", "45",
                 "1", "1"}));
    n.put("node1/door.sys", crlf(with(kDoorLines, {{10, "johnny"}})));
    // One visit looks up the caller, changes last_read and saves. It does not call door_exit, so
    // the run is not marked as ended and the drop files stay as put.
    const auto visit = [&](int16_t last_read) {
        return test::run_door(n.tm, [&](Door& d) {
            door_start(d);
            BillboardState bb;
            bb.players_path = "PLAYERS.DAT";
            find_caller_record(d, bb);
            bb.last_read = last_read;
            save_caller_record(d, bb);
        });
    };
    ASSERT_FALSE(visit(4).ended);
    EXPECT_EQ(n.get("PLAYERS.DAT").substr(0, 33), "johnny                        4  ");
    // Just the configuration changes between the visits; PLAYERS.DAT stays in the same directory,
    // so the second visit has to find the record the first one saved.
    n.put("gw.cfg", crlf({"node1/door.sys", "GLIMMER BBS", "JANE", "SYSOP"}));
    ASSERT_FALSE(visit(9).ended);
    const std::string players = n.get("PLAYERS.DAT");
    // A second record for the same caller would make the file longer than 43 bytes. The first 33
    // are the name padded to 30 columns and the number in 3.
    EXPECT_EQ(players.size(), 43u) << players;  // one record
    EXPECT_EQ(players.substr(0, 33), "johnny                        9  ");
}

TEST(WholeRun, MissingDropFileEndsInTheReportWithoutWriting) {
    // other.txt is there so that the NODE1 directory exists and just the drop file is missing. The
    // run ends inside door_start, so the steps after it do not happen.
    Node n("NODE1\\DOOR.SYS", "node1/other.txt", "x");
    test::RunResult r = n.run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(n.get("GATEWK.ERR").rfind(log_prefix(53, 30), 0), 0u) << n.get("GATEWK.ERR");
    EXPECT_FALSE(n.tm.exists("node1/DOOR.SYS"));
}

}  // namespace
}  // namespace gw
