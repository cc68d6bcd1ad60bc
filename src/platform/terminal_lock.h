// One sysop view per terminal: a view holds a lock on its terminal for as long as it runs,
// so a second door (nodes a BBS starts from its own console) finds the terminal taken and
// leaves it alone. The lock is a POSIX record lock, which belongs to the process: taken
// on a descriptor the door already holds for the terminal, it keeps two doors apart even
// when they inherited that descriptor from the same BBS, and even when neither may open
// the terminal by its name. The kernel drops it with a door that dies, however it dies.
// Its price: the process loses it when it closes any descriptor of that terminal, so
// the door keeps every such descriptor open while its view runs.
#pragma once

#include <cstdint>
#include <string>

namespace gw {

class TerminalLock {
public:
    // Locks the terminal fd is on. The descriptor locked is fd itself, or, where fd reached
    // the terminal through /dev/tty, a standard descriptor on the same terminal, or else
    // one opened by the terminal's name and kept as long as the lock.
    explicit TerminalLock(int fd);
    ~TerminalLock();
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;

    // Another door's view holds the terminal (or a view of this same process does).
    bool taken_elsewhere() const { return taken_elsewhere_; }
    // Why the lock could not be taken at all, in the system's words; empty when it was
    // taken or is another's. A view without its lock could be the second on the terminal.
    const std::string& failure() const { return failure_; }
    // The terminal's device node (as the sysop would name it), or "/dev/tty" when none
    // is found.
    const std::string& device() const { return device_; }

    // Without taking it: another process's view holds the terminal fd is on (false when
    // that cannot be told).
    static bool held_elsewhere(int fd);

private:
    int fd_ = -1;        // the descriptor locked
    bool owns_fd_ = false;
    uint64_t terminal_ = 0;  // its device number
    bool taken_elsewhere_ = false;
    std::string failure_;
    std::string device_;
};

// The device node (e.g. /dev/pts/3) of the terminal fd is on, or empty.
std::string terminal_node(int fd);

}  // namespace gw
