#include "platform/stderr_line.h"

#include <sys/stat.h>

#include <string>

namespace gw {

namespace {

bool same_file(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool stderr_is_line(std::string_view spec) {
    if (spec == "stdio") return same_file(2, 0) || same_file(2, 1);
    if (spec.substr(0, 3) == "fd:") {
        const std::string_view digits = spec.substr(3);
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        return same_file(2, std::stoi(std::string(digits)));
    }
    return false;
}

}  // namespace gw
