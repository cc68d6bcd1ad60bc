// The built door among the files a Linux BBS leaves it: lower-case names beside stale
// upper-case twins, node directories under a parent it may enter but not list, drop files
// that are hard links, bind mounts or another user's, a node directory it may not create
// files in, temporary files a killed run left behind, refusals naming the path as the
// sysop wrote it, and screens saved with a byte-order mark.
//
// Where a set-up needs an unprivileged door and the tests run as root, the door gives up
// root for nobody (65534) before it starts; run as another user, it is that user.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/door_user.h"
#include "support/mount_namespace.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

// How the door process is started besides its line.
struct RunAs {
    bool unprivileged = false;
    std::function<void()> before = {};  // in the door's process, before it gives up root
    std::string binary = door_binary();  // the door, where its user can reach it
    std::shared_ptr<const ReachableBinary> copy = {};  // keeps binary, where it is a copy
};

// An unprivileged door for the test: nobody's, with a copy of the door where nobody can
// reach it, when the tests run as root; the tests' own user's otherwise. Nothing (and
// why) when the door's user could not reach the door or its directory.
std::optional<RunAs> unprivileged_door(const NodeDir& dir, std::string& why_not) {
    if (!tests_run_as_root()) return RunAs{.unprivileged = true};
    auto copy = std::make_shared<const ReachableBinary>();
    if (copy->path().empty()) {
        why_not = "no copy of the door binary nobody can run";
        return std::nullopt;
    }
    if (!user_can(kNobodyUid, kNobodyUid, dir.door, X_OK)) {
        why_not = "user " + std::to_string(kNobodyUid) + " cannot reach the door directory " + dir.door.string() +
                  " (is the temporary directory, $TMPDIR, open to other users?)";
        return std::nullopt;
    }
    return RunAs{.unprivileged = true, .binary = copy->path(), .copy = copy};
}

// The configuration file (in the door directory) naming drop_file in line 1.
void configure(const NodeDir& dir, const std::string& drop_file, const std::string& name = "GW.CFG") {
    spit(dir.door / name, drop_file + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
}

// DOOR.SYS as the BBS wrote it (LF line ends: the door writes back in CR LF).
std::string door_sys_text(NodeDir& dir, std::string_view caller = "JOHN CALLER") {
    dir.write_door_sys();
    std::string text = slurp(dir.node / "DOOR.SYS");
    fs::remove(dir.node / "DOOR.SYS");
    const size_t at = text.find("JOHN CALLER");
    text.replace(at, 11, caller);
    return text;
}

bool written_back(const fs::path& p) { return has(slurp(p), "\r\n"); }

// The door on an inherited socket. The caller either hangs up at the ANSI probe (the
// door has read its configuration and drop file by then and writes the drop file back)
// or never hears from a door that refuses to start. err: the door's standard error.
void run_door(const NodeDir& dir, const RunAs& as, std::string& err, bool expect_probe = true,
              std::vector<std::string> args = {"GW.CFG"}) {
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    const std::function<void()> on_line = line.door_on_fd5();
    const bool drop_root = as.unprivileged && tests_run_as_root();
    const std::function<void()> before = as.before;
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}},
                     [on_line, before, drop_root] {
                         on_line();
                         if (before) before();
                         if (drop_root) become_nobody();
                     },
                     std::move(args), as.binary);
    RemoteCaller c(line.hand_over());
    if (expect_probe) {
        ASSERT_TRUE(c.wait_bytes("\x1b[6n")) << door.stderr_text();
        c.hang_up();
    }
    ASSERT_TRUE(door.wait(20000)) << "door still running; stderr: " << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status() << " " << door.stderr_text();
    err = door.stderr_text();
}

// No fatal report was logged in the door directory.
void expect_no_error_log(const NodeDir& dir, const std::string& err) {
    EXPECT_FALSE(fs::exists(find_nocase(dir.door, "GATEWK.ERR")))
        << slurp(find_nocase(dir.door, "GATEWK.ERR")) << err;
}

