// One sysop view per terminal: a view holds an advisory lock (flock) on its terminal's
// device node for as long as it runs, so a second door (nodes a BBS starts from its own
// console) finds the terminal taken and leaves it alone. The kernel drops the lock of a
// door that dies, however it dies, so a killed door never keeps the next from the terminal.
#pragma once

#include <string>

namespace gw {

class TerminalLock {
public:
    // Locks the terminal fd is on; a descriptor of /dev/tty stands for the controlling
    // terminal's own device, whatever name another door reached it by.
    explicit TerminalLock(int fd);
    ~TerminalLock();
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;

    // Another door's view holds the terminal.
    bool taken_elsewhere() const { return taken_elsewhere_; }
    // The device node locked or found taken (as the sysop would name it), or empty when
    // none was found; a terminal that cannot be locked is not kept from the view.
    const std::string& device() const { return device_; }

private:
    int fd_ = -1;
    bool taken_elsewhere_ = false;
    std::string device_;
};

// The device node (e.g. /dev/pts/3) of the terminal fd is on, or empty.
std::string terminal_node(int fd);

}  // namespace gw
