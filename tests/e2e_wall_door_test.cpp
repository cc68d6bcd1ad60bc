// The Wall (examples/wall_door), a door of several nodes built on the kit as its author
// would build it, run as a BBS runs it: two nodes at once in one door directory, one
// caller on an inherited socket whose terminal decodes UTF-8, the other a BBS terminal
// on a TCP connection back to the BBS. The door under test is the tree's build, or the
// one GW_WALL_DOOR names (built outside against the installed kit).
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

std::string wall_door() {
    if (const char* path = std::getenv("GW_WALL_DOOR"); path && *path) return path;
#ifdef GW_WALL_DOOR_BINARY
    return GW_WALL_DOOR_BINARY;
#else
    return "wall_door";
#endif
}

// WALL.DAT's record: name (25), date and time (16), node (3) and text (50), each
// followed by a blank but the last, which CR LF ends.
struct Field {
    const char* name;
    size_t width;
};
constexpr Field kRecord[] = {{"name", 25}, {"when", 16}, {"node", 3}, {"text", 50}};
constexpr size_t kRecordSize = 25 + 1 + 16 + 1 + 3 + 1 + 50 + 2;

std::string record(const std::vector<std::string>& values) {
    std::string r;
    for (size_t i = 0; i < std::size(kRecord); ++i) {
        std::string v = values[i];
        if (kRecord[i].name == std::string("node")) v.insert(0, kRecord[i].width - v.size(), ' ');
        v.resize(kRecord[i].width, ' ');
        r += v + (i + 1 < std::size(kRecord) ? " " : "\r\n");
    }
    return r;
}