// Gives a directory back its usual mode when the test ends, so it can be removed.
struct ModeBack {
    fs::path dir;
    ~ModeBack() { ::chmod(dir.c_str(), 0755); }
};

// --- names as written win over case twins ----------------------------------------------

struct TwinCase {
    const char* name;
    const char* config;       // the configuration the door is given, in the door directory
    const char* drop;         // the BBS's drop file as that configuration names it (under root)
    const char* twin_config;  // a stale twin of the configuration naming twin_drop, or ""
    const char* twin_drop;    // a stale drop file a case-insensitive look-up could take instead
};
void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class CaseTwin : public ::testing::TestWithParam<TwinCase> {};

// The files the BBS named are read and the drop file is written back; the twins are
// left as they were.
TEST_P(CaseTwin, TheFileAsNamedIsReadAndWrittenBack) {
    const TwinCase& c = GetParam();
    NodeDir dir;
    fs::remove(dir.door / "GW.CFG");
    const fs::path drop = dir.root / c.drop, twin = dir.root / c.twin_drop;
    fs::create_directories(drop.parent_path());
    fs::create_directories(twin.parent_path());
    spit(drop, door_sys_text(dir));
    const std::string stale = door_sys_text(dir, "STALE CALLER");
    spit(twin, stale);
    configure(dir, drop.string(), c.config);
    if (*c.twin_config) configure(dir, twin.string(), c.twin_config);
    const std::string stale_config = *c.twin_config ? slurp(dir.door / c.twin_config) : "";

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, {}, err, true, {c.config}));
    EXPECT_TRUE(written_back(drop)) << slurp(drop) << err;
    EXPECT_TRUE(has(slurp(drop), "JOHN CALLER\r\n"));
    EXPECT_EQ(slurp(twin), stale);
    if (*c.twin_config) {
        EXPECT_EQ(slurp(dir.door / c.twin_config), stale_config);
    }
    expect_no_error_log(dir, err);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaseTwin,
    ::testing::Values(TwinCase{"drop_file_beside_an_upper_case_twin", "GW.CFG", "node1/door.sys", "",
                               "node1/DOOR.SYS"},
                      TwinCase{"node_directories_differing_by_case", "GW.CFG", "Node1/door.sys", "",
                               "NODE1/door.sys"},
                      TwinCase{"configuration_beside_an_upper_case_twin", "gw.cfg", "node1/door.sys",
                               "GW.CFG", "node2/door.sys"}),
    [](const auto& info) { return std::string(info.param.name); });

// A BBS whose user may enter but not list the directories above the node (mode 711):
// the configuration and the drop file are found where the paths say.
TEST(UnlistableParent, ConfigurationAndDropFileAreFoundWithoutListing) {
    NodeDir dir;
    std::string why_not;
    const std::optional<RunAs> as = unprivileged_door(dir, why_not);
    if (!as) GTEST_SKIP() << why_not;
    const fs::path bbs = dir.root / "bbs", node = bbs / "node1";
    fs::create_directories(node);
    spit(node / "door.sys", door_sys_text(dir));
    configure(dir, (node / "door.sys").string());
    fs::rename(dir.door / "GW.CFG", bbs / "gw.cfg");
    give_to_nobody(dir.door);
    give_to_nobody(node);
    ASSERT_EQ(::chmod(bbs.c_str(), 0711), 0);
    const ModeBack mode_back{bbs};

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, *as, err, true, {(bbs / "gw.cfg").string()}));
    EXPECT_TRUE(written_back(node / "door.sys")) << err;
    expect_no_error_log(dir, err);
}

// --- write-back where a rename would not reach the BBS's file ----------------------------

// A drop file the BBS also keeps under a second name: both names see the new figures.
TEST(WriteBackInPlace, HardLinkedDropFile) {
    NodeDir dir;
    const fs::path other = dir.root / "bbs" / "DOOR.SYS";
    fs::create_directories(other.parent_path());
    fs::create_hard_link(dir.node / "DOOR.SYS", other);

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, {}, err));
    EXPECT_TRUE(dir.door_sys_written_back()) << err;
    EXPECT_EQ(slurp(other), dir.door_sys());
    EXPECT_EQ(fs::hard_link_count(other), 2u);
    expect_no_error_log(dir, err);
}

