// A caller's line for the door run as a child process: an 80 x 25 pseudo-terminal, or
// a socket the door inherits. Each gives the door its end through a child setup (run
// after fork, so only dup2, close and ioctl) and the test the caller's end.
#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

namespace gw::test {

// The slave is the door's side, the master the caller's.
struct CallerPty {
    int master = -1, slave = -1;

    CallerPty() {
        winsize ws{25, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
    }
    ~CallerPty() {
        close_slave();
        if (master >= 0) ::close(master);
    }
    CallerPty(const CallerPty&) = delete;
    CallerPty& operator=(const CallerPty&) = delete;

    bool opened() const { return master >= 0; }

    // Child setup: the slave becomes the controlling terminal and standard input and output; neither end stays open
    // under another number.
    std::function<void()> door_stdio() const {
        const int s = slave, m = master;
        return [s, m] {
            ioctl(s, TIOCSCTTY, 0);
            dup2(s, 0);
            dup2(s, 1);
            if (s > 1) close(s);
            if (m > 1) close(m);
        };
    }
    // Child setup: the slave is the controlling terminal and standard input, output and
    // error, as for a command typed at a shell.
    std::function<void()> door_terminal() const {
        const int s = slave, m = master;
        return [s, m] {
            ioctl(s, TIOCSCTTY, 0);
            dup2(s, 0);
            dup2(s, 1);
            dup2(s, 2);
            if (s > 2) close(s);
            if (m > 2) close(m);
        };
    }
    // Child setup for a door that opens the slave by its path itself.
    std::function<void()> door_closes_both() const {
        const int s = slave, m = master;
        return [s, m] {
            close(s);
            close(m);
        };
    }

    void close_slave() {
        if (slave >= 0) ::close(slave);
        slave = -1;
    }
    // The master for the caller, who then owns it.
    int take_master() {
        int m = master;
        master = -1;
        return m;
    }
    // Once the door has started: the test's copy of the slave closed (so the caller
    // sees the door hang up), the master handed to the caller.
    int hand_over() {
        close_slave();
        return take_master();
    }
};

// A connected socket pair; the door's end becomes its descriptor 5 (GATEWICK_COM1=fd:5).
struct InheritedSocket {
    int caller = -1, door = -1;

    InheritedSocket() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
        caller = sv[0];
        door = sv[1];
    }
    ~InheritedSocket() {
        close_door_end();
        if (caller >= 0) ::close(caller);
    }
    InheritedSocket(const InheritedSocket&) = delete;
    InheritedSocket& operator=(const InheritedSocket&) = delete;

    bool opened() const { return caller >= 0; }

    std::function<void()> door_on_fd5() const {
        const int c = caller, d = door;
        return [c, d] {
            close(c);  // first: it may be descriptor 5
            dup2(d, 5);
        };
    }
    void close_door_end() {
        if (door >= 0) ::close(door);
        door = -1;
    }
    // Once the door has started: the test's copy of the door's end closed, the caller's
    // end handed to the caller.
    int hand_over() {
        close_door_end();
        int c = caller;
        caller = -1;
        return c;
    }
};

// The sysop watching a node on a terminal of its own (GATEWICK_CONSOLE names its
// slave), whose output a test may read or leave unread, and whose keys it presses.
struct SysopConsole {
    CallerPty pty;
    std::string device() const { return ttyname(pty.slave); }
    void press(std::string_view keys) const { (void)!::write(pty.master, keys.data(), keys.size()); }
};

}  // namespace gw::test
