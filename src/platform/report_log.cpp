#include "platform/report_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>

namespace gw {

ReportLog::ReportLog(std::string ident, bool use_syslog, std::string file)
    : ident_(std::move(ident)), use_syslog_(use_syslog), file_(std::move(file)) {
    // openlog keeps the pointer: ident_ lives as long as the log.
    if (use_syslog_) openlog(ident_.c_str(), LOG_PID, LOG_USER);
}

ReportLog::~ReportLog() {
    if (use_syslog_) closelog();
}

void ReportLog::write(const DateTime& when, int node, std::string_view line, Severity severity) const {
    const std::string node_text = node > 0 ? "node " + std::to_string(node) : std::string();
    if (use_syslog_) {
        // The tag is the command already; the message is the line after it.
        std::string_view message = line;
        const std::string prefix = ident_ + ": ";
        if (message.substr(0, prefix.size()) == prefix) message.remove_prefix(prefix.size());
        const std::string text = node_text.empty() ? std::string(message) : node_text + ": " + std::string(message);
        syslog(severity == Severity::kError ? LOG_ERR : LOG_NOTICE, "%s", text.c_str());
    }
    if (file_.empty()) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    std::string record = stamp;
    if (!node_text.empty()) record += node_text + " ";
    record += line;
    record += '\n';
    // One write of a whole line with O_APPEND: nodes sharing the file never cut into each
    // other's lines. Opened each time, so a file moved away by log rotation is recreated.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return;
    const ssize_t n = ::write(fd, record.data(), record.size());
    (void)n;
    ::close(fd);
}

}  // namespace gw