// A node directory the door may write files in but not create files in.
TEST(WriteBackInPlace, NodeDirectoryWithoutCreatePermission) {
    NodeDir dir;
    std::string why_not;
    const std::optional<RunAs> as = unprivileged_door(dir, why_not);
    if (!as) GTEST_SKIP() << why_not;
    give_to_nobody(dir.door);
    give_to_nobody(dir.node / "DOOR.SYS");
    // Root's, for nobody; the tests' own user's without its write bit otherwise.
    ASSERT_EQ(::chmod(dir.node.c_str(), tests_run_as_root() ? 0755 : 0555), 0);
    const ModeBack mode_back{dir.node};

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, *as, err));
    EXPECT_TRUE(dir.door_sys_written_back()) << err;
    expect_no_error_log(dir, err);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.node), fs::directory_iterator()), 1);
}

// A drop file bind-mounted into the node directory, as into a container: the rename
// onto it is refused (busy), the write reaches the mounted file.
TEST(WriteBackInPlace, BindMountedDropFile) {
    NodeDir dir;
    const std::string unavailable = mount_namespace_unavailable(dir.root / "probe");
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;

    const fs::path host = dir.root / "host" / "door.sys";
    fs::create_directories(host.parent_path());
    fs::copy_file(dir.node / "DOOR.SYS", host);
    const std::string source = host.string(), target = (dir.node / "DOOR.SYS").string();
    RunAs as{.before = [source, target] {
        if (!own_mount_namespace() || !bind_file(source.c_str(), target.c_str())) ::_exit(125);
    }};

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, as, err));
    EXPECT_TRUE(written_back(host)) << err;
    expect_no_error_log(dir, err);
}

struct OwnerCase {
    const char* name;
    bool unprivileged_door;
    uid_t owner;  // the drop file's owner, the BBS's user
};
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class DropFileOwner : public ::testing::TestWithParam<OwnerCase> {};

// The drop file stays the BBS user's, with its mode, so the BBS can rewrite it next time.
TEST_P(DropFileOwner, IsKeptByTheWriteBack) {
    const OwnerCase& c = GetParam();
    if (!tests_run_as_root()) GTEST_SKIP() << "needs root to give the drop file to another user";
    NodeDir dir;
    RunAs as;
    if (c.unprivileged_door) {
        std::string why_not;
        const std::optional<RunAs> door = unprivileged_door(dir, why_not);
        if (!door) GTEST_SKIP() << why_not;
        as = *door;
    }
    give_to_nobody(dir.door);
    if (c.unprivileged_door) give_to_nobody(dir.node);
    const fs::path drop = dir.node / "DOOR.SYS";
    ASSERT_EQ(::chown(drop.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(drop.c_str(), 0666), 0);

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, as, err));
    EXPECT_TRUE(dir.door_sys_written_back()) << err;
    struct stat st {};
    ASSERT_EQ(::stat(drop.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.owner);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    expect_no_error_log(dir, err);
}

INSTANTIATE_TEST_SUITE_P(Users, DropFileOwner,
                         ::testing::Values(OwnerCase{"door_run_as_root", false, kNobodyUid},
                                           OwnerCase{"door_run_as_nobody", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- temporary files of killed runs -------------------------------------------------------

pid_t ended_process() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A write-back's temporary file left by a run killed meanwhile goes with the next
// write-back of that drop file; one of a live process and files of other names stay.
TEST(LeftOverTemporaryFile, IsRemovedByTheNextWriteBack) {
    NodeDir dir;
    const std::string dead = std::to_string(ended_process()), alive = std::to_string(::getpid());
    const std::vector<std::string> names = {".DOOR.SYS." + dead + ".0.tmp", ".DOOR.SYS." + dead + ".12.tmp",
                                            ".DOOR.SYS." + alive + ".0.tmp", ".DOOR.SYS.tmp",
                                            ".DORINFO1.DEF." + dead + ".0.tmp"};
    for (const std::string& name : names) spit(dir.node / name, "half a drop file");

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, {}, err));
    EXPECT_TRUE(dir.door_sys_written_back()) << err;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.node)) left.insert(e.path().filename().string());
    const std::set<std::string> expected = {"DOOR.SYS", ".DOOR.SYS." + alive + ".0.tmp", ".DOOR.SYS.tmp",
                                            ".DORINFO1.DEF." + dead + ".0.tmp"};
    EXPECT_EQ(left, expected);
}

