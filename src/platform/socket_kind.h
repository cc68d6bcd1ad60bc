// What kind of socket a descriptor holds, as far as a caller's line goes: a caller is on
// a connected stream socket, never on a listening or datagram one.
#pragma once

namespace gw {

enum class SocketKind {
    kNotSocket,
    kListening,         // a connection is accepted from it, not made on it
    kDatagram,
    kOtherType,         // neither stream nor datagram
    kUnconnected,       // a stream socket without a peer
    kConnectedStream,
};
SocketKind socket_kind(int fd);

}  // namespace gw
