// glimmer_gallery: the sysop's tool for the gallery catalogue ANSIINFO.DAT, which the
// door only reads. Lists the screens with their state, adds and removes names, checks
// and mends screens the way the door and a caller's terminal will see them, and draws
// them as pictures and as a web site.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "gallery/commands.h"
#include "gallery/names.h"
#include "platform/dos_files.h"
#include "platform/text_lines.h"

namespace {

using namespace gw;
using namespace gw::gallery;

// Printed whole by --help. The limits and the command descriptions are plain text here, derived
// from no constant, so a change to kCommands has to be carried over by hand.
const char kUsage[] =
    "Usage: glimmer_gallery [--dir DIR] COMMAND [NAME...]\n"
    "\n"
    "Keeps the gallery catalogue ANSIINFO.DAT of ANSI Glimmerboards in the door's\n"
    "directory (DIR, default the current directory). Each name stands for the screen\n"
    "file NAME.ANS beside it.\n"
    "\n"
    "Commands:\n"
    "  list           show every catalogue slot: the file, its lines, whether the door\n"
    "                 shows it or refuses it as too long, and its SAUCE title and author\n"
    "  add NAME...    append names (DOS base names of 1 to 8 characters, no extension;\n"
    "                 a trailing .ANS is dropped); at most 100 names, no duplicates\n"
    "  remove NAME... take names out, one slot each time a name is given (of a name\n"
    "                 listed twice, the repeat first); the rest move up so the slots\n"
    "                 stay packed\n"
    "  check          report every problem (missing file, too long, bad name, gap,\n"
    "                 duplicate, more than 100 names) and warn about screens a caller's\n"
    "                 terminal spoils; exits with status 1 when there is a problem\n"
    "  fix NAME...    mend such screens: CR LF for line feeds without a CR (LF-only\n"
    "                 files draw as a staircase), no UTF-8 byte-order mark, UTF-8 text\n"
    "                 turned into CP437; the old file is kept as NAME.ANS.bak\n"
    "  preview [NAME...] --out OUTDIR\n"
    "                 draw each screen of the catalogue (or each NAME) as the door sends\n"
    "                 it to a caller's 80x25 CP437 terminal, to OUTDIR/NAME.png, and all\n"
    "                 of them as labelled thumbnails on OUTDIR/gallery.png (a screen the\n"
    "                 door refuses is framed in red); a screen that cannot be drawn is\n"
    "                 reported and skipped (exit status 1)\n"
    "  web [--config FILE] OUTDIR\n"
    "                 make the gallery's web site in OUTDIR from the same drawings:\n"
    "                 index.html with a thumbnail and the SAUCE credits of each screen,\n"
    "                 a page a screen (art, credits, its text, previous and next\n"
    "                 round the ends), the sysop's message; screens the door refuses\n"
    "                 are left out, each with check's reason. The BBS name is line 2\n"
    "                 of the door's configuration FILE (default GLIMMER.CFG). OUTDIR's\n"
    "                 site is replaced whole or, on a failure, not at all; files the\n"
    "                 tool did not make there are left alone\n"
    "\n"
    "add refuses a screen file that is missing, unreadable, longer than the door shows\n"
    "or spoilt on a caller's terminal (line ends, UTF-8), leaving the catalogue as it\n"
    "was; add --force NAME... adds it all the same. add and remove write ANSIINFO.DAT\n"
    "packed from slot 1 in the door's format (800-byte records of 8-character slots),\n"
    "through a temporary file that replaces the catalogue in one step, and never drop\n"
    "a name they were not given. Screens may have at most 19 lines.\n"
    "\n"
    "  glimmer_gallery --help | --version\n";

const char kHint[] = "Try 'glimmer_gallery --help' for more information.\n";

// Declared ahead because the two structs refer to each other: Options points to a CommandSpec,
// whose run takes an Options.
struct CommandSpec;

// What parse hands to run. In an Options that parse returns, command is never null, and it points
// into the static kCommands, so copying or moving the struct leaves it valid.
struct Options {
    std::string dir = ".";
    const CommandSpec* command = nullptr;
    // In the order given, repeats included. For web the single entry is OUTDIR, not a screen name.
    std::vector<std::string> names;
    bool force = false;
    std::optional<std::string> out;
    // Stays nullopt when --config was not given, so that cmd_web can tell this from a named file.
    std::optional<std::string> config;
};

// What each command takes besides --dir and --help, and what runs it.
enum class Names { kNone, kSome, kAtLeastOne, kOutdir };
// One row of the command table. parse enforces names, force, out and config before run is called,
// so the row's function need not check them again.
struct CommandSpec {
    std::string_view name;
    // kNone refuses any name, kSome takes any number including zero, kAtLeastOne wants one or
    // more, kOutdir exactly one.
    Names names;
    bool force;  // --force
    bool out;    // --out OUTDIR, which it needs
    // A plain function pointer: the lambdas in the table convert to it only because they capture
    // nothing, so whatever a command needs must come in through files or opt. The result becomes
    // the exit status.
    int (*run)(const DosFiles& files, const Options& opt);
    // Last and with a default, so that only the row that takes --config has to mention it.
    bool config = false;  // --config FILE
};

// The rows lean on parse's checks: *o.out is sound because out = true makes --out compulsory, and
// o.names.front() because kOutdir guarantees one name. Loosen a rule here and the matching lambda
// must change too. A new command also needs adding to kCommandList and kUsage.
constexpr CommandSpec kCommands[] = {
    {"list", Names::kNone, false, false, [](const DosFiles& f, const Options&) { return cmd_list(f); }},
    {"check", Names::kNone, false, false, [](const DosFiles& f, const Options&) { return cmd_check(f); }},
    {"add", Names::kAtLeastOne, true, false,
     [](const DosFiles& f, const Options& o) { return cmd_add(f, o.names, o.force); }},
    {"remove", Names::kAtLeastOne, false, false,
     [](const DosFiles& f, const Options& o) { return cmd_remove(f, o.names); }},
    {"fix", Names::kAtLeastOne, false, false, [](const DosFiles& f, const Options& o) { return cmd_fix(f, o.names); }},
    {"preview", Names::kSome, false, true,
     [](const DosFiles& f, const Options& o) { return cmd_preview(f, o.names, *o.out); }},
    {"web", Names::kOutdir, false, false,
     [](const DosFiles& f, const Options& o) { return cmd_web(f, o.names.front(), o.config); }, true},
};
constexpr char kCommandList[] = "list, check, add, remove, fix, preview or web";

// A usage error: the reason, the hint, status 2.
struct UsageError {
    // Without program name or line end, which main adds. Text from the command line goes through
    // printable first.
    std::string reason;
};

// The value of --NAME VALUE or --NAME=VALUE at args[i] (i moves past it); nullopt when
// args[i] is another argument. An empty or missing value is a usage error.
std::optional<std::string> option_value(const std::vector<std::string>& args, size_t& i, std::string_view name,
                                        std::string_view needs) {
    const std::string& a = args[i];
    std::string value;
    if (a == name) {
        if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs " + std::string(needs)};
        // The next argument is taken whatever it looks like: "--dir --force" names a directory
        // called "--force".
        value = args[++i];
    } else if (a.starts_with(std::string(name) + "=")) {
        // Only the first equals sign separates: "--dir=a=b" gives substr(6), "a=b".
        value = a.substr(name.size() + 1);
    } else {
        return std::nullopt;
    }
    // Catches both "--dir=" and an empty argument after --dir.
    if (value.empty()) throw UsageError{std::string(name) + " needs " + std::string(needs)};
    return value;
}

bool is_help(const std::string& a) { return a == "--help" || a == "-h"; }

// Reads the command line; nullopt when it asked for --help or --version (printed).
std::optional<Options> parse(const std::vector<std::string>& args) {
    Options opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested ahead of the other options, so help works before or after the command, unless an
        // earlier argument was already wrong or an option took it as its value.
        if (is_help(a)) {
            std::fputs(kUsage, stdout);
            return std::nullopt;
        }
        // Recognised only before the command; after it, --version is an unknown option and -V
        // counts as a name.
        if (!opt.command && (a == "--version" || a == "-V")) {
            std::printf("glimmer_gallery (%s) %s\n", std::string(kDoorName).c_str(), trim_blanks(kDoorVersion).c_str());
            return std::nullopt;
        }
        // Accepted on either side of the command; when repeated, the last one wins.
        if (auto dir = option_value(args, i, "--dir", "a directory")) {
            opt.dir = *dir;
            continue;
        }
        // The first argument that is no option is the command. Its own options must follow it,
        // since which are allowed depends on its row: "--force add X" stops at --force.
        if (!opt.command) {
            if (a.starts_with("-")) throw UsageError{"unknown option " + printable(a)};
            for (const CommandSpec& c : kCommands)
                if (c.name == a) opt.command = &c;
            if (!opt.command)
                throw UsageError{"unknown command \"" + printable(a) + "\" (" + kCommandList + ")"};
            continue;
        }
        const CommandSpec& c = *opt.command;
        const std::string cmd(c.name);
        // The prefix test lets "--configure" in too, but option_value returns nullopt for it and
        // it falls through to the unknown options below.
        if (auto config = a.starts_with("--config") ? option_value(args, i, "--config", "a file") : std::nullopt) {
            if (!c.config) throw UsageError{"--config is not an option of " + cmd};
            opt.config = *config;
        } else if (a == "--force" || a.starts_with("--out")) {
            // Checked before the value is read, so "list --out" is told that the option does not
            // belong there, not that a directory is lacking.
            const bool allowed = a == "--force" ? c.force : c.out;
            // Cuts the value off: "--out=pics" is reported as "--out". Without an equals sign find
            // returns npos and the whole argument stays.
            if (!allowed) throw UsageError{printable(a.substr(0, a.find('='))) + " is not an option of " + cmd};
            // An argument such as "--outer" passes the prefix test above, but option_value
            // declines it and it ends as an unknown option.
            if (a == "--force")
                opt.force = true;
            else if (auto out = option_value(args, i, "--out", "a directory"))
                opt.out = *out;
            else
                throw UsageError{"unknown option " + printable(a)};
        } else if (a.starts_with("--")) {
            throw UsageError{"unknown option " + printable(a)};
        } else {
            // An argument with a single dash lands here as well.
            opt.names.push_back(a);
        }
    }
    // The remaining checks wait for the end of the loop, because names and options may come in any
    // order after the command.
    if (!opt.command) throw UsageError{std::string("no command given (") + kCommandList + ")"};
    const CommandSpec& c = *opt.command;
    if (c.names == Names::kNone && !opt.names.empty())
        throw UsageError{std::string(c.name) + " takes no NAME (got " + printable(opt.names.front()) + ")"};
    if (c.names == Names::kAtLeastOne && opt.names.empty())
        throw UsageError{std::string(c.name) + " needs at least one NAME"};
    if (c.out && !opt.out) throw UsageError{std::string(c.name) + " needs --out OUTDIR"};
    // names[1] is read only when the list is neither empty nor of size one, so it exists.
    if (c.names == Names::kOutdir && opt.names.size() != 1)
        throw UsageError{std::string(c.name) + (opt.names.empty() ? " needs OUTDIR" : " takes one OUTDIR (got " +
                                                                          printable(opt.names[1]) + " too)")};
    // Done last, so mistakes in the command itself are reported first. stat follows symbolic
    // links, so a link to a directory will do.
    struct stat st {};
    if (::stat(opt.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw UsageError{"--dir " + printable(opt.dir) + ": not a directory"};
    return opt;
}

int run(const Options& opt) {
    // DosFiles gets the environment as a lookup function. An unset variable gives nullopt, while
    // one set to nothing gives an empty string.
    DosFiles files(opt.dir, [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    return opt.command->run(files, opt);
}

}  // namespace

// Exit status: 0 after help or version, 2 for a usage error, 1 for a DoorError, otherwise what the
// command returned.
int main(int argc, char** argv) {
    // Declared outside the try block because the second one still needs it.
    std::optional<Options> opt;
    try {
        opt = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "glimmer_gallery: %s\n%s", e.reason.c_str(), kHint);
        return 2;
    }
    if (!opt) return 0;
    try {
        return run(*opt);
    } catch (const DoorError& e) {
        // The error's code appears only in the message; the exit status is 1 whatever it is.
        std::fprintf(stderr, "glimmer_gallery: %s (error %d)\n", e.what(), e.code);
        return 1;
    }
}
