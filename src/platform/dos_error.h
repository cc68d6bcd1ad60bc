// A run-time failure of file or device work, carrying the door's error code
// (53 file not found, 62 input past end, 76 path not found, ...).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace gw {

struct DoorError : std::runtime_error {
    DoorError(int16_t error_code, const std::string& what)
        : std::runtime_error(what), code(error_code) {}
    int16_t code;
};

}  // namespace gw
