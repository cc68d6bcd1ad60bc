// The sysop's log file and the escaping of text from outside: the line's form, whole
// lines from many writers, a cut last line ended, a log that cannot be written said once,
// which file is the log.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/command_line.h"
#include "platform/escaped_text.h"
#include "platform/report_log.h"

namespace gw {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with its contents when the object goes out of scope.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X's, so the template needs a modifiable
        // string of its own.
        std::string p = (fs::temp_directory_path() / "gw-log-XXXXXX").string();
        if (::mkdtemp(p.data())) path = p;
    }
    ~TempDir() {
        // With an error code, remove_all reports a failed removal there instead of throwing a
        // filesystem error out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller goes on. Earlier contents are replaced.
void spit(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

struct EscapeCase {
    std::string text;
    std::string controls;   // Escaped::kControls
    std::string printable;  // Escaped::kPrintableAscii
};

TEST(EscapedText, EveryByteThatCouldActIsShownAsHex) {
    // Some literals are split because \x takes every hex digit that follows: "\x07del" would
    // swallow the d and e. The text with a NUL gives its length, 7, or it would end at "nul".
    const EscapeCase cases[] = {
        {"/srv/bbs/door.sys", "/srv/bbs/door.sys", "/srv/bbs/door.sys"},
        {"a\x1b[2Jb", "a\\x1B[2Jb", "a\\x1B[2Jb"},
        {"line\nforged", "line\\x0Aforged", "line\\x0Aforged"},
        {std::string("nul\0cr\r", 7), "nul\\x00cr\\x0D", "nul\\x00cr\\x0D"},
        {"bel\x07" "del\x7f", "bel\\x07del\\x7F", "bel\\x07del\\x7F"},
        // A UTF-8 letter stays in a path; text in code page 437 shows its bytes.
        {"T\xc3\xbcren", "T\xc3\xbcren", "T\\xC3\\xBCren"},
        // C1 controls, as UTF-8 and as the 8-bit CSI a terminal may act on.
        {"c1\xc2\x9b" "2J", "c1\\xC2\\x9B2J", "c1\\xC2\\x9B2J"},
        {"csi\x9b" "2J", "csi\\x9B2J", "csi\\x9B2J"},
        // Broken, overlong and surrogate sequences.
        {"cut\xe2\x82", "cut\\xE2\\x82", "cut\\xE2\\x82"},
        {"over\xc0\xaf", "over\\xC0\\xAF", "over\\xC0\\xAF"},
        {"sur\xed\xa0\x80", "sur\\xED\\xA0\\x80", "sur\\xED\\xA0\\x80"},
        // Quotes and backslashes matter only where the text is quoted.
        {"say \"hi\" C:\\BBS", "say \"hi\" C:\\BBS", "say \\x22hi\\x22 C:\\x5CBBS"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.controls);
        EXPECT_EQ(escaped_text(c.text), c.controls);
        // This form also turns a backslash into \x5C, so the check below for escaping twice covers
        // the default form only.
        EXPECT_EQ(escaped_text(c.text, Escaped::kPrintableAscii), c.printable);
        // Escaped text is left as it is: a line escaped twice reads the same.
        EXPECT_EQ(escaped_text(c.controls), c.controls);
    }
}

TEST(LogRecord, DateTimeNodeWhereKnownAndTheLine) {
    const DateTime when{.year = 2026, .month = 12, .day = 25, .hour = 10, .minute = 3, .second = 7};
    // Node 0 leaves out the node part. A newline inside the text becomes \x0A, so one record stays
    // one line.
    const struct {
        int node;
        std::string line, record;
    } cases[] = {
        {1, "door: cannot start", "2026-12-25 10:03:07 node 1 door: cannot start\n"},
        {0, "door: cannot start", "2026-12-25 10:03:07 door: cannot start\n"},
        {12, "door: a\nb", "2026-12-25 10:03:07 node 12 door: a\\x0Ab\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(log_record(when, c.node, c.line), c.record);
}

TEST(AppendWholeLine, EndsACutLastLineFirst) {
    TempDir dir;
    const fs::path log = dir.path / "GATEWK.LOG";
    const struct {
        std::string before, after;
    } cases[] = {
        {"", "new\n"},
        {"old\n", "old\nnew\n"},
        {"old line cut sh", "old line cut sh\nnew\n"},
    };
    for (const auto& c : cases) {
        // An empty "before" stands for no file at all: the append has to create it. Removing a
        // file that is not there is no error, which the first case relies on.
        if (c.before.empty()) {
            fs::remove(log);
        } else {
            spit(log, c.before);
        }
        EXPECT_EQ(append_whole_line(log.string(), "new\n"), "");
        EXPECT_EQ(slurp(log), c.after);
    }
}

TEST(AppendWholeLine, SaysWhyItCannot) {
    TempDir dir;
    // The result is the system's error text, or empty on success. A missing parent directory is
    // not created.
    EXPECT_EQ(append_whole_line((dir.path / "missing" / "x.log").string(), "new\n"), "No such file or directory");
    EXPECT_EQ(append_whole_line(dir.path.string(), "new\n"), "Is a directory");
    EXPECT_EQ(append_whole_line("/dev/null", "new\n"), "");  // a device the sysop named
}

// Nodes writing into one log at once: every line whole, none lost.
TEST(AppendWholeLine, ManyWritersAtOnceLeaveWholeLines) {
    TempDir dir;
    const std::string log = (dir.path / "GATEWK.LOG").string();
    // The check below reads the writer's number from a single character, so there can be at most
    // ten writers.
    constexpr int kWriters = 8, kLines = 100;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each writer fills its lines with its own letter, so a piece of another writer's line
            // shows up in the comparison.
            const std::string record = "writer " + std::to_string(w) + " " + std::string(200, 'a' + w) + "\n";
            // The child leaves through _exit, which skips destructors: returning from here would
            // remove the directory the other writers still use.
            for (int i = 0; i < kLines; ++i)
                if (!append_whole_line(log, record).empty()) ::_exit(1);
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    // All writers must have ended before the log is read, or the counts could come up short.
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(slurp(log));
    std::map<int, int> per_writer;
    for (std::string line; std::getline(lines, line);) {
        // "writer " is seven characters, so the digit is at index 7. A shorter line gives -1,
        // which matches no line written here.
        const int w = line.size() > 7 ? line[7] - '0' : -1;
        ASSERT_EQ(line, "writer " + std::to_string(w) + " " + std::string(200, 'a' + w));
        ++per_writer[w];
    }
    ASSERT_EQ(per_writer.size(), static_cast<size_t>(kWriters));
    for (const auto& [w, n] : per_writer) EXPECT_EQ(n, kLines) << "writer " << w;
}

TEST(ReportLog, AFileThatCannotBeWrittenIsSaidOnce) {
    TempDir dir;
    const std::string log = (dir.path / "missing" / "x.log").string();
    const ReportLog report("door", false, log);
    const DateTime when{.year = 2026, .month = 12, .day = 25};
    EXPECT_EQ(report.write(when, 1, "door: first"), "door: cannot write the log file " + log + ": No such file or directory");
    EXPECT_EQ(report.write(when, 1, "door: second"), "");
    // With the directory in place the same object writes again, so a failure does not switch it
    // off. The first two records are not kept for later: the file holds just the third.
    fs::create_directories(dir.path / "missing");
    EXPECT_EQ(report.write(when, 0, "door: third"), "");
    EXPECT_EQ(slurp(log), "2026-12-25 00:00:00 door: third\n");
}

TEST(LogFileNamed, TheDoorDirectorysUnlessAnotherOrNoneIsNamed) {
    const struct {
        std::vector<std::string> args;
        // nullopt is a variable that is not set; an empty one gives the same default name.
        std::optional<std::string> variable;  // GATEWICK_LOG
        std::string file;
    } cases[] = {
        {{"GW.CFG"}, std::nullopt, "GATEWK.LOG"},
        {{"GW.CFG"}, "", "GATEWK.LOG"},
        {{"GW.CFG"}, " /var/log/door.log ", "/var/log/door.log"},
        {{"GW.CFG"}, "none", ""},
        {{"GW.CFG"}, "None", ""},
        {{"GW.CFG", "--log", "node.log"}, "/var/log/door.log", "node.log"},
        {{"GW.CFG", "--log=NONE"}, "/var/log/door.log", ""},
        {{"GW.CFG", "--log", "/var/log/door.log"}, "none", "/var/log/door.log"},
    };
    // The option wins over the variable, and the variable over the default. "none" in either,
    // whatever its case, gives an empty name, while "--log" with a path still gives a log when the
    // variable says "none".
    for (const auto& c : cases) {
        const EnvFn env = [&](const std::string& name) {
            return name == "GATEWICK_LOG" ? c.variable : std::nullopt;
        };
        EXPECT_EQ(log_file_named(parse_command_line(c.args), env), c.file) << c.args.back();
    }
}

}  // namespace
}  // namespace gw
