/*
 * Settles which line a port opens: choose_line stores the trimmed override or default, named_line
 * ranks them around the environment, and line_for adds the stdio fallback.
 */
#include "serial/serial_line.h"

#include "platform/text_lines.h"

namespace gw {

void SerialLine::choose_line(std::string_view spec, LineChoice how) {
    (how == LineChoice::kOverride ? override_line_ : default_line_) =
        std::string(trimmed(spec, kWhiteSpace));
}

std::string SerialLine::named_line(int16_t port, const EnvFn& env) const {
    if (!override_line_.empty()) return override_line_;
    if (env) {
        // An unset variable and one of only white space both count as naming nothing, so the
        // default applies.
        const std::string named = env("GATEWICK_COM" + std::to_string(port)).value_or("");
        if (const std::string_view set = trimmed(named, kWhiteSpace); !set.empty())
            return std::string(set);
    }
    return default_line_;
}

std::string SerialLine::line_for(int16_t port, const EnvFn& env) const {
    if (port <= 0) return {};
    std::string line = named_line(port, env);
    return line.empty() ? std::string("stdio") : line;
}

}  // namespace gw
