// Waiting on the real machine: poll() on the line, the local keyboard and, while output
// is gathered, the line's and the sysop's terminal's room to write; never past the next
// whole second of the clock, without spinning.
#pragma once

#include "platform/clock.h"
#include "platform/host_view.h"
#include "platform/keyboard.h"
#include "serial/serial_line.h"
#include "system/pc.h"

namespace gw {

class PollWaiter final : public InputWaiter {
public:
    PollWaiter(Clock& clock, SerialLine& line, Keyboard* keyboard, HostView* view = nullptr)
        : clock_(clock), line_(line), keyboard_(keyboard), view_(view) {}
    // Returns when the line or the keyboard is readable (or hung up), or at the next
    // whole second, or after max_ms. With a manual clock it only looks, and moves the
    // clock on when nothing is there.
    using InputWaiter::wait_for_input;
    void wait_for_input(int64_t max_ms) override;
    void wait_for_keys(int64_t max_ms) override;
    void pause(int64_t ms) override;

private:
    // One poll of at most ms; line_input and keys add the line's input and the keyboard.
    void wait(int64_t ms, bool line_input, bool keys);

    Clock& clock_;
    SerialLine& line_;
    Keyboard* keyboard_;
    HostView* view_;
};

}  // namespace gw
