/*
 * Answers two separate start-up questions: one from the session that owns standard input, the
 * other from the kernel's list of this process's open descriptors.
 */
#include "platform/bbs_terminal.h"

#include <dirent.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/socket_kind.h"

namespace gw {

bool stdin_is_the_bbs_terminal() {
    if (!::isatty(0)) return false;
    const pid_t session = ::getsid(0);
    return session > 0 && ::tcgetsid(0) == session && session != ::getpid() && session != ::getppid();
}

int handed_over_socket() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    const int listing = ::dirfd(d);
    int lowest = -1;
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and "..", which do not parse as numbers, the three standard descriptors, and
        // the one the listing itself holds, which closedir gives back below.
        if (end == e->d_name || *end != '\0' || fd <= 2 || fd > INT_MAX || fd == listing) continue;
        if ((lowest < 0 || fd < lowest) && socket_kind(static_cast<int>(fd)) == SocketKind::kConnectedStream)
            lowest = static_cast<int>(fd);
    }
    ::closedir(d);
    return lowest;
}

}  // namespace gw
