// The PC a door runs on, as its small services see it: clock, text screen and console,
// the serial line, the local keyboard, the sysop's view, and the two ways of waiting.
#pragma once

#include <cstdint>

#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/host_view.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "serial/serial_line.h"

namespace gw {

// The door's ways of waiting, none of them spinning. While either waits, output
// gathered for the caller keeps going out as the line takes it.
class InputWaiter {
public:
    virtual ~InputWaiter() = default;
    // Until the line or the keyboard may have input (or the line hangs up), at most
    // max_ms, and never past the next whole second of the clock.
    virtual void wait_for_input(int64_t max_ms) = 0;
    void wait_for_input() { wait_for_input(kToNextSecond); }
    // Until the local keyboard may have a key (or the line hangs up), at most max_ms, and
    // never past the next whole second; what the caller sends waits in the line.
    virtual void wait_for_keys(int64_t max_ms) = 0;
    // At most ms, ended early only by the line hanging up or a signal; returns then so
    // the caller can look.
    virtual void pause(int64_t ms) = 0;

    static constexpr int64_t kToNextSecond = 1000;
};

struct Pc {
    Clock& clock;
    PcScreen& screen;
    AnsiConsole& console;
    SerialLine& line;
    InputWaiter& waiter;
    Keyboard* keyboard = nullptr;  // null: no local keyboard
    HostView* view = nullptr;      // null: headless
    int dos_major = 7;
    int dos_minor = 10;

    void refresh_view() const {
        if (view) view->refresh();
    }
    // Before the door waits: what was gathered for the caller goes out, then the local
    // screen catches up with it, and the sysop's view shows the same moment.
    void present() const {
        line.flush_output();
        screen.settle();
        refresh_view();
    }
};

}  // namespace gw
