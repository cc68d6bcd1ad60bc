// Running the built door as a user with fewer rights than the tests' own: under root,
// nobody (65534), from a copy of the binary in a directory every user may enter (the
// build tree may be in a checkout only its owner can enter).
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/door_process.h"

namespace gw::test {

inline constexpr uid_t kNobodyUid = 65534;

inline bool tests_run_as_root() { return ::geteuid() == 0; }

// A copy of the door binary, with a directory of its own, that any user may run.
class ReachableBinary {
public:
    explicit ReachableBinary(const std::string& binary = door_binary()) {
        std::string dir = (fs::temp_directory_path() / "gw-bin-XXXXXX").string();
        if (!::mkdtemp(dir.data())) return;
        dir_ = dir;
        std::error_code ec;
        const fs::path copy = dir_ / fs::path(binary).filename();
        fs::copy_file(binary, copy, ec);
        if (ec || ::chmod(dir_.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) return;
        path_ = copy.string();
    }
    ~ReachableBinary() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    ReachableBinary(const ReachableBinary&) = delete;
    ReachableBinary& operator=(const ReachableBinary&) = delete;

    // Empty when no copy could be made.
    const std::string& path() const { return path_; }

private:
    fs::path dir_;
    std::string path_;
};

// Whether the user uid (group gid, no others) may do mode (access(2)'s R_OK, W_OK,
// X_OK) with path: every directory above it searchable, the file itself as asked. Asked
// of a child that has become that user, so root's rights never count. Needs root.
inline bool user_can(uid_t uid, gid_t gid, const fs::path& path, int mode) {
    const std::string p = path.string();
    const pid_t pid = fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(::access(p.c_str(), mode) == 0 ? 0 : 1);
    }
    int st = 0;
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Child setup (after fork): root gives itself up for nobody; the process ends with 126
// where that fails, so nothing runs with rights it should not have.
inline void become_nobody() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyUid) != 0 || ::setuid(kNobodyUid) != 0) ::_exit(126);
}

// Gives path, and all it holds, to nobody.
inline void give_to_nobody(const fs::path& path) {
    (void)::lchown(path.c_str(), kNobodyUid, kNobodyUid);
    if (!fs::is_directory(path) || fs::is_symlink(path)) return;
    for (const auto& e : fs::recursive_directory_iterator(path))
        (void)::lchown(e.path().c_str(), kNobodyUid, kNobodyUid);
}

}  // namespace gw::test
