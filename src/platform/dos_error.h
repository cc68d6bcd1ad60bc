// A run-time failure of file or device work, carrying the door's error code
// (53 file not found, 62 input past end, 76 path not found, ...).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace gw {

struct DoorError : std::runtime_error {
    // path: the host path concerned (may be empty); reason: the system's words for the
    // failure (strerror), for the sysop's plain report.
    DoorError(int16_t error_code, const std::string& what, std::string host_path = {},
              std::string why = {})
        : std::runtime_error(what), code(error_code), path(std::move(host_path)),
          reason(std::move(why)) {}
    int16_t code;
    std::string path;
    std::string reason;
};

}  // namespace gw
