// The example door (examples/hello_door), a door built on the kit as its author would
// build it, run as a BBS runs it: a drop file in a node directory, the caller on a
// socket, the sysop watching on a terminal of their own. The door under test is the
// tree's build, or the one GW_EXAMPLE_DOOR names (built outside against the installed
// kit), with its files from GW_EXAMPLE_FILES.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

std::string example_door() {
    if (const char* path = std::getenv("GW_EXAMPLE_DOOR"); path && *path) return path;
#ifdef GW_EXAMPLE_DOOR_BINARY
    return GW_EXAMPLE_DOOR_BINARY;
#else
    return "hello_door";
#endif
}

fs::path example_files() {
    if (const char* dir = std::getenv("GW_EXAMPLE_FILES"); dir && *dir) return dir;
    return source_dir() / "examples" / "hello_door";
}

// A node with the example's text file in the door directory.
struct HelloNode : NodeDir {
    HelloNode() { fs::copy_file(example_files() / "HELLO.TXT", door / "HELLO.TXT"); }
};

// The menu is drawn and its prompt waits for the key.
bool at_menu(const VtermCaller& t) {
    return t.find_col(10, "[Q] Quit to the BBS") == 5 && t.find_col(12, "Your choice:") == 3 &&
           t.cursor_row() == 12 && t.cursor_col() == 16;
}

// The number in "You have N minutes left in the door." on a row; -1 if it is not there.
int minutes_shown(const VtermCaller& t, int row) {
    std::smatch m;
    const std::string text = t.row_text(row);
    static const std::regex shown("You have ([0-9]+) minutes left in the door\\.");
    return std::regex_search(text, m, shown) ? std::stoi(m[1]) : -1;
}

// Everything the sysop's terminal is sent, read as it comes so that the view never
// finds it full.
class SysopTerminalReader {
public:
    explicit SysopTerminalReader(int master) : fd_(::dup(master)) {
        thread_ = std::thread([this] {
            char buf[8192];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n <= 0) return;
                std::lock_guard<std::mutex> lock(mutex_);
                bytes_.append(buf, static_cast<size_t>(n));
            }
        });
    }
    ~SysopTerminalReader() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    SysopTerminalReader(const SysopTerminalReader&) = delete;
    SysopTerminalReader& operator=(const SysopTerminalReader&) = delete;

    bool wait_for(std::string_view text, int timeout_ms = 10000) {
        for (int waited = 0; waited < timeout_ms; waited += 20) {
            if (bytes().find(text) != std::string::npos) return true;
            usleep(20000);
        }
        return false;
    }
    std::string bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string bytes_;
    std::thread thread_;
};

// Presses keys on the sysop's keyboard and waits until the door has read them.
void sysop_presses(const SysopConsole& sysop, std::string_view keys) {
    sysop.press(keys);
    int waiting = 1;
    for (int i = 0; i < 1000 && waiting > 0; ++i) {
        if (ioctl(sysop.pty.slave, FIONREAD, &waiting) != 0) break;
        if (waiting > 0) usleep(5000);
    }
    usleep(200000);  // and has acted on them
}

