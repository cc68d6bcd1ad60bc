/*
 * Identifies terminals by device number, with 0 for none, and resolves /dev/tty to the terminal
 * behind it through /proc.
 */
#include "platform/terminal_device.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace gw {

uint64_t controlling_terminal_device() {
    // Field 7 of /proc/self/stat, after the command name in parentheses.
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may itself contain spaces and parentheses, so the last one is the anchor.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::string state, ppid, pgrp, session, tty_nr;
    std::istringstream fields(stat.substr(close + 1));
    if (!(fields >> state >> ppid >> pgrp >> session >> tty_nr)) return 0;
    const unsigned long nr = std::strtoul(tty_nr.c_str(), nullptr, 10);
    if (nr == 0) return 0;
    // The minor number is split around the major: 34817 is 0x8801, major 136 and minor 1, while
    // 0x108800 gives minor 256.
    const unsigned major_number = (nr >> 8) & 0xfff;
    const unsigned minor_number = (nr & 0xff) | ((nr >> 12) & 0xfff00);
    return static_cast<uint64_t>(makedev(major_number, minor_number));
}

bool is_pty_slave(uint64_t device) {
    const auto maj = major(static_cast<dev_t>(device));
    return maj >= 136 && maj <= 143;
}

uint64_t terminal_device_of(int fd) {
    struct stat st {};
    if (fd < 0 || !::isatty(fd) || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    // st_rdev here names the alias, which would not match a descriptor opened on the terminal's
    // own path.
    if (st.st_rdev == makedev(5, 0)) return controlling_terminal_device();  // /dev/tty
    return static_cast<uint64_t>(st.st_rdev);
}

}  // namespace gw
