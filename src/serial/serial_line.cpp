#include "serial/serial_line.h"

namespace gw {

namespace {

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

}  // namespace

void SerialLine::choose_line(std::string_view spec, LineChoice how) {
    (how == LineChoice::kOverride ? override_line_ : default_line_) = trim(spec);
}

std::string SerialLine::line_for(int16_t port, const EnvFn& env) const {
    if (port <= 0) return {};
    if (!override_line_.empty()) return override_line_;
    if (env) {
        if (std::string set = trim(env("GATEWICK_COM" + std::to_string(port)).value_or(""));
            !set.empty())
            return set;
    }
    return default_line_.empty() ? std::string("stdio") : default_line_;
}

}  // namespace gw