TEST(ExampleDoor, AVisitOverASocketAsABbsRunsIt) {
    HelloNode dir;
    SysopConsole sysop;
    InheritedSocket line;
    ASSERT_TRUE(line.opened() && sysop.pty.opened());
    SysopTerminalReader sysop_terminal(sysop.pty.master);
    const int start_minute = wall_minute();
    DoorProcess door(dir, {{"GATEWICK_CONSOLE", sysop.device()}}, line.door_on_fd5(),
                     {"GW.CFG", "--line", "fd:5"}, example_door());
    RemoteCaller c(line.hand_over());
    const VtermCaller& t = c.term;

    // Greeted by name, with the minutes the drop file gave, and the menu.
    ASSERT_TRUE(c.wait_for(at_menu)) << t.screen_text() << "\nstderr: " << door.stderr_text();
    EXPECT_EQ(t.find_col(2, "Hello, JOHN!"), 3) << t.row_text(2);
    EXPECT_EQ(t.fg_at(2, 3), 14);
    EXPECT_EQ(t.find_col(3, "Welcome to the Hello Door on Test Harbour BBS."), 3) << t.row_text(3);
    const int greeted = minutes_shown(t, 4);
    EXPECT_LE(greeted, dir.minutes);
    EXPECT_GE(greeted, dir.minutes - minutes_since(start_minute) - 1) << t.row_text(4);
    EXPECT_EQ(t.char_at(5, 3), 0xC4);  // the rule, a CP437 line
    EXPECT_EQ(t.find_col(7, "[T] Time left"), 5);
    EXPECT_EQ(t.fg_at(7, 6), 11);  // the key in the markup's light cyan
    EXPECT_EQ(t.fg_at(7, 5), 15);
    EXPECT_EQ(t.find_col(8, "[E] Echo a line"), 5);
    EXPECT_EQ(t.find_col(9, "[F] File: read HELLO.TXT"), 5);

    // The sysop gives five minutes (Up) while the door waits for the caller's key; the
    // caller asks for the time.
    sysop_presses(sysop, "\x1b[A");
    c.send("t");
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << t.screen_text();
    const int given = minutes_shown(t, 14);
    EXPECT_GE(given, greeted + 4) << t.row_text(14);
    EXPECT_LE(given, greeted + 5) << t.row_text(14);
    EXPECT_EQ(t.find_row("Press (ENTER) to Continue"), 23);
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_menu)) << t.screen_text();

    // A line typed, echoed and said back; keys the menu does not offer are refused.
    c.send("x");
    c.send("E");
    ASSERT_TRUE(c.wait_text("Say something:")) << t.screen_text();
    EXPECT_EQ(t.find_col(14, "Say something:"), 3);
    EXPECT_EQ(t.fg_at(14, 3), 14);
    c.send("a line from the caller\r");
    ASSERT_TRUE(c.wait_text("You said: a line from the caller")) << t.screen_text();
    EXPECT_EQ(t.find_col(14, "Say something: a line from the caller"), 3) << t.row_text(14);
    EXPECT_EQ(t.fg_at(14, 19), 15);  // the echo
    EXPECT_EQ(t.find_col(16, "You said: a line from the caller"), 3);
    EXPECT_EQ(t.fg_at(16, 3), 10);
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << t.screen_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_menu)) << t.screen_text();

    // The text file a page of 21 lines at a time.
    c.send("F");
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue or (E) to Exit")) << t.screen_text();
    EXPECT_EQ(t.find_row("About the Hello Door"), 1);
    EXPECT_EQ(t.find_row("and gives the line back to it."), 21) << t.screen_text();
    EXPECT_FALSE(t.shows("A plain text file like this one")) << t.screen_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_text("-- end of HELLO.TXT --")) << t.screen_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << t.screen_text();
    EXPECT_FALSE(t.shows("About the Hello Door")) << t.screen_text();
    EXPECT_GT(t.find_row("A plain text file like this one"), 0);
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_menu)) << t.screen_text();

    // Quit: goodbye, the kit's farewell with the door's name, the line given back.
    c.send("q");
    ASSERT_TRUE(c.wait_text("Please wait while Test Harbour BBS reloads.")) << t.screen_text();
    EXPECT_GT(t.find_row("Goodbye, JOHN."), 0);
    const int thanks = t.find_row("Thank you for using Hello Door");
    ASSERT_GT(thanks, 0) << t.screen_text();
    EXPECT_EQ(t.fg_at(thanks, t.find_col(thanks, "Thank")), 14);
    EXPECT_TRUE(c.wait_closed()) << "the door kept the line";
    ASSERT_TRUE(door.wait(10000));
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    EXPECT_TRUE(door.session_gone());
    EXPECT_EQ(door.stderr_text(), "");

    // DOOR.SYS back for the BBS, CR LF, with the minutes left: the sysop's five included.
    EXPECT_TRUE(dir.door_sys_written_back()) << dir.door_sys();
    EXPECT_EQ(dir.door_sys_line(10), "JOHN CALLER");
    const int left = std::stoi(dir.door_sys_line(19));
    EXPECT_LE(left, dir.minutes + 5);
    EXPECT_GE(left, dir.minutes + 5 - minutes_since(start_minute) - 1);
    // The sysop's terminal keeps the closing line, in the door's own name.
    EXPECT_TRUE(sysop_terminal.wait_for("hello_door: JOHN CALLER on node 1: quit, "))
        << sysop_terminal.bytes().substr(sysop_terminal.bytes().size() > 400
                                             ? sysop_terminal.bytes().size() - 400
                                             : 0);
}

