#include "platform/host_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host_keyboard.h"
#include "platform/host_terminal.h"

namespace gw {

namespace {

// The view and the keyboard of one terminal; each owns its own descriptor. A terminal
// another door's view holds, or one whose lock cannot be taken, is left alone, keys and
// all.
HostConsole console_on(int in_fd, int out_fd, bool owns, PcScreen& screen) {
    HostConsole c;
    auto lock = std::make_unique<TerminalLock>(out_fd);
    if (lock->taken_elsewhere() || !lock->failure().empty()) {
        if (owns) ::close(in_fd);
        if (lock->taken_elsewhere()) {
            c.taken_elsewhere = lock->device();
        } else {
            c.unlockable = lock->device();
            c.lock_failure = lock->failure();
        }
        return c;
    }
    const int kb_fd = owns ? ::fcntl(in_fd, F_DUPFD_CLOEXEC, 3) : in_fd;
    if (kb_fd < 0) {
        if (owns) ::close(in_fd);
        c.unusable = std::strerror(errno);
        return c;
    }
    c.lock = std::move(lock);
    c.view = std::make_unique<HostTerminal>(screen, out_fd, owns);
    c.keyboard = std::make_unique<HostKeyboard>(kb_fd, owns);
    return c;
}

HostConsole unusable(std::string why) {
    HostConsole c;
    c.unusable = std::move(why);
    return c;
}

}  // namespace

HostConsole open_host_console(std::string_view choice, PcScreen& screen) {
    if (choice == "none" || choice.empty()) return {};
    if (choice == "stdio") {
        if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
            return unusable("standard input/output is not a terminal");
        return console_on(STDIN_FILENO, STDOUT_FILENO, false, screen);
    }
    const bool controlling = choice == "tty";
    const std::string path = controlling ? "/dev/tty" : std::string(choice);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // /dev/tty opens for every process that has a controlling terminal.
        return unusable(controlling && errno == ENXIO ? "the door has no controlling terminal"
                                                      : std::strerror(errno));
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return unusable("it is not a terminal");
    }
    return console_on(fd, fd, true, screen);
}

}  // namespace gw
