// Which terminal a descriptor is on, so two descriptors can be told to be the same one.
#pragma once

#include <cstdint>

namespace gw {

// The device number of the terminal fd refers to, or 0 when it is no terminal. A
// descriptor opened through /dev/tty gives the controlling terminal's own device.
uint64_t terminal_device_of(int fd);

// Unix 98 pseudo-terminal slaves (/dev/pts/N): majors 136 to 143.
bool is_pty_slave(uint64_t device);

// The device number of this process's controlling terminal, or 0.
uint64_t controlling_terminal_device();

}  // namespace gw