// Connect-back TCP, as a BBS in socket mode: the caller hangs up at the menu; the kit
// ends the run and writes the drop file back without a word from the door.
TEST(ExampleDoor, ACallerWhoHangsUpIsHandedBackToTheBbs) {
    HelloNode dir;
    int port = 0;
    const int listener = listen_loopback(port);
    ASSERT_GE(listener, 0);
    DoorProcess door(dir, {}, {}, {"GW.CFG", "--line", "tcp:127.0.0.1:" + std::to_string(port)},
                     example_door());
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the door never connected; stderr: " << door.stderr_text();
    const int connection = accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(connection, 0);
    RemoteCaller c(connection);
    ASSERT_TRUE(c.wait_for(at_menu)) << c.term.screen_text() << "\nstderr: " << door.stderr_text();
    EXPECT_EQ(c.term.find_col(2, "Hello, JOHN!"), 3);
    c.hang_up();
    ASSERT_TRUE(door.wait(10000)) << "the door kept the node";
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    EXPECT_TRUE(dir.door_sys_written_back()) << dir.door_sys();
    EXPECT_TRUE(door.session_gone());
}

struct Ran {
    bool ended = false;
    int status = -1;
    std::string out, err;
};

// The example started with these arguments in a node's door directory, standard output
// and standard error each to a file, no caller on the line.
Ran run_example(const std::vector<std::string>& args) {
    HelloNode dir;
    const fs::path out_path = dir.root / "door.stdout";
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Ran r;
    {
        DoorProcess door(dir, {}, [out] { dup2(out, 1); }, args, example_door());
        r.ended = door.wait(20000);
        r.status = door.exit_status();
        r.err = door.stderr_text();
    }
    ::close(out);
    r.out = slurp(out_path);
    return r;
}

// Each line of text begins with prefix.
bool every_line_begins(const std::string& text, const std::string& prefix) {
    if (text.empty()) return false;
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, prefix.size(), prefix) != 0) return false;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return true;
}

TEST(ExampleDoor, ItsUsageVersionAndRefusalsCarryItsOwnName) {
    {
        const Ran r = run_example({"--help"});
        ASSERT_TRUE(r.ended);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
        EXPECT_EQ(r.out.rfind("Usage: hello_door CONFIG [LOCAL]", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("       hello_door LOCAL\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("glimmerboards"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    {
        const Ran r = run_example({"--version"});
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.out, "Hello Door Version 1.0\n");
    }
    struct Refusal {
        std::vector<std::string> args;
        std::string says;
    };
    for (const Refusal& refusal :
         {Refusal{{}, "hello_door --help"}, Refusal{{"NOSUCH.CFG"}, "NOSUCH.CFG"},
          Refusal{{"GW.CFG", "--bogus"}, "--bogus"}}) {
        const Ran r = run_example(refusal.args);
        ASSERT_TRUE(r.ended);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
        EXPECT_TRUE(every_line_begins(r.err, "hello_door: ")) << r.err;
        EXPECT_NE(r.err.find(refusal.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("glimmerboards"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("glimmerboards"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace gw::test
