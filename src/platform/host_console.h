// The sysop's view and keyboard on a host terminal.
#pragma once

#include <memory>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/host_view.h"
#include "platform/screen.h"

namespace gw {

struct HostConsole {
    std::unique_ptr<HostView> view;       // null when headless
    std::unique_ptr<Keyboard> keyboard;   // null when there is no local keyboard
};

// choice: "none" (headless), "tty" (the controlling terminal), "stdio" (the terminal on
// standard input/output) or the path of a terminal device. A choice that cannot be
// opened gives a headless console.
HostConsole open_host_console(std::string_view choice, PcScreen& screen);

}  // namespace gw
