// The door's command line, read once when the run starts.
#include "platform/command_line.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/text_lines.h"

namespace gw {

namespace {

// The options after the configuration path; each takes a value.
constexpr struct {
    // Must be lower case here, because take_option lowers what was typed before comparing.
    const char* name;  // as written in messages; given in any letter case
    std::string CommandLine::* field;
} kOptions[] = {
    {"--dropfile", &CommandLine::dropfile},
    {"--line", &CommandLine::line},
    {"--charset", &CommandLine::charset},
    {"--log", &CommandLine::log},
};
// Lower case for the same reason: charset_setting compares its lowered input with these.
constexpr const char* kCharsets[] = {"auto", "cp437", "utf-8"};

std::string trim_space(std::string_view s) { return std::string(trimmed(s, kWhiteSpace)); }

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Takes the option at args[i] and its value (moving i past a separate value). Only the
// first fault is kept.
void take_option(const std::vector<std::string>& args, size_t& i, CommandLine& cl) {
    const std::string& arg = args[i];
    const size_t eq = arg.find('=');
    // Without "=" eq is npos and substr takes the whole argument; "--Line=fd:5" gives "--line".
    const std::string name = lower_ascii(arg.substr(0, eq));
    auto refuse = [&](const std::string& why) {
        if (cl.error.empty()) cl.error = why;
    };
    const auto* option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                      [&](const auto& o) { return name == o.name; });
    if (option == std::end(kOptions)) return refuse("unknown option " + arg.substr(0, eq));
    std::string value;
    // A next argument that begins with "--" is not taken as the value: "--line --log x" refuses
    // --line and leaves i in place, so the caller's loop still reads --log. After "=" the value
    // may begin with anything.
    if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
    } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        value = args[++i];
    }
    value = trim_space(value);
    if (value.empty()) return refuse(name + " needs a value");
    // The charset is stored in its listed spelling, "UTF-8" as "utf-8"; the other options keep
    // their value as typed, apart from white space at the ends.
    if (option->field == &CommandLine::charset) {
        const std::string set = charset_setting(value);
        if (set.empty()) return refuse(charset_refusal(name, value));
        value = set;
    }
    // An option given twice keeps its last usable value.
    cl.*(option->field) = value;
}

}  // namespace

int16_t val16(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v never exceeds 327679 and cannot overflow, however many
        // digits follow.
        if (v > 32767) return 0;
    }
    return static_cast<int16_t>(negative ? -v : v);
}

// Help, version and an option in first place are settled before anything else and return at once.
// After that one pass runs over the arguments; a faulty option only fills cl.error and the pass
// goes on, so a caller must look at error before using the other fields.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    if (args.empty()) return cl;
    const bool help = args[0] == "--help" || args[0] == "-h";
    const bool version = args[0] == "--version" || args[0] == "-V";
    if (help || version) {
        if (args.size() == 1) {
            cl.help = help;
            cl.version = version;
        } else {
            cl.error = args[0] + " takes nothing after it, not \"" + args[1] + "\"";
        }
        return cl;
    }
    // An option in front would be taken as the configuration's name.
    if (args[0].rfind("--", 0) == 0) {
        cl.error = "the configuration file comes first, before the options (" + args[0] + ")";
        return cl;
    }
    cl.config_path = args[0];
    // LOCAL in first place sets the switch and also remains as config_path.
    if (upper_ascii(trim_blanks(args[0])) == "LOCAL") cl.local = true;

    int first_slash = -1, first_star = -1;
    for (size_t i = 1; i < args.size(); ++i) {
        // An option's value is no switch: --dropfile /bbs/local/door.sys is not LOCAL.
        if (args[i].rfind("--", 0) == 0) {
            take_option(args, i, cl);
            continue;
        }
        const std::string u = upper_ascii(trim_blanks(args[i]));
        if (u == "LOCAL") cl.local = true;
        if (u == "%IRQ%") cl.irq_from_env = true;
        if (u == "/FD") cl.fossil = true;
        // The length test means a bare "/" or "*" is no marker, and leaves all_digits at least one
        // character to look at.
        const bool marker = u.size() >= 2 && (u[0] == '/' || u[0] == '*') &&
                            (u == "/FD" || all_digits(std::string_view(u).substr(1)));
        if (!marker) continue;
        if (u[0] == '/' && first_slash < 0) first_slash = static_cast<int>(i);
        if (u[0] == '*' && first_star < 0) first_star = static_cast<int>(i);
    }
    // A slash marker wins over a star wherever it stands: "*3 /5" gives 5. Among markers of the
    // same kind the first one counts.
    const int marker = first_slash >= 0 ? first_slash : first_star;
    if (marker >= 0) {
        cl.irq_marker = true;
        // The number in the two characters after the marker ("/FD" gives 0).
        const std::string u = upper_ascii(trim_blanks(args[static_cast<size_t>(marker)]));
        // Longer numbers are cut, not refused: "/12" gives 12 and "/123" gives 12 as well.
        cl.irq = val16(std::string_view(u).substr(1, 2));
    }
    return cl;
}

std::string charset_setting(std::string_view value) {
    const std::string set = lower_ascii(trim_space(value));
    return std::find(std::begin(kCharsets), std::end(kCharsets), set) == std::end(kCharsets)
               ? std::string()
               : set;
}

std::string charset_refusal(std::string_view where, std::string_view value) {
    return std::string(where) + " takes auto, cp437 or utf-8, not \"" + std::string(value) + "\"";
}

std::string log_file_named(const CommandLine& cl, const EnvFn& env) {
    std::string named = cl.log;
    if (named.empty()) {
        // Without an env function the variable counts as not set; a value of nothing but white
        // space ends up the same way, at the default name.
        const std::optional<std::string> value = env ? env("GATEWICK_LOG") : std::nullopt;
        named = value ? trim_space(*value) : std::string();
    }
    if (named.empty()) return std::string(kDefaultLogFile);
    // Lowered only for the comparison; the name itself is returned in the case it was given, since
    // Linux file names are case-sensitive.
    return lower_ascii(named) == "none" ? std::string() : named;
}

}  // namespace gw
