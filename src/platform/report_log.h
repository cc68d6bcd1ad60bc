// Where every plain report line of a run also goes, whatever the BBS does with standard
// error: the system log (journalctl -t <command>) and, when one is named, a log file of
// the sysop's (appended, one line with date, time and node). Neither is ever a reason
// for the run to fail: a log that cannot be written is left out.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace gw {

class ReportLog {
public:
    enum class Severity { kError, kNotice };

    // ident: the door's command (the system log's tag). file: the log file's path, or
    // empty for none. use_syslog false leaves the system log out (tests).
    ReportLog(std::string ident, bool use_syslog, std::string file);
    ~ReportLog();
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;

    // line: the whole plain line ("glimmerboards: cannot ..."); node 0 when not known yet.
    void write(const DateTime& when, int node, std::string_view line,
               Severity severity = Severity::kError) const;

    const std::string& file() const { return file_; }

private:
    std::string ident_;
    bool use_syslog_;
    std::string file_;
};

}  // namespace gw
