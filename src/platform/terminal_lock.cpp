#include "platform/terminal_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal_device.h"

namespace gw {

namespace {

// /dev/tty names every process's own terminal, whichever it is: never the node of one.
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

// Views this process holds (a process's own record locks never conflict).
std::vector<uint64_t>& held_terminals() {
    static std::vector<uint64_t> held;
    return held;
}

bool held_here(uint64_t terminal) {
    const std::vector<uint64_t>& held = held_terminals();
    return std::find(held.begin(), held.end(), terminal) != held.end();
}

struct flock whole_file(short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return whole;
}

// True when fd is open on the terminal's own device node (not through /dev/tty, whose
// node every process shares), for writing where a lock is to be taken on it.
bool on_terminal_node(int fd, uint64_t terminal, bool for_writing) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev == makedev(5, 0) ||
        static_cast<uint64_t>(st.st_rdev) != terminal)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return !for_writing || (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY);
}

// A descriptor the door holds on the terminal's own node: fd itself, else a standard one.
int lockable_descriptor(int fd, uint64_t terminal, bool for_writing = true) {
    for (int candidate : {fd, STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO})
        if (on_terminal_node(candidate, terminal, for_writing)) return candidate;
    return -1;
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
    if (is_pty_slave(device)) names.push_back("/dev/pts/" + std::to_string((maj - 136) * 256 + min));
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

TerminalLock::TerminalLock(int fd) : terminal_(terminal_device_of(fd)) {
    if (terminal_ == 0) {
        failure_ = std::strerror(ENOTTY);
        return;
    }
    device_ = terminal_node(fd);
    if (held_here(terminal_)) {
        // Before anything is opened: closing it again would give up that view's lock.
        taken_elsewhere_ = true;
        if (device_.empty()) device_ = "/dev/tty";
        return;
    }
    std::string why_unopened;
    fd_ = lockable_descriptor(fd, terminal_);
    if (fd_ < 0 && !device_.empty()) {
        fd_ = ::open(device_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        owns_fd_ = fd_ >= 0;
        if (fd_ < 0) why_unopened = std::strerror(errno);
    }
    if (device_.empty()) device_ = "/dev/tty";
    if (fd_ < 0) {
        failure_ = why_unopened.empty() ? "it has no device node the door can find" : why_unopened;
        return;
    }
    struct flock whole = whole_file(F_WRLCK);
    if (::fcntl(fd_, F_SETLK, &whole) == 0) {
        held_terminals().push_back(terminal_);
        return;
    }
    if (errno == EAGAIN || errno == EACCES) {
        taken_elsewhere_ = true;
    } else {
        failure_ = std::strerror(errno);
    }
    // Nothing is held, and no view of this process is on the terminal: a descriptor
    // opened for the lock alone goes again.
    if (owns_fd_) ::close(fd_);
    fd_ = -1;
    owns_fd_ = false;
}

TerminalLock::~TerminalLock() {
    if (fd_ < 0) return;
    struct flock whole = whole_file(F_UNLCK);
    ::fcntl(fd_, F_SETLK, &whole);
    if (owns_fd_) ::close(fd_);
    std::vector<uint64_t>& held = held_terminals();
    held.erase(std::remove(held.begin(), held.end(), terminal_), held.end());
}

bool TerminalLock::held_elsewhere(int fd) {
    const uint64_t terminal = terminal_device_of(fd);
    const int lockable = terminal == 0 ? -1 : lockable_descriptor(fd, terminal, false);
    if (lockable < 0) return false;
    struct flock probe = whole_file(F_WRLCK);
    return ::fcntl(lockable, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace gw
