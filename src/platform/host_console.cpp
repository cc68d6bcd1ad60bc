/*
 * Resolves the choice to descriptors that must be terminals, then takes the terminal's lock before
 * a view or keyboard is built on them; every failure returns a console with both null.
 */
#include "platform/host_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/host_keyboard.h"
#include "platform/host_terminal.h"

namespace gw {

namespace {

// The view and the keyboard of one terminal; each owns its own descriptor. A terminal
// another door's view holds is left alone, keys and all.
HostConsole console_on(int in_fd, int out_fd, bool owns, PcScreen& screen) {
    HostConsole c;
    auto lock = std::make_unique<TerminalLock>(out_fd);
    if (lock->taken_elsewhere()) {
        if (owns) ::close(in_fd);
        c.taken_elsewhere = lock->device();
        return c;
    }
    // An opened terminal arrives as one descriptor for both directions, so the keyboard, which
    // closes its own, gets a duplicate; the minimum of 3 keeps that off standard input, output and
    // error. Borrowed stdio descriptors are used as they are.
    const int kb_fd = owns ? ::fcntl(in_fd, F_DUPFD_CLOEXEC, 3) : in_fd;
    if (kb_fd < 0) {
        if (owns) ::close(in_fd);
        return c;
    }
    c.lock = std::move(lock);
    c.view = std::make_unique<HostTerminal>(screen, out_fd, owns);
    c.keyboard = std::make_unique<HostKeyboard>(kb_fd, owns);
    return c;
}

}  // namespace

HostConsole open_host_console(std::string_view choice, PcScreen& screen) {
    if (choice == "none" || choice.empty()) return {};
    if (choice == "stdio") {
        if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return {};
        return console_on(STDIN_FILENO, STDOUT_FILENO, false, screen);
    }
    const std::string path = choice == "tty" ? "/dev/tty" : std::string(choice);
    // O_NOCTTY keeps a session leader without a controlling terminal from acquiring this one by
    // opening it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    if (!::isatty(fd)) {
        ::close(fd);
        return {};
    }
    return console_on(fd, fd, true, screen);
}

}  // namespace gw
