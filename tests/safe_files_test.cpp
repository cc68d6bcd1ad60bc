// Odd and hostile files a BBS or a sysop can leave the door: a write-back that cannot
// finish, a drop file that is a FIFO or too large, a lock another node never lets go, a
// caller file past 32,767 records, a catalogue name that climbs out of the door
// directory, files saved with a UTF-8 byte-order mark. Whole runs on the manual clock,
// and the real binary where the fault would block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/gallery_catalog.h"
#include "door/exit.h"
#include "door/start.h"
#include "dropfiles_fixture.h"
#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw {
namespace {

using namespace droptest;
namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";

std::vector<std::string> door_sys_lines() {
    return {"COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "John Doe", "Springfield",
            "555-0100", "555-0101", "", "50", "12", "12/21/96", "3600", "60", "GR", "24", "N",
            "1", "1", "01/01/99", "1", "Z", "0", "0", "0", "1024", "01/01/70"};
}

std::string record(std::string name, std::string last, std::string date = "12-21-1996") {
    name.resize(30, ' ');
    last.resize(3, ' ');
    return name + last + date;
}

bool has(const std::string& hay, std::string_view needle) {
    return hay.find(needle) != std::string::npos;
}

// A remote caller on COM1 (DOOR.SYS), a gallery of screens S1..Sn, keys five seconds
// apart after the ANSI answer.
struct Visit {
    test::TestMachine tm;
    double t = 3;

