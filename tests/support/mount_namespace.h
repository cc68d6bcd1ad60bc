// A mount namespace of a test's own for the door it runs: a full little file system, a
// /dev without the system log, a socket of the test's standing at /dev/log. Nothing
// mounted there reaches the machine or another test.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace gw::test {

// In a child after fork (system calls only): a mount namespace of its own whose mounts
// are all private; false when that cannot be had.
inline bool own_mount_namespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a child after fork: an empty tmpfs at dir, mounted with options ("size=64k").
inline bool mount_small_tmpfs(const char* dir, const char* options) {
    return ::mount("tmpfs", dir, "tmpfs", 0, options) == 0;
}

// In a child after fork: the file at source (a socket, say) bound over the file at
// target, which is made when missing.
inline bool bind_file(const char* source, const char* target) {
    const int made = ::open(target, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) ::close(made);
    return ::mount(source, target, nullptr, MS_BIND, nullptr) == 0;
}

// Why what the tests do in such a namespace cannot be done here (each step is tried in a
// child: the namespace, a tmpfs in scratch and one over /dev, a file bound over
// another), or empty when it can.
inline std::string mount_namespace_unavailable(const std::filesystem::path& scratch) {
    if (::geteuid() != 0) return "a mount namespace needs root";
    std::error_code ec;
    std::filesystem::create_directories(scratch, ec);
    const std::string dir = scratch.string(), file = (scratch / "probe").string();
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t probe = ::fork();
    if (probe == 0) {
        const char* step = nullptr;
        if (::unshare(CLONE_NEWNS) != 0)
            step = "unshare(CLONE_NEWNS)";
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            step = "making / private";
        else if (!mount_small_tmpfs(dir.c_str(), "size=64k"))
            step = "a tmpfs";
        else if (!bind_file("/proc/self/stat", file.c_str()))
            step = "a bind mount of a file";
        else if (!mount_small_tmpfs("/dev", "mode=755"))
            step = "a tmpfs over /dev";
        if (step) {
            const char* reason = std::strerror(errno);
            (void)!::write(report[1], step, std::strlen(step));
            (void)!::write(report[1], ": ", 2);
            (void)!::write(report[1], reason, std::strlen(reason));
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string why;
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    ::waitpid(probe, nullptr, 0);
    std::filesystem::remove_all(scratch, ec);
    return why.empty() ? std::string() : "no mount namespace here (" + why + ")";
}

}  // namespace gw::test
