#include "platform/terminal_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/terminal_device.h"

namespace gw {

namespace {

// /dev/tty is every process's own terminal: locking it would keep apart doors on
// different terminals, and never tell two on the same one.
bool is_node_of(const std::string& path, uint64_t device) {
    struct stat st {};
    return !path.empty() && path != "/dev/tty" && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           static_cast<uint64_t>(st.st_rdev) == device;
}

std::string name_of_descriptor(int fd) {
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string terminal_node(int fd) {
    const uint64_t device = terminal_device_of(fd);
    if (device == 0) return {};
    // The name fd was opened by, else those of the standard descriptors (a door whose
    // view is on /dev/tty mostly has its terminal there too), else a pseudo-terminal's by
    // its number, else whatever /dev holds for the device.
    std::vector<std::string> names{name_of_descriptor(fd)};
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) names.push_back(name_of_descriptor(standard));
    const unsigned maj = major(device), min = minor(device);
    if (maj >= 136 && maj <= 143) names.push_back("/dev/pts/" + std::to_string((maj - 136) * 256 + min));
    for (const std::string& name : names)
        if (is_node_of(name, device)) return name;
    std::string found;
    if (DIR* dev = ::opendir("/dev")) {
        while (const dirent* entry = ::readdir(dev)) {
            const std::string name = std::string("/dev/") + entry->d_name;
            if (is_node_of(name, device)) {
                found = name;
                break;
            }
        }
        ::closedir(dev);
    }
    return found;
}

TerminalLock::TerminalLock(int fd) : device_(terminal_node(fd)) {
    if (device_.empty()) return;
    // A descriptor of our own: a lock on one shared with another process (inherited from
    // the same BBS) would be that process's lock too.
    fd_ = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    taken_elsewhere_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
}

TerminalLock::~TerminalLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace gw