    Visit() {
        tm.args = {"GLIMMER.CFG"};
        tm.write_file("GLIMMER.CFG", "DOOR.SYS\r\nTest BBS\r\nTest\r\nSysop\r\n");
        tm.write_file("DOOR.SYS", lf(door_sys_lines()));  // the write-back is in CR LF
        tm.write_file("SETUP.DAT", "\r\nunused\r\nunused\r\n");
        tm.caller_sends("\x1b[5;1R", 1);
    }
    void gallery(int n, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> names;
        for (int i = 1; i <= n; ++i) {
            names.push_back("S" + std::to_string(i));
            tm.write_file(names.back() + ".ANS", "\x1b[1;33mThis is screen " + std::to_string(i) + "\r\n");
        }
        names.insert(names.end(), extra.begin(), extra.end());
        tm.write_file("ANSIINFO.DAT", catalogue_record(names));
    }
    void keys(std::initializer_list<std::string> ks) {
        for (const std::string& k : ks) tm.caller_sends(k, t += 5);
    }
    test::RunResult run() { return test::run_door(tm); }
    const std::string& sent() const { return tm.line.sent; }
    std::string error_log() const { return tm.read_file("GATEWK.ERR"); }
};

const std::string kMenu = "M a i n  M e n u";

// --- write-back: a temporary file renamed over the drop file --------------------------

struct WriteBackCase {
    const char* name;
    std::string file;  // as the configuration names it and as it lies in the directory
    std::vector<std::string> lines;
    int writer_step;
    std::string beside_file = {};  // another drop file the reader needs (USERINFO.DAT)
};
void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongCity(120, 'C');  // makes every write-back longer than the limit

const WriteBackCase kWriteBacks[] = {
    {"door_sys", "DOOR.SYS",
     with(door_sys_lines(), {{11, kLongCity}}), 32},
    {"dorinfo", "DORINFO1.DEF",
     {"TEST BBS", "JANE", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", kLongCity, "1",
      "100", "60", "-1"},
     42},
    {"callinfo", "CALLINFO.BBS",
     {"JOHN SMITH", "0", kLongCity, "20", "60", "COLOR", "PASS", "12", "5", "X10", "14:30", "1,2",
      "3", "1000", "200", "123456", "555-1234", "12/21/96 14:30", "N", "Z", "12/20/96", "17", "24",
      "K24", "4", "9", "K27", "REMOTE", "COM1", "01/01/70", "19200", "K32", "V.42BIS MNP5", "K34",
      "2", "K36"},
     22},
    {"sfdoors", "SFDOORS.DAT",
     {"42", "JOHN SMITH", "PASS", "JOHN", "2400", "1", "50", "123456", "C:\\GT", "TRUE", "30", "4",
      "9", "60", "33300", "10", "K17", "K18", "K19", "K20", "TRUE", "K22", "K23", "2", "777", "3",
      "1000", "100", "500", "800", "555-1234", kLongCity},
     122},
    {"tribbs", "TRIBBS.SYS",
     {"42", "JOHN SMITH", "pass", "25", "N", "Y", "40", "555-1234", kLongCity, "01/01/70", "2", "1",
      "19200", "38400", "kept", "Y", "TRI BBS", "JANE SYSOP"},
     72},
    {"userinfo", "USERINFO.DAT",
     {"JOHN Q SMITH", "COM1", "K3", "K4", "N", "10:25", "K7", "30", "K9", "10", "11", kLongCity,
      "13", "K14", "JQS", "K16", "17", "18", "12/20/26"},
     78, "DOOR.SYS"},
};

class WriteBack : public ::testing::TestWithParam<WriteBackCase> {};

// A disk that fills up during the write-back (here: a file-size limit, which fails the
// write with EFBIG as a full disk fails it with ENOSPC) leaves the BBS its drop file as
// it was, no temporary file beside it, and the report with the writer's location.
TEST_P(WriteBack, FailureLeavesTheOriginalWholeAndNoTemporaryFile) {
    const WriteBackCase& c = GetParam();
    test::TestMachine tm(DateTime{2026, 12, 21, 10, 30, 0, 0});
    tm.args = {"GW.CFG"};
    tm.write_file("GW.CFG", c.file + "\r\nTest BBS\r\nJane\r\nSysop\r\n");
    const std::string original = crlf(c.lines);
    tm.write_file(c.file, original);
    if (!c.beside_file.empty()) tm.write_file(c.beside_file, crlf(door_sys_lines()));
    ::chmod(tm.path(c.file).c_str(), 0640);

    // The limit is set in a child, so the test process keeps writing its own files.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        test::RunResult r = test::run_door(tm, [&](Door& d) {
            door_start(d);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{100, RLIM_INFINITY};  // longer than the log line, shorter than any write-back
            ::setrlimit(RLIMIT_FSIZE, &lim);
            door_exit(d, ExitMode::kNoFarewell);
        });
        ::_exit(r.ended ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(tm.read_file(c.file), original);
    struct stat st {};
    ASSERT_EQ(::stat(tm.path(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(tm.read_file("GATEWK.ERR").rfind(log_prefix(61, c.writer_step), 0), 0u)
        << tm.read_file("GATEWK.ERR");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tm.dir)) left.insert(e.path().filename().string());
    std::set<std::string> expected = {"GW.CFG", c.file, "GATEWK.ERR"};
    if (!c.beside_file.empty()) expected.insert(c.beside_file);
    EXPECT_EQ(left, expected);
}

// The same write-back with room to spare replaces the file whole and keeps its mode.
TEST_P(WriteBack, SuccessReplacesTheFileAndKeepsItsMode) {
    const WriteBackCase& c = GetParam();
    test::TestMachine tm(DateTime{2026, 12, 21, 10, 30, 0, 0});
    tm.args = {"GW.CFG"};
    tm.write_file("GW.CFG", c.file + "\r\nTest BBS\r\nJane\r\nSysop\r\n");
    tm.write_file(c.file, lf(c.lines));
    if (!c.beside_file.empty()) tm.write_file(c.beside_file, crlf(door_sys_lines()));
    ::chmod(tm.path(c.file).c_str(), 0604);
    test::RunResult r = test::run_door(tm, [&](Door& d) {
        door_start(d);
        door_exit(d, ExitMode::kNoFarewell);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(has(tm.read_file(c.file), kLongCity + "\r\n"));  // written back in CR LF
    struct stat st {};
    ASSERT_EQ(::stat(tm.path(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_FALSE(tm.exists("GATEWK.ERR")) << tm.read_file("GATEWK.ERR");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tm.dir)) ++entries;
    EXPECT_EQ(entries, c.beside_file.empty() ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteBack, ::testing::ValuesIn(kWriteBacks), CaseName());

// A drop file reached through a symbolic link: the link stays, the file it names is
// replaced.
TEST(WriteBackLink, TheLinkStaysAndItsTargetIsReplaced) {
    test::TestMachine tm(DateTime{2026, 12, 21, 10, 30, 0, 0});
    tm.args = {"GW.CFG"};
    tm.write_file("GW.CFG", "DOOR.SYS\r\nTest BBS\r\nJane\r\nSysop\r\n");
    fs::create_directories(tm.path("bbs"));
    tm.write_file("bbs/door.sys", lf(door_sys_lines()));
    fs::create_symlink("bbs/door.sys", tm.path("DOOR.SYS"));
    test::RunResult r = test::run_door(tm, [&](Door& d) {
        door_start(d);
        door_exit(d, ExitMode::kNoFarewell);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(fs::is_symlink(tm.path("DOOR.SYS")));
    EXPECT_EQ(tm.read_file("bbs/door.sys").rfind("COM1:\r\n", 0), 0u);
}

// --- drop files that are too large ----------------------------------------------------

// Past the read cap the drop file is refused before anything is shown, and never
// written back with its tail cut off.
TEST(OversizedDropFile, IsRefusedAndLeftUntouched) {
    Visit v;
    const std::string big = lf(door_sys_lines()) + std::string(2 << 20, 'X') + "\r\n";
    v.tm.write_file("DOOR.SYS", big);
    v.gallery(1);
    v.tm.caller_hangs_up(5);
    test::RunResult r = v.run();
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(v.tm.read_file("DOOR.SYS") == big) << "DOOR.SYS was changed";
    EXPECT_EQ(v.error_log().rfind(log_prefix(75, 31), 0), 0u) << v.error_log();
    EXPECT_FALSE(has(v.sent(), "Version 2.1"));
}

// --- caller records ----------------------------------------------------------------

// Records past the 16-bit record number: a new caller gets the next record and is found
// there on the next visit.
TEST(CallerRecords, RecordsPast32767AreWrittenAndFound) {
    constexpr int kFull = 32767;
    std::string players;
    players.reserve((kFull + 1) * 43);
    for (int i = 1; i <= kFull; ++i) players += record("CALLER " + std::to_string(i), "1");

    Visit first;
    first.gallery(4);
    first.tm.write_file("PLAYERS.DAT", players);
    first.keys({"\r", "V", "B", "N\r", "Q\r", "Q", "\r"});
    test::RunResult r1 = first.run();
    ASSERT_TRUE(r1.ended);
    EXPECT_EQ(first.error_log(), "");
    const std::string after = first.tm.read_file("PLAYERS.DAT");
    ASSERT_EQ(after.size(), static_cast<size_t>(kFull + 1) * 43);
    EXPECT_EQ(after.substr(0, players.size()), players);
    EXPECT_EQ(after.substr(players.size()), record("John Doe", "2"));

    Visit second;
    second.gallery(4);
    second.tm.write_file("PLAYERS.DAT", after);
    second.keys({"\r", "V", "S", "Q\r", "Q", "\r"});
    test::RunResult r2 = second.run();
    ASSERT_TRUE(r2.ended);
    EXPECT_EQ(second.error_log(), "");
    EXPECT_TRUE(has(second.sent(), "This is screen 3"));  // the screen after the last read
    EXPECT_FALSE(has(second.sent(), "This is screen 1"));
    EXPECT_EQ(second.tm.read_file("PLAYERS.DAT").size(), after.size());  // found, not appended
}

// Another process holding a POSIX lock on PLAYERS.DAT (a stuck node). It lets go when
// the test ends, and after a few real seconds at the latest.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
            struct flock lk {};
            lk.l_type = F_WRLCK;
            lk.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_SETLKW, &lk) != 0) ::_exit(1);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            pollfd p{release[0], POLLIN, 0};
            ::poll(&p, 1, 4000);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        locked_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

struct LockCase {
    const char* name;
    double hang_up_at;  // < 0: the caller stays
    int code;           // the fatal report's code, 0 for none
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class HeldLock : public ::testing::TestWithParam<LockCase> {};

// The look-up after the title waits for the lock while watching the line and the clock:
// a hang-up ends the run with the drop file written back, and a lock not granted within
// 30 seconds ends it in the report.
TEST_P(HeldLock, WaitEndsOnHangUpOrAfterThirtySeconds) {
    const LockCase& c = GetParam();
    Visit v;
    v.gallery(2);
    v.tm.write_file("PLAYERS.DAT", record("OTHER", "1"));
    v.keys({"\r"});  // past the title at 8 s
    if (c.hang_up_at >= 0) v.tm.caller_hangs_up(c.hang_up_at);
    LockHolder holder(v.tm.path("PLAYERS.DAT"));
    ASSERT_TRUE(holder.locked());
    test::RunResult r = v.run();
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(has(v.sent(), kMenu));  // it ended in the wait
    if (c.code) {
        EXPECT_EQ(v.error_log().rfind(log_prefix(c.code, 0), 0), 0u) << v.error_log();
        EXPECT_GE(v.tm.elapsed_seconds(), 8 + 30);
        EXPECT_LT(v.tm.elapsed_seconds(), 8 + 40);
    } else {
        EXPECT_EQ(v.error_log(), "");
        EXPECT_EQ(v.tm.read_file("DOOR.SYS").rfind("COM1:\r\n38400\r\n", 0), 0u);  // written back
    }
    EXPECT_EQ(v.tm.read_file("PLAYERS.DAT"), record("OTHER", "1"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldLock,
                         ::testing::Values(LockCase{"hang_up", 12, 0},
                                           LockCase{"time_out", -1, 70}),
                         CaseName());

// --- catalogue names -----------------------------------------------------------------

TEST(PlainDosName, OnlyWhatADosBaseNameCanHold) {
    const std::pair<const char*, bool> cases[] = {
        {"S1", true},        {"MYBBS", true},    {"my_bbs~1", true}, {"\x80\xFE", true},
        {"../OUTSI", false}, {"..\\OUTSI", false}, {"..", false},    {"C:OUTSI", false},
        {"/ETC", false},     {"A.B", false},     {"A B", false},     {"", false},
        {"TOOLONGNM", false}, {"A*", false},     {"A\x01", false},   {"A|B", false},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(plain_dos_name(name), plain) << name;
}

// The door directory inside a private directory, so a screen can lie just outside it.
class OutsideDir {
public:
    OutsideDir() {
        char tmpl[] = "/tmp/gw-outside-XXXXXX";
        if (::mkdtemp(tmpl)) root_ = tmpl;
        const char* old = ::getenv("TMPDIR");
        had_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("TMPDIR", root_.c_str(), 1);
    }
    // After the door directory has been made.
    void restore() {
        if (had_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ~OutsideDir() {
        restore();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_, old_;
    bool had_ = false;
};

class UnsafeScreenName : public ::testing::TestWithParam<const char*> {};

// A catalogue name that climbs out of the door directory is never opened: the viewer
// ends as it does for a missing screen.
TEST_P(UnsafeScreenName, IsNeverShownAndEndsAsAMissingScreen) {
    OutsideDir outside;
    Visit v;
    outside.restore();
    ASSERT_EQ(fs::path(v.tm.dir).parent_path().string(), outside.root());
    test::spit(fs::path(outside.root()) / "OUTSI.ANS", "OUTSIDE SECRET\r\n");
    v.gallery(1, {GetParam()});
    v.keys({"\r", "V", "B", "N\r"});
    test::RunResult r = v.run();
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(has(v.sent(), "This is screen 1"));
    EXPECT_FALSE(has(v.sent(), "OUTSIDE SECRET"));
    EXPECT_FALSE(v.tm.view.shown("OUTSIDE SECRET"));
    EXPECT_EQ(v.error_log().rfind(log_prefix(53, 0), 0), 0u) << v.error_log();
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeScreenName, ::testing::Values("../OUTSI", "..\\OUTSI"),
                         [](const auto& i) { return std::string(i.param[2] == '/' ? "slash" : "backslash"); });

// --- byte-order marks ----------------------------------------------------------------

// Every text file saved with a UTF-8 byte-order mark, as some Linux editors save them:
// the door's own files read as without it; a screen and the sysop's message reach the
// caller exactly as stored, mark and all.
TEST(ByteOrderMark, IsSkippedOnTheDoorsOwnFilesAndSentWithShownFiles) {
    Visit v;
    v.tm.write_file("GLIMMER.CFG", kBom + "DOOR.SYS\r\nTest BBS\r\nTest\r\nSysop\r\n");
    v.tm.write_file("DOOR.SYS", kBom + lf(door_sys_lines()));
    v.tm.write_file("SETUP.DAT", kBom + "\r\nunused\r\nunused\r\n");
    v.tm.write_file("SYSOPMES.DOC", kBom + "Send your screens to the sysop.\r\n");
    v.gallery(1);
    v.tm.write_file("S1.ANS", kBom + "\x1b[1;33mThis is screen 1\r\n");
    v.keys({"\r", "V", "B", "Q\r", "M", "\r", "Q", "\r"});
    test::RunResult r = v.run();
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(v.error_log(), "");
    EXPECT_FALSE(r.door->local_mode);
    EXPECT_EQ(r.door->com_port, 1);
    EXPECT_EQ(r.door->bbs_name, "Test BBS");
    EXPECT_TRUE(has(v.sent(), kBom + "\x1b[1;33mThis is screen 1"));
    EXPECT_TRUE(has(v.sent(), kBom + "Send your screens to the sysop."));
    EXPECT_EQ(test::count_of(v.sent(), kBom), 2u);
    EXPECT_EQ(v.tm.read_file("PLAYERS.DAT"), record("John Doe", "1"));
    EXPECT_EQ(v.tm.read_file("DOOR.SYS").rfind("COM1:\r\n38400\r\n", 0), 0u);
}

// --- files that are not regular files (the real binary: the fault blocks) ------------

struct FifoCase {
    const char* name;
    const char* which;  // "drop" or "config"
    int location;
};
void PrintTo(const FifoCase& c, std::ostream* os) { *os << c.name; }

class FifoFile : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoFile, IsRefusedAtOnceWithTheReport) {
    const FifoCase& c = GetParam();
    test::NodeDir dir;
    const fs::path fifo = std::string(c.which) == "drop" ? dir.node / "DOOR.SYS" : dir.door / "GW.CFG";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    test::CallerPty pty;
    ASSERT_TRUE(pty.opened());
    test::DoorProcess door(dir, {}, pty.door_stdio());
    pty.close_slave();
    ASSERT_TRUE(door.wait(15000)) << "the door blocked on the FIFO";
    EXPECT_TRUE(door.exited_normally_with(0));
    const std::string log = test::slurp(test::find_nocase(dir.door, "GATEWK.ERR"));
    EXPECT_EQ(log.rfind(log_prefix(75, c.location), 0), 0u) << log;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

INSTANTIATE_TEST_SUITE_P(Files, FifoFile,
                         ::testing::Values(FifoCase{"drop_file", "drop", 31},
                                           FifoCase{"configuration", "config", 210}),
                         CaseName());

}  // namespace
}  // namespace gw
