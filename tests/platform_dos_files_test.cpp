#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The reads of this program go through here: armed, the next reads of a file whose name
// holds "STALE" fail as a network file system's client fails a descriptor it has given up
// on (GlusterFS after a reconnection).
namespace {
int stale_reads_left = 0;
int stale_errno = EBADFD;
}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    if (stale_reads_left > 0) {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t len = ::readlink(link, target, sizeof target - 1);
        if (len > 0 && std::string_view(target, static_cast<size_t>(len)).find("STALE") != std::string_view::npos) {
            --stale_reads_left;
            errno = stale_errno;
            return -1;
        }
    }
    return ::syscall(SYS_read, fd, buf, n);
}

namespace gw {
namespace {

class DosFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so it needs an array it can
        // change, and the name may be copied only after the call.
        char tmpl[] = "/tmp/gw_dosfiles_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The door's directory is one level below the temporary one. That leaves room for files
        // beside it, such as a BBS directory or a mapped drive, that TearDown still removes.
        door_ = root_ + "/door";
        fs::create_directories(door_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Environment lookups go to env_ instead of the process environment, so a test can map drives
    // without affecting others. The lookup holds a pointer to the fixture and must not outlive it.
    DosFiles files() {
        return DosFiles(door_, [this](const std::string& name) -> std::optional<std::string> {
            auto it = env_.find(name);
            // A missing name gives no value at all, which differs from a name that is set to an
            // empty string.
            if (it == env_.end()) return std::nullopt;
            return it->second;
        });
    }
    static void put(const std::string& path, const std::string& data) {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the data is in the
        // file before the next call reads it.
        std::ofstream(path, std::ios::binary) << data;
    }
    static std::string get(const std::string& path) {
        // A missing file reads as an empty string here, so a test that cares about the difference
        // has to check for existence.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The error code a file operation throws, or 0 when it does not throw.
    template <typename F>
    static int code_of(F&& f) {
        // Only DoorError is caught. Another exception goes on up and fails the test instead of
        // passing for a code.
        try {
            f();
        } catch (const DoorError& e) {
            return e.code;
        }
        return 0;
    }

    std::string root_, door_;
    std::map<std::string, std::string> env_;
};

TEST_F(DosFilesTest, BackslashesAndCaseFindExistingFiles) {
    put(door_ + "/Gallery/Screens/Welcome.Ans", "hello");
    DosFiles f = files();
    // Each part of the path is matched without regard to case and comes back in the spelling on
    // the disk.
    EXPECT_EQ(f.host_path("GALLERY\\SCREENS\\WELCOME.ANS"), door_ + "/Gallery/Screens/Welcome.Ans");
    EXPECT_EQ(f.host_path("gallery/screens\\welcome.ans"), door_ + "/Gallery/Screens/Welcome.Ans");
    EXPECT_EQ(f.read_file("GALLERY\\SCREENS\\WELCOME.ANS"), "hello");
    EXPECT_TRUE(f.exists("gallery\\SCREENS\\welcome.ANS"));
    EXPECT_TRUE(f.directory_exists("GALLERY\\SCREENS"));
    EXPECT_FALSE(f.exists("GALLERY\\SCREENS"));  // a directory is not a file
    EXPECT_FALSE(f.directory_exists("GALLERY\\SCREENS\\WELCOME.ANS"));
    EXPECT_EQ(f.file_size("Gallery\\Screens\\WELCOME.ANS"), 5);
}

TEST_F(DosFilesTest, ExactNameWinsAndSeveralMatchesChooseTheSmallestName) {
    put(door_ + "/setup.dat", "lower");
    put(door_ + "/SETUP.DAT", "upper");
    put(door_ + "/Setup.Dat", "mixed");
    DosFiles f = files();
    EXPECT_EQ(f.read_file("setup.dat"), "lower");
    EXPECT_EQ(f.read_file("Setup.Dat"), "mixed");
    EXPECT_EQ(f.read_file("SETUP.DAT"), "upper");
    // No exact match: byte-wise smallest of the matches ("SETUP.DAT" < "Setup.Dat" < "setup.dat").
    EXPECT_EQ(f.host_path("SeTuP.dAt"), door_ + "/SETUP.DAT");
    EXPECT_EQ(f.read_file("SeTuP.dAt"), "upper");
    // A name that appears as written after the first read is then taken as written.
    put(door_ + "/SeTuP.dAt", "late");
    EXPECT_EQ(f.read_file("SeTuP.dAt"), "late");
}

TEST_F(DosFilesTest, FilesAreReadWholeAtEverySize) {
    DosFiles f = files();
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{1} << 20, (size_t{1} << 20) + 1,
                              (size_t{3} << 20) + 5}) {
        std::string data(size, 'x');
        for (size_t i = 0; i < size; i += 997) data[i] = static_cast<char>('a' + i % 26);
        put(door_ + "/SCREEN.ANS", data);
        put(door_ + "/sub/SCREEN.ANS", data);
        EXPECT_EQ(f.read_file("SCREEN.ANS"), data) << size;
        EXPECT_EQ(f.read_file("SUB\\screen.ans"), data) << size;
    }
}

// A descriptor a network file system has given up on is opened again once, by its name
// (a screen read through the door directory and a text file alike); one that stays bad is
// the failure it was.
TEST_F(DosFilesTest, AStaleDescriptorIsOpenedAgainOnce) {
    DosFiles f = files();
    put(door_ + "/STALE.ANS", "art");
    put(door_ + "/STALE.TXT", "\xEF\xBB\xBFtext");
    const std::pair<int, int> kStale[] = {{EBADFD, 75}, {ESTALE, 57}};  // the errno, the door's error
    for (const auto& [err, code] : kStale) {
        stale_errno = err;
        stale_reads_left = 1;
        EXPECT_EQ(f.read_file("STALE.ANS"), "art") << err;
        stale_reads_left = 1;
        EXPECT_EQ(f.read_text("STALE.TXT"), "text") << err;
        stale_reads_left = 2;
        EXPECT_EQ(code_of([&] { f.read_file("STALE.ANS"); }), code) << err;
        stale_reads_left = 2;
        EXPECT_EQ(code_of([&] { f.read_text("STALE.TXT"); }), code) << err;
        EXPECT_EQ(stale_reads_left, 0);
    }
    // Any other failure is not tried again.
    stale_errno = EIO;
    stale_reads_left = 2;
    EXPECT_EQ(code_of([&] { f.read_file("STALE.ANS"); }), 57);
    EXPECT_EQ(stale_reads_left, 1);
    stale_reads_left = 0;
}

TEST_F(DosFilesTest, MissingComponentsKeepTheDoorsSpelling) {
    fs::create_directories(door_ + "/data");
    DosFiles f = files();
    EXPECT_EQ(f.host_path("DATA\\PLAYERS.DAT"), door_ + "/data/PLAYERS.DAT");
    // NEW doesn't exist, so there is nothing to match below it and the rest keeps the caller's
    // spelling, with only the separators changed. Working out a path doesn't create it.
    EXPECT_EQ(f.host_path("NEW\\Sub\\File.Txt"), door_ + "/NEW/Sub/File.Txt");
    f.write_file("DATA\\PLAYERS.DAT", "rec");
    EXPECT_EQ(get(door_ + "/data/PLAYERS.DAT"), "rec");
    // Written again through another spelling, the same file is found and replaced.
    f.write_file("data\\players.dat", "new");
    EXPECT_EQ(get(door_ + "/data/PLAYERS.DAT"), "new");
    // A second file here would mean the door's data had split in two, with each spelling seeing
    // its own copy.
    EXPECT_FALSE(fs::exists(door_ + "/data/players.dat"));
}

TEST_F(DosFilesTest, DriveLettersMapThroughTheEnvironment) {
    put(root_ + "/cdrive/pcb/main/pcboard.dat", "cfg");
    // The mapped directory takes the place of the drive letter and its root, and the parts after
    // it are still matched without case.
    env_["GATEWICK_DRIVE_C"] = root_ + "/cdrive";
    DosFiles f = files();
    EXPECT_EQ(f.host_path("C:\\PCB\\MAIN\\PCBOARD.DAT"), root_ + "/cdrive/pcb/main/pcboard.dat");
    EXPECT_EQ(f.read_file("c:\\pcb\\main\\PCBOARD.DAT"), "cfg");
    // With no slash after the colon the path still starts at the mapped directory, as there is no
    // current directory for each drive as in DOS.
    EXPECT_EQ(f.read_file("C:PCB/MAIN/PCBOARD.DAT"), "cfg");
    // Without a mapping the rest of the path is taken from the root.
    std::string dos = "D:" + root_ + "/CDRIVE/PCB/main/PCBOARD.DAT";
    // The D: is dropped and the rest is an absolute path.
    EXPECT_EQ(f.host_path(dos), root_ + "/cdrive/pcb/main/pcboard.dat");
    // Taking the empty text as a mapping would look for the file somewhere else, so the same path
    // must still be found.
    env_["GATEWICK_DRIVE_D"] = "";  // empty counts as unset
    EXPECT_EQ(files().read_file(dos), "cfg");
}

TEST_F(DosFilesTest, AbsoluteAndDotPaths) {
    put(root_ + "/other/Node1/PCBOARD.SYS", "sys");
    DosFiles f = files();
    EXPECT_EQ(f.read_file(root_ + "/OTHER/NODE1/pcboard.sys"), "sys");
    // The path starts in the door's directory, .. leads to the temporary directory above it, and
    // the single dot stays in place.
    EXPECT_EQ(f.read_file("..\\OTHER\\.\\NODE1\\PCBOARD.SYS"), "sys");
}

TEST_F(DosFilesTest, RecordsAreReadAndWrittenInPlace) {
    put(door_ + "/USERS", "0123456789");
    DosFiles f = files();
    EXPECT_EQ(f.read_at("users", 3, 4), "3456");
    EXPECT_EQ(f.read_at("users", 8, 5), "89");  // fewer at the end
    // Starting beyond the end is no error, just an empty result, so callers have to look at the
    // length they got.
    EXPECT_EQ(f.read_at("users", 20, 5), "");
    f.write_at("Users", 2, "ab");
    EXPECT_EQ(get(door_ + "/USERS"), "01ab456789");  // not truncated
    f.write_at("USERS", 12, "xy");                  // beyond the end: a gap of zeros
    // The file had 10 bytes, so bytes 10 and 11 are the gap and xy makes it 14. The length is
    // passed explicitly because the text contains NUL bytes, at which a plain literal would end.
    EXPECT_EQ(get(door_ + "/USERS"), std::string("01ab456789\0\0xy", 14));
    f.write_at("NEWREC.DAT", 0, "r");               // created when missing
    EXPECT_EQ(get(door_ + "/NEWREC.DAT"), "r");
    // A negative offset is refused with code 63 before it can count as a position, for reads and
    // writes alike.
    EXPECT_EQ(code_of([&] { f.read_at("USERS", -1, 1); }), 63);
    EXPECT_EQ(code_of([&] { f.write_at("USERS", -5, "z"); }), 63);
}

TEST_F(DosFilesTest, WriteTruncatesAndAppendAppends) {
    put(door_ + "/GATEWK.ERR", "first\r\n");
    DosFiles f = files();
    // Append matches the name without case too; otherwise the line would go into a second,
    // lower-case log.
    f.append_file("gatewk.err", "second\r\n");
    EXPECT_EQ(get(door_ + "/GATEWK.ERR"), "first\r\nsecond\r\n");
    f.append_file("NEW.LOG", "one");
    EXPECT_EQ(get(door_ + "/NEW.LOG"), "one");
    f.write_file("GATEWK.ERR", "x");
    EXPECT_EQ(get(door_ + "/GATEWK.ERR"), "x");
}

// A file with a second name is rewritten in place, so every name sees the new contents
// (a longer and then a shorter one).
TEST_F(DosFilesTest, WholeFileWriteReachesEveryNameOfAHardLinkedFile) {
    put(door_ + "/DOOR.SYS", "old figures");
    // Both names now stand for one file. Putting a new file in place under one name would leave
    // the other with the old contents.
    fs::create_hard_link(door_ + "/DOOR.SYS", root_ + "/BBS.SYS");
    DosFiles f = files();
    // The second text is shorter than the first, so writing in place must also cut the file, or
    // the tail of the longer one would remain.
    for (const std::string data : {"the new figures, longer", "short"}) {
        f.write_file("DOOR.SYS", data);
        EXPECT_EQ(get(root_ + "/BBS.SYS"), data);
        EXPECT_EQ(get(door_ + "/DOOR.SYS"), data);
        // Still two names for the one file: the link was kept and not replaced by a copy.
        EXPECT_EQ(fs::hard_link_count(root_ + "/BBS.SYS"), 2u);
    }
}

// Replaced by a rename, the file keeps the BBS user's ownership and its mode.
TEST_F(DosFilesTest, WholeFileWriteKeepsOwnerGroupAndMode) {
    // Only root may give a file away, so other users can't set up this case.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    const std::string path = door_ + "/DOOR.SYS";
    put(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    files().write_file("DOOR.SYS", "new");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(get(path), "new");
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    // st_mode also holds the file type, which the mask removes before the permissions are
    // compared.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // The old file still exists while the new one is written beside it, so their inode numbers
    // can't be the same.
    EXPECT_NE(after.st_ino, before.st_ino);  // still replaced whole, not rewritten in place
}

// The temporary files of DOOR.SYS a killed run left behind go with the next whole-file
// write of DOOR.SYS; those of a live process, of other files and other names stay.
TEST_F(DosFilesTest, WholeFileWriteRemovesTemporaryFilesOfEndedRuns) {
    // A child that exits at once supplies a process number that was really in use. _exit keeps it
    // from running the test program's own exit work, and waiting for it removes it from the
    // process table, where it would otherwise still count as existing.
    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended), self = std::to_string(::getpid());
    // The pattern is a dot, the file's name, a process number, a second number and .tmp. Names
    // that miss it at one point, with a minus sign, a letter for a number, no second number or
    // something after .tmp, must survive even though the process is gone.
    const std::pair<std::string, bool> cases[] = {  // name, removed
        {".DOOR.SYS." + dead + ".0.tmp", true},
        {".DOOR.SYS." + dead + ".4711.tmp", true},
        {".DOOR.SYS." + self + ".3.tmp", true},  // this process writes no other at once
        {".DOOR.SYS.1.0.tmp", false},            // init is alive
        {".DOOR.SYS.0.0.tmp", false},
        {".DOOR.SYS.-" + dead + ".0.tmp", false},
        {".DOOR.SYS." + dead + ".tmp", false},
        {".DOOR.SYS." + dead + ".x.tmp", false},
        {".DOOR.SYS." + dead + ".0.tmp.keep", false},
        {".door.sys." + dead + ".0.tmp", false},
        {".DORINFO1.DEF." + dead + ".0.tmp", false},
    };
    for (const auto& [name, removed] : cases) put(door_ + "/" + name, "half");
    put(door_ + "/DOOR.SYS", "old");
    // Written in lower case but found as DOOR.SYS, and it is the found name that the leftovers are
    // matched with. So .door.sys. counts as belonging to another file and stays.
    files().write_file("door.sys", "new");
    EXPECT_EQ(get(door_ + "/DOOR.SYS"), "new");
    for (const auto& [name, removed] : cases) EXPECT_EQ(fs::exists(door_ + "/" + name), !removed) << name;
}

TEST_F(DosFilesTest, TextReadsSkipALeadingByteOrderMarkOnly) {
    const std::string bom = "\xEF\xBB\xBF";
    // A second mark further on is ordinary data and has to come through unchanged.
    put(door_ + "/A.TXT", bom + "one\r\n" + bom);
    // Just two of the mark's three bytes: the file is too short to hold one, so nothing may be
    // skipped.
    put(door_ + "/B.TXT", "\xEF\xBB");
    DosFiles f = files();
    EXPECT_EQ(f.read_text("A.TXT"), "one\r\n" + bom);
    EXPECT_EQ(f.read_text("B.TXT"), "\xEF\xBB");
    EXPECT_EQ(f.read_file("A.TXT"), bom + "one\r\n" + bom);  // data files keep every byte
    // The limit counts the file's bytes, the mark too.
    EXPECT_EQ(f.read_text("A.TXT", 11), "one\r\n" + bom);
    // The file has 3 + 5 + 3 = 11 bytes. A limit of 10 refuses it with 75, although only 8 would
    // be left once the mark is skipped.
    EXPECT_EQ(code_of([&] { f.read_text("A.TXT", 10); }), 75);
}

TEST_F(DosFilesTest, HostErrorsBecomeDoorErrorCodes) {
    put(door_ + "/FILE.TXT", "x");
    fs::create_directories(door_ + "/DIR");
    ASSERT_EQ(::mkfifo((door_ + "/PIPE").c_str(), 0644), 0);  // no writer: an open would wait
    ASSERT_EQ(::symlink("/dev/zero", (door_ + "/ZERO.ANS").c_str()), 0);
    DosFiles f = files();
    struct Case {
        const char* what;
        std::function<void()> op;
        int code;
    };
    const std::string long_name(300, 'A');
    const Case cases[] = {
        {"missing file", [&] { f.read_file("NOPE.DAT"); }, 53},
        {"missing file size", [&] { f.file_size("NOPE.DAT"); }, 53},
        {"missing file record", [&] { f.read_at("NOPE.DAT", 0, 128); }, 53},
        {"missing directory read", [&] { f.read_file("NODIR\\NOPE.DAT"); }, 76},
        {"missing directory write", [&] { f.write_file("NODIR\\NEW.DAT", "x"); }, 76},
        {"missing directory append", [&] { f.append_file("NODIR\\GATEWK.ERR", "x"); }, 76},
        {"missing directory record", [&] { f.write_at("NODIR\\USERS", 0, "x"); }, 76},
        {"file used as directory", [&] { f.read_file("FILE.TXT\\INNER"); }, 76},
        {"directory read as file", [&] { f.read_file("DIR"); }, 75},
        {"directory written as file", [&] { f.write_file("dir", "x"); }, 75},
        {"name too long", [&] { f.read_file(long_name); }, 64},
        {"NUL in name", [&] { f.read_file(std::string("FILE\0.TXT", 9)); }, 64},
        {"empty name", [&] { f.read_file(""); }, 64},
        {"no file name", [&] { f.write_file("DIR\\", "x"); }, 64},
        {"drive without name", [&] { f.read_file("C:"); }, 64},
        {"device written as file", [&] { f.write_file("/dev/full", "x"); }, 75},
        {"device read as file", [&] { f.read_file("/dev/zero"); }, 75},
        {"device record", [&] { f.write_at("/dev/full", 0, "x"); }, 75},
        {"FIFO read", [&] { f.read_text("pipe"); }, 75},
        {"FIFO read by its name", [&] { f.read_file("PIPE"); }, 75},
        {"directory read by its name", [&] { f.read_file("DIR"); }, 75},
        {"link to a device read", [&] { f.read_file("ZERO.ANS"); }, 75},
        {"dot read as file", [&] { f.read_file("."); }, 75},
        {"FIFO record", [&] { f.read_at("PIPE", 0, 1); }, 75},
        {"FIFO appended", [&] { f.append_file("PIPE", "x"); }, 75},
        {"over the size given", [&] { f.read_text("FILE.TXT", 0); }, 75},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.op), c.code) << c.what;
    EXPECT_FALSE(f.exists(std::string("FILE\0.TXT", 9)));
    EXPECT_FALSE(f.exists(""));
}

