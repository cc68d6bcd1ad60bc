/*
 * Classifies a descriptor by asking the kernel in turn about its file type, listening state,
 * socket type and peer.
 */
#include "platform/socket_kind.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

namespace gw {

SocketKind socket_kind(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return SocketKind::kNotSocket;
    int type = 0, listening = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return SocketKind::kNotSocket;
    len = sizeof listening;
    // Tested before the peer: a listening stream socket has none and would otherwise be reported
    // as kUnconnected.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening)
        return SocketKind::kListening;
    if (type == SOCK_DGRAM) return SocketKind::kDatagram;
    if (type != SOCK_STREAM) return SocketKind::kOtherType;
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    // Only ENOTCONN means no peer; another error still counts as connected.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 && errno == ENOTCONN)
        return SocketKind::kUnconnected;
    return SocketKind::kConnectedStream;
}

}  // namespace gw
