// One sysop view per terminal, with the built door: the nodes a BBS starts from its own
// console inherit that console as their controlling terminal. One of them draws its view
// there and reads its keys; the other runs headless and says so in its log line, also
// when the doors may not open that console by its name.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/door_user.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

constexpr int kNodes = 2;
constexpr std::string_view kEnterView = "\x1b[?1049h";  // the view takes the alternate screen
constexpr std::string_view kHeadlessNote = "is taken by another door's view";

// Who the BBS and its doors run as.
enum class BbsUser {
    kConsoleOwner,  // the console's owner, who may open it by its name
    kBarred,        // a user who may not open the console by name (root's, as under
                    // `sudo -u bbs wwivd` in a terminal root owns): nobody under root, else
                    // the owner of a console whose mode lets nobody open it
};

// A stand-in for a BBS daemon on its console (a pseudo-terminal): it leads a session with
// the console as controlling terminal and starts one door per node with the console as
// standard input and output, the caller on an inherited socket (descriptor 5), standard
// error in a file of the node's and the sysop's view left at its default, then waits
// for its doors.
class ConsoleBbs {
public:
    ConsoleBbs(std::array<NodeDir, kNodes>& nodes, std::array<InheritedSocket, kNodes>& lines,
               BbsUser user = BbsUser::kConsoleOwner, const std::string& door = door_binary()) {
        if (!console_.opened()) throw std::runtime_error("openpty");
        const bool as_nobody = user == BbsUser::kBarred && tests_run_as_root();
        if (user == BbsUser::kBarred && ::fchmod(console_.slave, as_nobody ? 0600 : 0) != 0)
            throw std::runtime_error("chmod of the console");
        fcntl(console_.master, F_SETFD, FD_CLOEXEC);
        fcntl(console_.slave, F_SETFD, FD_CLOEXEC);

        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("GATEWICK_", 0) != 0) envs.emplace_back(*e);
        envs.emplace_back("GATEWICK_COM1=fd:5");
        std::vector<char*> envp;
        for (auto& s : envs) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string arg0 = "glimmerboards", arg1 = "GW.CFG";
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        const std::string binary = door;

        std::array<std::string, kNodes> dirs;
        std::array<int, kNodes> errs{}, sockets{};
        std::vector<int> ends;  // every end of every line, for the BBS to close
        for (int i = 0; i < kNodes; ++i) {
            dirs[i] = nodes[i].door.string();
            errs[i] = ::open((nodes[i].root / "door.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            // Out of the way of descriptor 5, and not inherited unless asked for.
            sockets[i] = fcntl(lines[i].door, F_DUPFD_CLOEXEC, 100);
            fcntl(lines[i].door, F_SETFD, FD_CLOEXEC);
            fcntl(lines[i].caller, F_SETFD, FD_CLOEXEC);
            ends.insert(ends.end(), {sockets[i], lines[i].door, lines[i].caller});
        }

        const int console = console_.slave;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(console, TIOCSCTTY, 0);
            if (as_nobody) become_nobody();  // the console stays its controlling terminal
            pid_t doors[kNodes];
            for (int i = 0; i < kNodes; ++i) {
                doors[i] = fork();
                if (doors[i] == 0) {
                    dup2(console, 0);
                    dup2(console, 1);
                    dup2(errs[i], 2);
                    dup2(sockets[i], 5);
                    if (chdir(dirs[i].c_str()) != 0) _exit(127);
                    execve(binary.c_str(), argv, envp.data());
                    _exit(127);
                }
            }
            // Only the doors hold the lines: a hang-up on either side is seen.
            for (int fd : ends) close(fd);
            for (pid_t door : doors) {
                int st = 0;
                while (waitpid(door, &st, 0) < 0 && errno == EINTR) {
                }
            }
            _exit(0);
        }
        for (int i = 0; i < kNodes; ++i) {
            ::close(errs[i]);
            ::close(sockets[i]);
        }
    }
    ~ConsoleBbs() {
        if (!ended_) {
            kill(-pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
    }
    ConsoleBbs(const ConsoleBbs&) = delete;
    ConsoleBbs& operator=(const ConsoleBbs&) = delete;

    // Everything the console has been sent so far, read until it has been quiet a while.
    const std::string& console(int quiet_ms = 300) {
        for (;;) {
            pollfd p{console_.master, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) return seen_;
            char buf[8192];
            const ssize_t n = ::read(console_.master, buf, sizeof buf);
            if (n <= 0) return seen_;
            seen_.append(buf, static_cast<size_t>(n));
        }
    }
    void press(std::string_view keys) const { (void)!::write(console_.master, keys.data(), keys.size()); }
    // True once the BBS has seen all its doors end.
    bool wait_ended(int timeout_ms) {
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            console(10);
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) return ended_ = true;
        }
        return false;
    }

private:
    CallerPty console_;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string seen_;
};