// --- refusals name the path as written ------------------------------------------------------

struct MessageCase {
    const char* name;
    const char* config_line;  // the drop file (under root); null: no configuration file
    const char* argument;     // the configuration the door is given
    const char* tried;        // the path the message names (under root)
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class PathInMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PathInMessage, IsThePathAsTheSysopWroteIt) {
    const MessageCase& c = GetParam();
    NodeDir dir;
    fs::remove(dir.door / "GW.CFG");
    fs::remove(dir.node / "DOOR.SYS");  // would be taken for a missing node1/door.sys
    if (c.config_line) configure(dir, (dir.root / c.config_line).string(), c.argument);

    std::string err;
    ASSERT_NO_FATAL_FAILURE(run_door(dir, {}, err, false, {c.argument}));
    const std::string tried = (dir.root / c.tried).string();
    EXPECT_TRUE(has(err, " " + tried + ": ")) << err;
    EXPECT_FALSE(has(err, upper(c.tried))) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PathInMessage,
    ::testing::Values(MessageCase{"missing_configuration", nullptr, "nonexist.cfg", "door/nonexist.cfg"},
                      MessageCase{"missing_drop_file", "node1/door.sys", "gw.cfg", "node1/door.sys"},
                      MessageCase{"missing_node_directory", "node9/door.sys", "gw.cfg", "node9/door.sys"},
                      MessageCase{"unknown_drop_file", "node1/door.txt", "gw.cfg", "node1/door.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- shown files pass through whole ----------------------------------------------------------

struct BomCase {
    const char* name;
    const char* file;  // in the door directory; "" for the first gallery screen
    std::vector<std::pair<std::string, std::string>> keys;  // key, then the text to wait for
};
void PrintTo(const BomCase& c, std::ostream* os) { *os << c.name; }

class ShownFileWithByteOrderMark : public ::testing::TestWithParam<BomCase> {};

// A file saved by a UTF-8 editor reaches a CP437 caller byte for byte, mark included.
TEST_P(ShownFileWithByteOrderMark, IsSentWhole) {
    const BomCase& c = GetParam();
    NodeDir dir;
    const std::string text = "\x1b[1;33mSaved by a UTF-8 editor \xE2\x95\x94\r\n";
    spit(*c.file ? find_nocase(dir.door, c.file) : dir.first_gallery_screen(), kBom + text);

    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5(), {"GW.CFG", "--charset", "cp437"});
    RemoteCaller caller(line.hand_over());
    ASSERT_TRUE(caller.wait_for(at_title_prompt)) << caller.term.screen_text() << door.stderr_text();
    caller.send("\r");
    ASSERT_TRUE(caller.wait_for(at_main_menu)) << caller.term.screen_text();
    const size_t mark = caller.received_size();
    for (const auto& [key, wait] : c.keys) {
        caller.send(key);
        if (!wait.empty()) {
            ASSERT_TRUE(caller.wait_text(wait)) << caller.term.screen_text();
        }
    }
    EXPECT_TRUE(caller.wait_bytes(kBom + text.substr(0, text.size() - 2), mark))
        << caller.term.received().substr(mark);
    caller.hang_up();
    ASSERT_TRUE(door.wait(20000)) << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0));
}

INSTANTIATE_TEST_SUITE_P(Files, ShownFileWithByteOrderMark,
                         ::testing::Values(BomCase{"gallery_screen", "", {{"V", "[B]eginning"}, {"B", ""}}},
                                           BomCase{"sysop_message", "SYSOPMES.DOC", {{"M", ""}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gw::test
