// A BBS's pump between the caller's connection and the door's pseudo-terminal, as
// WWIV's STDIO mode runs one: LF from the door reaches the caller as CR LF, the
// caller's Ctrl-C never reaches the door. The caller gets the other end of a socket
// pair. When the caller hangs up, the pump runs the host's hang-up (its signal to the
// door) and stops passing keys; when the door's side of the terminal closes, the
// caller's line closes. It may read at a caller's pace and, as WWIV's own pump does, stop
// reading the door's terminal the moment the door's process has exited.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

namespace gw::test {

// How a pump reads the door's side.
struct PumpReading {
    size_t chunk = 4096;        // at most this much a read, passed on before the next
    int pause_ms = 0;           // after each read: the caller's pace
    pid_t stop_at_exit_of = 0;  // when set: not a byte more once this process has exited
};

class StdioPump {
public:
    using Reading = PumpReading;

    // master: the pseudo-terminal's master, owned by the pump from now on.
    StdioPump(int master, std::function<void()> on_hang_up, Reading reading = {})
        : master_(master), on_hang_up_(std::move(on_hang_up)), reading_(reading) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
        caller_ = sv[0];
        mine_ = sv[1];
        if (pipe2(stop_, O_CLOEXEC) != 0) return;
        // A process descriptor turns readable when the process exits (it is not reaped).
        if (reading_.stop_at_exit_of > 0)
            door_exit_ = static_cast<int>(::syscall(SYS_pidfd_open, reading_.stop_at_exit_of, 0));
        thread_ = std::thread([this] { run(); });
    }
    ~StdioPump() {
        if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
        // Wakes a write to a caller who no longer reads.
        if (mine_ >= 0) ::shutdown(mine_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        for (int fd : {master_, mine_, caller_, stop_[0], stop_[1], door_exit_})
            if (fd >= 0) ::close(fd);
    }
    StdioPump(const StdioPump&) = delete;
    StdioPump& operator=(const StdioPump&) = delete;

    bool opened() const { return thread_.joinable(); }
    // The caller's end, which the caller then owns.
    int take_caller_end() {
        int fd = caller_;
        caller_ = -1;
        return fd;
    }
    // The master stays the pump's; the test may read the terminal's settings through it.
    int master() const { return master_; }

private:
    static bool write_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    void run() {
        bool caller_on = true, door_on = true;
        while (caller_on || door_on) {
            pollfd p[4] = {{stop_[0], POLLIN, 0},
                           {door_on ? master_ : -1, POLLIN, 0},
                           {caller_on ? mine_ : -1, POLLIN, 0},
                           {door_on ? door_exit_ : -1, POLLIN, 0}};
            if (poll(p, 4, -1) < 0) continue;
            if (p[0].revents) return;
            if (p[3].revents) {
                // The door has gone: whatever its terminal still holds is not read, and
                // the caller is back at the BBS (here: the caller's line closes).
                door_on = false;
                ::shutdown(mine_, SHUT_RDWR);
                caller_on = false;
                continue;
            }
            char buf[4096];
            if (p[1].revents) {
                ssize_t n = ::read(master_, buf, std::min(sizeof buf, reading_.chunk));
                if (n > 0 && reading_.pause_ms > 0) ::usleep(static_cast<useconds_t>(reading_.pause_ms) * 1000);
                if (n <= 0) {
                    // The door has gone: the caller's line drops.
                    door_on = false;
                    ::shutdown(mine_, SHUT_RDWR);
                    caller_on = false;
                } else {
                    std::string out;
                    for (ssize_t i = 0; i < n; ++i) {
                        if (buf[i] == '\n') out += '\r';
                        out += buf[i];
                    }
                    if (caller_on && !write_all(mine_, out)) caller_on = false;
                }
            }
            if (caller_on && p[2].revents) {
                ssize_t n = ::read(mine_, buf, sizeof buf);
                if (n <= 0) {
                    caller_on = false;
                    if (on_hang_up_) on_hang_up_();
                } else {
                    std::string in;
                    for (ssize_t i = 0; i < n; ++i)
                        if (buf[i] != '\x03') in += buf[i];
                    write_all(master_, in);
                }
            }
        }
    }

    int master_ = -1, caller_ = -1, mine_ = -1;
    int stop_[2] = {-1, -1};
    std::function<void()> on_hang_up_;
    Reading reading_;
    int door_exit_ = -1;
    std::thread thread_;
};

}  // namespace gw::test
