// The sysop's view and keyboard on a host terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/host_view.h"
#include "platform/screen.h"
#include "platform/terminal_lock.h"

namespace gw {

struct HostConsole {
    std::unique_ptr<TerminalLock> lock{};  // held as long as the view
    std::unique_ptr<HostView> view{};      // null when headless
    std::unique_ptr<Keyboard> keyboard{};  // null when there is no local keyboard
    std::string taken_elsewhere{};         // the terminal another door's view holds
    // Why the choice gives no view although it names one: the terminal cannot be opened
    // or is none ("No such file or directory", "it is not a terminal"); empty otherwise.
    std::string unusable{};
    // The terminal, and why its lock cannot be taken: without it a view could be the
    // second on that terminal, so there is none.
    std::string unlockable{}, lock_failure{};
};

// choice: "none" (headless), "tty" (the controlling terminal), "stdio" (the terminal on
// standard input/output) or the path of a terminal device. A choice that cannot be
// opened, whose terminal another door's view holds, or whose terminal cannot be locked
// gives a headless console, saying why.
HostConsole open_host_console(std::string_view choice, PcScreen& screen);

}  // namespace gw
