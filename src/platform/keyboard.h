// The local (sysop's) keyboard. A key is one character, or two for an extended PC
// key: NUL followed by the scan code (up arrow "\0\x48", F3 "\0\x3D", ALT-X "\0\x2D").
#pragma once

#include <cstdint>
#include <string>

namespace gw {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual bool key_waiting() = 0;
    // The next key, or "" when none waits. Never blocks.
    virtual std::string read_key() = 0;
    // Descriptor that becomes readable when a key may be waiting, or -1.
    virtual int poll_fd() const { return -1; }
    // The terminal device (st_rdev) the keys come from, or 0.
    virtual uint64_t terminal_device() const { return 0; }
};

}  // namespace gw
