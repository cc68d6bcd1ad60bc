// The DOS ANSI console driver: interprets the "CONS:" byte stream onto the PC screen.
// Keeps its parse state across writes, so a sequence split over two writes works.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace gw {

class AnsiConsole {
public:
    explicit AnsiConsole(PcScreen& screen) : screen_(screen) {}
    void write(std::string_view bytes);
    // The driver's own current attribute (set by SGR).
    uint8_t attribute() const { return attr_; }
    void set_attribute(uint8_t a) { attr_ = a; }

private:
    PcScreen& screen_;
    uint8_t attr_ = 0x07;
    std::string pending_;  // an escape sequence not yet complete
    int saved_row_ = 1, saved_col_ = 1;
};

}  // namespace gw
