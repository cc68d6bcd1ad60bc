// Loopback TCP for the line tests: a listener on a port the kernel picks, a port
// nobody listens on, and a caller's connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace gw::test {

inline sockaddr_in loopback_address(int port = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A socket listening on 127.0.0.1; port receives the number the kernel chose. Not
// inherited by the door the test starts.
inline int listen_loopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback_address();
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback port free at the moment, for a listener the code under test opens.
inline int unused_port() {
    int port = 0;
    close(listen_loopback(port));
    return port;
}

// True when something listens on 127.0.0.1:port (looked up in /proc/net/tcp).
inline bool loopback_listening(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char want[32];
    snprintf(want, sizeof want, "0100007F:%04X", port);
    while (std::getline(in, line))
        if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

// Waits up to about 10 s for a listener on 127.0.0.1:port.
inline bool wait_loopback_listening(int port) {
    for (int i = 0; i < 2000; ++i) {
        if (loopback_listening(port)) return true;
        usleep(5000);
    }
    return false;
}

// Connects to 127.0.0.1:port once it listens (up to about 10 s); -1 if it never does.
// Tried only while listening: a connect to a free ephemeral port can pick that same
// port as its own and connect to itself, and the listener could then never bind.
inline int connect_loopback(int port) {
    for (int i = 0; i < 2000; ++i) {
        if (loopback_listening(port)) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopback_address(port);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
            close(fd);
        }
        usleep(5000);
    }
    return -1;
}

}  // namespace gw::test
