#include "platform/bbs_terminal.h"

#include <dirent.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace gw {

bool stdin_is_the_bbs_terminal() {
    if (!::isatty(0)) return false;
    const pid_t session = ::getsid(0);
    return session > 0 && ::tcgetsid(0) == session && session != ::getpid() && session != ::getppid();
}

namespace {

bool is_connected_stream_socket(int fd) {
    int type = 0, listening = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
    len = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || listening) return false;
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0;
}

}  // namespace

int handed_over_socket() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    const int listing = ::dirfd(d);
    int lowest = -1;
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd <= 2 || fd > INT_MAX || fd == listing) continue;
        if ((lowest < 0 || fd < lowest) && is_connected_stream_socket(static_cast<int>(fd)))
            lowest = static_cast<int>(fd);
    }
    ::closedir(d);
    return lowest;
}

}  // namespace gw
