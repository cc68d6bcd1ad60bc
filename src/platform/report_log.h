// Where every plain report line of a run also goes, whatever the BBS does with standard
// error: the system log (journalctl -t <command>), where the machine runs one, and the
// sysop's log file (GATEWK.LOG in the door directory unless another is named), appended
// one whole line at a time with date, time and the node where it is known. Neither is
// ever a reason for the run to fail: a log file that cannot be written is said once.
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

    // line: the whole plain line ("glimmerboards: cannot ..."); node 0 when not known yet
    // (the file's line then has no node). Control characters are escaped first. Returns,
    // the first time the file cannot be written, the plain line that says so (it has gone
    // to the system log already), for the caller to show where the line itself goes; else
    // empty.
    std::string write(const DateTime& when, int node, std::string_view line,
                      Severity severity = Severity::kError) const;

    const std::string& file() const { return file_; }

private:
    void to_system_log(int node, std::string_view line, Severity severity) const;

    std::string ident_;
    bool use_syslog_;
    std::string file_;
    mutable bool file_failure_said_ = false;
};

// The record one report takes in the log file, with its line end: "YYYY-MM-DD HH:MM:SS",
// "node N" when the node is known, the line.
std::string log_record(const DateTime& when, int node, std::string_view line);

// Appends record to the file at path as one whole line: under the file's write lock, a
// last line left without its end (a writer killed, a disk that filled) is ended first,
// the space is reserved before the one write, and a write cut short is taken back, so the
// file only ever gains whole lines. Returns why it could not (the system's words), or
// empty.
std::string append_whole_line(const std::string& path, std::string record);

}  // namespace gw
