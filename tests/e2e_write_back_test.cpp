// The built door writing back a drop file the BBS also keeps under a second name, which
// only a write in place reaches: on a full file system (a small tmpfs in a mount
// namespace of the test's own) the old file stays whole and the failure is reported; a
// kill that lands between the write and the cut (the door run under ptrace and killed at
// the entry of its ftruncate on the drop file) leaves the new contents whole, followed by
// blank lines only, which each format's reader passes over.
#include <fcntl.h>
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dropfiles/registry.h"
#include "dropfiles_fixture.h"
#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/mount_namespace.h"

namespace gw::test {
namespace {

using droptest::crlf;
using droptest::lf;

bool has(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The configuration naming the drop file in line 1.
void configure(const NodeDir& dir, const fs::path& drop) {
    spit(dir.door / "GW.CFG", drop.string() + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
}

// The door for a caller on an inherited socket who has hung up before it starts: it reads
// the drop file, finds the carrier gone and writes the drop file back. before runs in the
// door's process first (it may enter a mount namespace or ask to be traced).
std::unique_ptr<DoorProcess> start_door(const NodeDir& dir, InheritedSocket& line,
                                        const std::function<void()>& before = {}) {
    const std::function<void()> on_line = line.door_on_fd5();
    auto door = std::make_unique<DoorProcess>(dir, std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"}},
                                              [on_line, before] {
                                                  on_line();
                                                  if (before) before();
                                              });
    ::close(line.hand_over());
    return door;
}

// --- a full file system ------------------------------------------------------------------

// A tmpfs of a few pages in a mount namespace of its own, held open by a child process.
// The test reaches its files through that process's root (/proc/PID/root/...); the door
// enters the namespace before it starts.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const std::string& size) : at_(at) {
        fs::create_directories(at);
        int ready[2], stay[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stay, O_CLOEXEC) != 0) {
            why_not_ = "no pipe";
            return;
        }
        const std::string options = "size=" + size + ",mode=0755";
        holder_ = ::fork();
        if (holder_ == 0) {
            ::close(ready[0]);
            ::close(stay[1]);
            const char* failed = nullptr;
            if (!own_mount_namespace()) {
                failed = "a mount namespace of its own, all mounts private";
            } else if (!mount_small_tmpfs(at.c_str(), options.c_str())) {
                failed = "mounting a tmpfs";
            }
            const std::string said = failed ? std::string(failed) + ": " + std::strerror(errno) : "ok";
            (void)!::write(ready[1], said.data(), said.size());
            ::close(ready[1]);
            char c;
            while (::read(stay[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stay[0]);
        stay_ = stay[1];
        char buf[256];
        const ssize_t n = holder_ > 0 ? ::read(ready[0], buf, sizeof buf) : -1;
        ::close(ready[0]);
        const std::string said = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "the holder did not start";
        if (said != "ok") {
            why_not_ = said;
            return;
        }
        ns_ = ::open(("/proc/" + std::to_string(holder_) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns_ < 0) {
            why_not_ = "cannot open the namespace";
            return;
        }
        // The door must be able to enter it: tried once in a child.
        const pid_t probe = ::fork();
        if (probe == 0) ::_exit(::setns(ns_, CLONE_NEWNS) == 0 ? 0 : 1);
        int status = 0;
        ::waitpid(probe, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) why_not_ = "setns into the namespace refused";
    }
    ~SmallDisk() {
        if (ns_ >= 0) ::close(ns_);
        if (stay_ >= 0) ::close(stay_);
        if (holder_ > 0) ::waitpid(holder_, nullptr, 0);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is there, else why it could not be had.
    const std::string& why_not() const { return why_not_; }
    // A path on the disk as the door names it, and as the test reaches it.
    fs::path inside(const std::string& rel) const { return at_ / rel; }
    fs::path outside(const std::string& rel) const {
        return fs::path("/proc/" + std::to_string(holder_) + "/root") / at_.relative_path() / rel;
    }
    // Child setup: the door's process enters the namespace.
    std::function<void()> enter() const {
        const int ns = ns_;
        return [ns] {
            if (::setns(ns, CLONE_NEWNS) != 0) ::_exit(125);
        };
    }
    // Fills what is left with one file; true when not a byte more fits.
    bool fill(const std::string& rel) const {
        const int fd = ::open(outside(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, '\0');
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n > 0) continue;
            const bool full = n < 0 && errno == ENOSPC;
            ::close(fd);
            struct statvfs vfs {};
            return full && ::statvfs(outside("").c_str(), &vfs) == 0 && vfs.f_bavail == 0;
        }
    }

private:
    fs::path at_;
    pid_t holder_ = -1;
    int stay_ = -1;
    int ns_ = -1;
    std::string why_not_;
};

// DOOR.SYS in LF a few bytes short of a page, so that the write-back in CR LF needs a
// second page of the disk.
std::string door_sys_just_under_a_page(NodeDir& dir) {
    std::string text = slurp(dir.node / "DOOR.SYS");
    const size_t at = text.find("a comment\n");
    text.insert(at + 1, std::string(4090 - text.size(), ' '));
    return text;
}

struct DiskCase {
    const char* name;
    bool full;
    bool longer_than_the_write_back;  // the BBS's file in CR LF with a line the door drops
};
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class InPlaceOnASmallDisk : public ::testing::TestWithParam<DiskCase> {};

// A full disk leaves both names with the old file whole, and the failure is reported
// (error 61 at DOOR.SYS's writer); with room, or where the write-back is no longer than
// the old file (the disk then has all it needs), the write-back reaches both names.
TEST_P(InPlaceOnASmallDisk, FullLeavesTheOldFileWholeElseBothNamesGetTheNew) {
    const DiskCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace and a tmpfs";
    NodeDir dir;
    const SmallDisk disk(dir.root / "disk", "64k");
    if (!disk.why_not().empty()) GTEST_SKIP() << "no small disk here: " << disk.why_not();
    std::string old = door_sys_just_under_a_page(dir);
    ASSERT_EQ(old.size(), 4090u);
    if (c.longer_than_the_write_back) {
        for (size_t at = old.find('\n'); at != std::string::npos; at = old.find('\n', at + 2)) old.insert(at, "\r");
        old += "a line of the BBS's own\r\n";
    }
    fs::create_directories(disk.outside("node1"));
    spit(disk.outside("node1/DOOR.SYS"), old);
    fs::create_hard_link(disk.outside("node1/DOOR.SYS"), disk.outside("BBS.SYS"));
    configure(dir, disk.inside("node1/DOOR.SYS"));
    if (c.full) {
        ASSERT_TRUE(disk.fill("filler")) << "the disk could not be filled";
    }

    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    std::unique_ptr<DoorProcess> door = start_door(dir, line, disk.enter());
    ASSERT_TRUE(door->wait(20000)) << door->stderr_text();
    EXPECT_TRUE(door->exited_normally_with(0)) << door->exit_status() << door->stderr_text();

    const std::string now = slurp(disk.outside("node1/DOOR.SYS"));
    EXPECT_EQ(slurp(disk.outside("BBS.SYS")), now);
    EXPECT_EQ(fs::hard_link_count(disk.outside("BBS.SYS")), 2u);
    const std::string err_log = slurp(find_nocase(dir.door, "GATEWK.ERR"));
    if (c.full && !c.longer_than_the_write_back) {
        EXPECT_EQ(now, old) << now.size() << " bytes left";
        EXPECT_EQ(err_log.rfind(droptest::log_prefix(61, 32), 0), 0u) << err_log;
        EXPECT_TRUE(has(door->stderr_text(), "No space left on device")) << door->stderr_text();
    } else {
        // Every line back, in CR LF.
        EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 52) << now;
        EXPECT_EQ(std::count(now.begin(), now.end(), '\r'), 52) << now;
        EXPECT_TRUE(has(now, "\r\nJOHN CALLER\r\n")) << now;
        EXPECT_EQ(err_log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, InPlaceOnASmallDisk,
                         ::testing::Values(DiskCase{"full", true, false}, DiskCase{"with_room", false, false},
                                           DiskCase{"full_and_no_longer", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a kill between the write and the cut ------------------------------------------------

// What the kill found: the length the door was about to cut the file to, or -1 when it
// never cut it.
struct KilledCut {
    int64_t length = -1;
    std::string failure;  // why tracing failed, if it did
};

// Follows the traced door (it asked to be traced and stopped at its exec) from system
// call to system call, and kills it at the entry of its first ftruncate of target.
KilledCut kill_at_the_cut(pid_t pid, const fs::path& target) {
    KilledCut cut;
    int status = 0;
    if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) {
        cut.failure = "the door did not stop at its start";
        return cut;
    }
    if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        cut.failure = std::string("PTRACE_SETOPTIONS: ") + std::strerror(errno);
        ::kill(pid, SIGKILL);
    }
    int deliver = 0;
    for (;;) {
        if (cut.failure.empty()) ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
        deliver = 0;
        if (::waitpid(pid, &status, __WALL) != pid) return cut;
        if (WIFEXITED(status) || WIFSIGNALED(status)) return cut;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_ftruncate) continue;
        std::error_code ec;
        const fs::path file = fs::read_symlink(
            "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(info.entry.args[0]), ec);
        if (ec || file != target) continue;
        cut.length = static_cast<int64_t>(info.entry.args[1]);
        ::kill(pid, SIGKILL);
        cut.failure = "killed";  // no more requests: the door is gone
    }
}

struct KillCase {
    const char* name;
    std::string file;  // the drop file's name
    std::vector<std::string> lines;  // the format's lines, as the BBS wrote them
    std::string beside = {};  // another drop file the reader needs (USERINFO.DAT's DOOR.SYS)
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// DOOR.SYS for USERINFO.DAT's reader, which reads it first.
const std::vector<std::string> kDoorSys = {
    "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "John Doe", "Springfield",
    "555-0100", "555-0101", "", "50", "12", "12/21/96", "3600", "60", "GR", "24", "N",
    "1", "1", "01/01/99", "1", "Z", "0", "0", "0", "1024", "01/01/70"};

const KillCase kKillCases[] = {
    {"door_sys", "DOOR.SYS",
     {"COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER", "SPRINGFIELD, IL",
      "555-555-1212", "555-555-1213", "SECRET", "100", "12", "12/20/26", "2700", "45", "GR", "25", "N",
      "1", "1", "12/31/99", "7", "Z", "0", "0", "0", "1000", "01/01/70", "C:\\BBS\\", "C:\\BBS\\GEN\\",
      "ADA SYSOP", "JOHNNY", "00:00", "Y", "N", "Y", "7", "0", "12/20/26", "10:15", "00:00", "0", "0",
      "0", "0", "a comment", "0", "0"}},
    {"dorinfo", "DORINFO1.DEF",
     {"TEST BBS", "JANE", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "SPRINGFIELD", "1",
      "100", "60", "-1"}},
    {"callinfo", "CALLINFO.BBS",
     {"JOHN SMITH", "0", "SPRINGFIELD", "20", "60", "COLOR", "PASS", "12", "5", "X10", "14:30", "1,2",
      "3", "1000", "200", "123456", "555-1234", "12/21/96 14:30", "N", "Z", "12/20/96", "17", "24",
      "K24", "4", "9", "K27", "REMOTE", "COM1", "01/01/70", "19200", "K32", "V.42BIS MNP5", "K34",
      "2", "K36"}},
    {"sfdoors", "SFDOORS.DAT",
     {"42", "JOHN SMITH", "PASS", "JOHN", "2400", "1", "50", "123456", "C:\\GT", "TRUE", "30", "4",
      "9", "60", "33300", "10", "K17", "K18", "K19", "K20", "TRUE", "K22", "K23", "2", "777", "3",
      "1000", "100", "500", "800", "555-1234", "SPRINGFIELD"}},
    {"tribbs", "TRIBBS.SYS",
     {"42", "JOHN SMITH", "pass", "25", "N", "Y", "40", "555-1234", "SPRINGFIELD", "01/01/70", "2",
      "1", "19200", "38400", "kept", "Y", "TRI BBS", "JANE SYSOP"}},
    {"userinfo", "USERINFO.DAT",
     {"JOHN Q SMITH", "COM1", "K3", "K4", "N", "10:25", "K7", "30", "K9", "10", "11", "SPRINGFIELD",
      "13", "K14", "JQS", "K16", "17", "18", "12/20/26"},
     "DOOR.SYS"},
};

// What the format's reader makes of bytes as the drop file (the fields the door uses),
// or why it refused them.
std::string as_read(const KillCase& c, std::string_view bytes) {
    droptest::DropRun run;
    run.put(c.file, bytes);
    if (!c.beside.empty()) run.put(c.beside, crlf(kDoorSys));
    run.door.drop_file_path = c.file;
    try {
        choose_drop_format(upper(c.file))->read(run.door);
    } catch (const ProgramEnd&) {
        return "refused: " + run.tm.diagnostics.str();
    }
    return droptest::state_of(run.door);
}

class KilledInPlace : public ::testing::TestWithParam<KillCase> {};

// The BBS's file, in LF, is longer than the write-back in CR LF (it wrote lines past the
// format's own, which the door does not carry), so the door cuts it after writing. Killed
// right there, the file holds the new contents whole and then only blank lines up to the
// old length, and the format's reader reads from it what it reads from the new contents.
TEST_P(KilledInPlace, BetweenTheWriteAndTheCutLeavesTheNewContentsAndBlankLines) {
    const KillCase& c = GetParam();
    NodeDir dir;
    fs::remove(dir.node / "DOOR.SYS");
    std::vector<std::string> lines = c.lines;
    for (const std::string& more : {std::string("a line of the BBS's own"), std::string(200, '=')})
        lines.push_back(more);
    const std::string old = lf(lines);
    const fs::path drop = dir.node / c.file;
    spit(drop, old);
    if (!c.beside.empty()) spit(dir.node / c.beside, crlf(kDoorSys));
    fs::create_hard_link(drop, dir.root / "BBS.SYS");
    configure(dir, drop);

    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    std::unique_ptr<DoorProcess> door = start_door(dir, line, [] {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(124);
    });
    const KilledCut cut = kill_at_the_cut(door->pid(), drop);
    ASSERT_GE(cut.length, 0) << "the door never cut " << drop << " (" << cut.failure << "); stderr: "
                             << door->stderr_text();

    const std::string left = slurp(drop);
    EXPECT_EQ(slurp(dir.root / "BBS.SYS"), left);
    ASSERT_EQ(left.size(), old.size());
    ASSERT_LT(static_cast<size_t>(cut.length), old.size());
    const std::string contents = left.substr(0, static_cast<size_t>(cut.length));
    const std::string rest = left.substr(contents.size());
    EXPECT_TRUE(contents.ends_with("\r\n")) << contents;
    EXPECT_EQ(rest.find_first_not_of(" \r\n"), std::string::npos) << rest;
    EXPECT_EQ(as_read(c, left), as_read(c, contents));
    EXPECT_FALSE(as_read(c, contents).starts_with("refused")) << as_read(c, contents);
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledInPlace, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