size_t occurrences(std::string_view text, std::string_view piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

void PrintTo(BbsUser user, std::ostream* os) {
    *os << (user == BbsUser::kConsoleOwner ? "console_owner" : "barred_from_the_console_by_name");
}

class OneViewPerTerminal : public ::testing::TestWithParam<BbsUser> {};

// Also where the doors' user may not open the console by its name: the lock is taken on
// the console the doors inherited, never left out.
TEST_P(OneViewPerTerminal, TwoNodesFromOneConsoleGetOneViewAndOneHeadlessRun) {
    std::array<NodeDir, kNodes> nodes;
    std::array<InheritedSocket, kNodes> lines;
    for (const InheritedSocket& line : lines) ASSERT_TRUE(line.opened());
    ReachableBinary reachable;
    std::string door = door_binary();
    if (GetParam() == BbsUser::kBarred && tests_run_as_root()) {
        if (reachable.path().empty()) GTEST_SKIP() << "no copy of the door binary nobody can run";
        door = reachable.path();
        for (const NodeDir& node : nodes) {
            give_to_nobody(node.door);
            give_to_nobody(node.node);
        }
    }
    ConsoleBbs bbs(nodes, lines, GetParam(), door);
    std::array<std::unique_ptr<RemoteCaller>, kNodes> callers;
    for (int i = 0; i < kNodes; ++i) callers[i] = std::make_unique<RemoteCaller>(lines[i].hand_over());

    for (int i = 0; i < kNodes; ++i) {
        RemoteCaller& c = *callers[i];
        ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << slurp(nodes[i].root / "door.stderr");
        c.send("\r");
        ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    }

    // One view took the console; the other door's log line says it runs without one.
    EXPECT_EQ(occurrences(bbs.console(), kEnterView), 1u) << "views drawn on the console";
    std::vector<int> headless;
    for (int i = 0; i < kNodes; ++i)
        if (slurp(nodes[i].root / "door.stderr").find(kHeadlessNote) != std::string::npos) headless.push_back(i);
    ASSERT_EQ(headless.size(), 1u) << slurp(nodes[0].root / "door.stderr") << slurp(nodes[1].root / "door.stderr");
    const int quiet = headless[0], watched = 1 - quiet;
    EXPECT_EQ(occurrences(slurp(nodes[quiet].root / "door.stderr"), "\n"), 1u) << "one line, once";
    EXPECT_EQ(slurp(nodes[watched].root / "door.stderr"), "");

    // The console's keys are the watched node's alone: F8 sends that caller back, the
    // other goes on at its menu.
    bbs.press("\x1b[19~");
    ASSERT_TRUE(callers[watched]->wait_text("Thank you for using")) << callers[watched]->term.screen_text();
    EXPECT_TRUE(callers[watched]->wait_closed(10000));
    EXPECT_FALSE(callers[quiet]->wait_closed(500)) << "the headless node took the console's key";
    EXPECT_TRUE(at_main_menu(callers[quiet]->term)) << callers[quiet]->term.screen_text();

    RemoteCaller& last = *callers[quiet];
    last.send("Q");
    ASSERT_TRUE(last.wait_text("Thank you for playing!")) << last.term.screen_text();
    last.send("\r");
    ASSERT_TRUE(last.wait_text("Thank you for using")) << last.term.screen_text();
    ASSERT_TRUE(bbs.wait_ended(20000));
    for (const NodeDir& node : nodes) EXPECT_TRUE(node.door_sys_written_back()) << node.door_sys();
    // The view's terminal is given back: the alternate screen left once.
    EXPECT_EQ(occurrences(bbs.console(), "\x1b[?1049l"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Users, OneViewPerTerminal, ::testing::Values(BbsUser::kConsoleOwner, BbsUser::kBarred),
                         [](const auto& info) {
                             return std::string(info.param == BbsUser::kConsoleOwner ? "console_owner"
                                                                                     : "barred_from_the_console_by_name");
                         });

}  // namespace
}  // namespace gw::test