// The field of a record, blanks trimmed.
std::string field(const std::string& rec, const char* name) {
    size_t at = 0;
    for (const Field& f : kRecord) {
        if (name == std::string(f.name)) {
            std::string v = rec.substr(at, f.width);
            v.erase(v.find_last_not_of(' ') + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
        at += f.width + 1;
    }
    return {};
}

// Node 1's directory (NodeDir) with the wall in its door directory, and a second node
// beside it whose caller is MARY READER on node 2, sharing that door directory.
struct TwoNodes {
    NodeDir one;
    NodeDir two;  // its own root for its standard error; its door directory is one's
    fs::path log;

    TwoNodes() {
        // MARY READER on node 2: DOOR.SYS lines 4 (node) and 10 (name).
        std::vector<std::string> lines;
        std::string text = one.door_sys();
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        lines[3] = "2";
        lines[9] = "MARY READER";
        std::string second;
        for (const std::string& l : lines) second += l + "\n";
        spit(two.node / "DOOR.SYS", second);
        two.door = one.door;
        spit(one.door / "GW2.CFG", (two.node / "DOOR.SYS").string() + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
        log = one.root / "wall.log";
        // Twenty lines on the wall already, the oldest first.
        std::string wall;
        for (int i = 1; i <= 20; ++i)
            wall += record({"SOMEONE EARLIER", "2026-12-20 10:" + std::to_string(10 + i), "3",
                            "old line " + std::to_string(i)});
        spit(one.door / "WALL.DAT", wall);
    }
    std::string wall() const { return slurp(one.door / "WALL.DAT"); }
    std::string wall_record(size_t number) const { return wall().substr((number - 1) * kRecordSize, kRecordSize); }
};

// The wall drawn, showing lines first-last of total, and waiting for a key.
auto showing(int first, int last, int total) {
    const std::string where = "Lines " + std::to_string(first) + "-" + std::to_string(last) + " of " +
                              std::to_string(total);
    return [where](const VtermCaller& t) {
        return t.find_col(20, where) == 2 && t.find_col(22, "[Q] Quit") > 0;
    };
}

std::string clock_shown(const VtermCaller& t) { return t.row_text(1).substr(55, 8); }

TEST(WallDoor, TwoNodesShareTheWall) {
    TwoNodes nodes;
    const std::string log_option = nodes.log.string();

    InheritedSocket line1;
    ASSERT_TRUE(line1.opened());
    DoorProcess door1(nodes.one, {}, line1.door_on_fd5(), {"GW.CFG", "--line", "fd:5", "--log", log_option},
                      wall_door());
    RemoteCaller one(line1.hand_over(), true, VtermCaller::Decodes::kUtf8);

    int port = 0;
    const int listener = listen_loopback(port);
    ASSERT_GE(listener, 0);
    DoorProcess door2(nodes.two, {}, {},
                      {"GW2.CFG", "--line", "tcp:127.0.0.1:" + std::to_string(port), "--log", log_option},
                      wall_door());
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "node 2 never connected: " << door2.stderr_text();
    const int connection = accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(connection, 0);
    RemoteCaller two(connection);

    // Both see the newest fifteen of the twenty lines, the title and the keys, in colour.
    ASSERT_TRUE(one.wait_for(showing(6, 20, 20))) << one.term.screen_text() << door1.stderr_text();
    ASSERT_TRUE(two.wait_for(showing(6, 20, 20))) << two.term.screen_text() << door2.stderr_text();
    for (const RemoteCaller* c : {&one, &two}) {
        const VtermCaller& t = c->term;
        EXPECT_EQ(t.find_col(1, "THE WALL"), 3);
        EXPECT_EQ(t.fg_at(1, 3), 0);  // black on cyan
        EXPECT_EQ(t.bg_at(1, 3), 3);
        EXPECT_EQ(t.find_col(4, "old line 6"), 31) << t.row_text(4);
        EXPECT_EQ(t.fg_at(4, 31), 15);
        EXPECT_EQ(t.find_col(4, "SOMEONE EARLIER"), 14);
        EXPECT_EQ(t.fg_at(4, 14), 11);
        EXPECT_EQ(t.find_col(18, "old line 20"), 31);
        EXPECT_NE(t.find_col(1, " minutes left"), 0) << t.row_text(1);
        EXPECT_EQ(t.fg_at(1, 56), 14);  // the clock in yellow
    }
    EXPECT_EQ(one.term.char_at(2, 2), 0xCD);  // the rule, a CP437 line, on the UTF-8 terminal too

    // The clock is live while the door waits for a key.
    const std::string was = clock_shown(two.term);
    EXPECT_TRUE(two.wait_for([&](const VtermCaller& t) { return clock_shown(t) != was; }, 5000))
        << two.term.row_text(1);

    // A page back and forward again.
    one.send("p");
    ASSERT_TRUE(one.wait_for(showing(1, 15, 20))) << one.term.screen_text();
    EXPECT_EQ(one.term.find_col(4, "old line 1"), 31);
    one.send("N");
    ASSERT_TRUE(one.wait_for(showing(6, 20, 20))) << one.term.screen_text();

    // The caller's terminal keys as an xterm sends them: one key each, never letters (the
    // Up arrow's "A" would open "Add a line").
    const struct {
        const char* keys;
        int first, last;
    } arrows[] = {
        {"\x1b[A", 5, 19},   // Up
        {"\x1b[5~", 1, 15},  // Page Up
        {"\x1bOB", 2, 16},   // Down, SS3 form
        {"\x1b[F", 6, 20},   // End
        {"\x1b[H", 1, 15},   // Home
        {"\x1b[1;5B", 2, 16},  // Ctrl-Down: the key itself
        {"\x1b[6~", 6, 20},  // Page Down
    };
    for (const auto& a : arrows) {
        SCOPED_TRACE(a.keys + 1);
        one.send(a.keys);
        ASSERT_TRUE(one.wait_for(showing(a.first, a.last, 20))) << one.term.screen_text();
        EXPECT_FALSE(one.term.shows("Your line:"));
    }

    // Node 1's caller writes in UTF-8; the line is kept in code page 437, shown to both,
    // and node 2's appears without a key pressed there.
    one.send("a");
    ASSERT_TRUE(one.wait_text("Your line:")) << one.term.screen_text();
    one.send("caf\xc3\xa9 au lait\r");
    ASSERT_TRUE(one.wait_for(showing(7, 21, 21))) << one.term.screen_text();
    EXPECT_EQ(one.term.find_col(18, "caf\x82 au lait"), 31) << one.term.row_text(18);
    EXPECT_EQ(one.term.find_col(18, "JOHN CALLER"), 14);
    ASSERT_TRUE(two.wait_for(showing(7, 21, 21), 5000)) << two.term.screen_text();
    EXPECT_EQ(two.term.find_col(18, "caf\x82 au lait"), 31) << two.term.row_text(18);
    ASSERT_EQ(nodes.wall().size(), 21 * kRecordSize);
    const std::string mine = nodes.wall_record(21);
    EXPECT_EQ(field(mine, "name"), "JOHN CALLER");
    EXPECT_EQ(field(mine, "node"), "1");
    EXPECT_EQ(field(mine, "text"), "caf\x82 au lait");
    EXPECT_EQ(mine.substr(kRecordSize - 2), "\r\n");

    // Both write at the same moment: both lines whole, none lost.
    one.send("A");
    two.send("a");
    ASSERT_TRUE(one.wait_text("Your line:")) << one.term.screen_text();
    ASSERT_TRUE(two.wait_text("Your line:")) << two.term.screen_text();
    one.send("from node one\r");
    two.send("from node two\r");
    ASSERT_TRUE(one.wait_for(showing(9, 23, 23), 10000)) << one.term.screen_text();
    ASSERT_TRUE(two.wait_for(showing(9, 23, 23), 10000)) << two.term.screen_text();
    ASSERT_EQ(nodes.wall().size(), 23 * kRecordSize);
    std::vector<std::string> last_two = {field(nodes.wall_record(22), "text"), field(nodes.wall_record(23), "text")};
    std::sort(last_two.begin(), last_two.end());
    EXPECT_EQ(last_two, (std::vector<std::string>{"from node one", "from node two"}));
    EXPECT_EQ(field(nodes.wall_record(22), "node") == "1" ? field(nodes.wall_record(22), "name")
                                                          : field(nodes.wall_record(23), "name"),
              "JOHN CALLER");

    // Each leaves; the kit's farewell, the line given back, the drop file written back.
    one.send("q");
    two.send("Q");
    for (RemoteCaller* c : {&one, &two}) {
        ASSERT_TRUE(c->wait_text("Thank you for using The Wall")) << c->term.screen_text();
        EXPECT_TRUE(c->wait_closed());
    }
    ASSERT_TRUE(door1.wait(10000));
    ASSERT_TRUE(door2.wait(10000));
    EXPECT_TRUE(door1.exited_normally_with(0));
    EXPECT_TRUE(door2.exited_normally_with(0));
    EXPECT_TRUE(nodes.one.door_sys_written_back());
    EXPECT_NE(slurp(nodes.two.node / "DOOR.SYS").find("\r\n"), std::string::npos);

    // The sysop's log has a line a write, with the node, never the caller's screen.
    const std::string log = slurp(nodes.log);
    EXPECT_NE(log.find(" node 1 wall_door: JOHN CALLER wrote line 21 on the wall: caf\u00e9 au lait\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" node 2 wall_door: MARY READER wrote line "), std::string::npos) << log;
    EXPECT_FALSE(one.term.shows("wrote line"));
    EXPECT_EQ(door1.stderr_text().find("glimmerboards"), std::string::npos);
}

TEST(WallDoor, ItsVersionAndNameAreItsOwn) {
    NodeDir dir;
    const fs::path out = dir.root / "door.stdout";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    {
        DoorProcess door(dir, {}, [fd] { dup2(fd, 1); }, {"--version"}, wall_door());
        ASSERT_TRUE(door.wait(10000));
        EXPECT_TRUE(door.exited_normally_with(0));
    }
    ::close(fd);
    EXPECT_EQ(slurp(out), "The Wall Version 1.0\n");
}

}  // namespace
}  // namespace gw::test
