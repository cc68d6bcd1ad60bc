// Waiting for input on the real machine: poll() on the line and the local keyboard,
// never past the next whole second of the clock, without spinning.
#pragma once

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "serial/serial_line.h"

namespace gw {

class PollWaiter final : public InputWaiter {
public:
    PollWaiter(Clock& clock, SerialLine& line, Keyboard* keyboard)
        : clock_(clock), line_(line), keyboard_(keyboard) {}
    // Returns when the line or the keyboard is readable (or hung up), or at the next
    // whole second. With a manual clock it only looks, and moves the clock on to the
    // next second when nothing is there.
    void wait_for_input() override;

private:
    Clock& clock_;
    SerialLine& line_;
    Keyboard* keyboard_;
};

}  // namespace gw
