// The environment a run reads (GATEWICK_COM<n>, GATEWICK_CONSOLE, SHELL, ...), as a
// function so a test can hand the door its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace gw {

// The value of a variable, or nullopt when it is not set.
using EnvFn = std::function<std::optional<std::string>(const std::string&)>;

}  // namespace gw