TEST(DosErrorCodes, ErrnoTable) {
    // Several system errors share one code: a denied access, a forbidden operation and a read-only
    // file system are all 70, so the original cause can't be told from the number.
    const std::pair<int, int> cases[] = {
        {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EPERM, 70},      {EROFS, 70},
        {ENOSPC, 61}, {EDQUOT, 61},  {ENAMETOOLONG, 64}, {EINVAL, 64}, {EIO, 57},
        {ENXIO, 57},  {EISDIR, 75},  {ENOMEM, 7},  {EEXIST, 58},     {EMFILE, 75},
    };
    for (auto [err, code] : cases) EXPECT_EQ(error_code_from_errno(err), code) << err;
}

TEST_F(DosFilesTest, FilesAreSharedWithoutLocks) {
    // Another node holding an exclusive lock does not stop the door (deny-none).
    put(door_ + "/PCBOARD.SYS", std::string(128, ' '));
    int fd = ::open((door_ + "/PCBOARD.SYS").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The lock is held through a descriptor opened separately, so it would conflict with an flock
    // by DosFiles even within this one process. It is advisory and doesn't stop plain reads and
    // writes, so the calls below succeed as long as they don't ask for a lock.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    DosFiles f = files();
    EXPECT_EQ(f.read_at("PCBOARD.SYS", 0, 128).size(), 128u);
    f.write_at("PCBOARD.SYS", 0, "-1");
    ::close(fd);
    // Two bytes were replaced and the third is still a blank of the old record, so the file was
    // neither cut nor replaced.
    EXPECT_EQ(get(door_ + "/PCBOARD.SYS").substr(0, 3), "-1 ");
}

TEST_F(DosFilesTest, UnreadableFileIsDeniedWhenNotRoot) {
    // Permission bits don't hold root back, so the read below would succeed and give 0 instead of
    // 70.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    put(door_ + "/SECRET.DAT", "x");
    ::chmod((door_ + "/SECRET.DAT").c_str(), 0);
    // TearDown can still delete the file, as removing it depends on the directory's permissions
    // and not on the file's.
    EXPECT_EQ(code_of([&] { files().read_file("SECRET.DAT"); }), 70);
}

}  // namespace
}  // namespace gw
