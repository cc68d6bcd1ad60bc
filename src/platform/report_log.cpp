#include "platform/report_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/escaped_text.h"
#include "platform/unique_fd.h"

namespace gw {

namespace {

// Nodes that share the log take turns; one that holds the lock longer than this (a
// stuck network file system) is not waited for.
constexpr auto kLockWait = std::chrono::seconds(1);
constexpr auto kLockRetry = std::chrono::milliseconds(5);

// The file's write lock, waited for a moment; false when it is not had (the line is
// appended all the same, in one write).
bool lock_for_writing(int fd) {
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &whole) == 0) return true;
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
            std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(kLockRetry);
    }
}

std::string reason(int err) { return std::strerror(err); }

}  // namespace

std::string log_record(const DateTime& when, int node, std::string_view line) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    std::string record = stamp;
    if (node > 0) record += "node " + std::to_string(node) + " ";
    record += escaped_text(line);
    record += '\n';
    return record;
}

std::string append_whole_line(const std::string& path, std::string record) {
    // Opened each time, so a file moved away by log rotation is recreated. Read too, for
    // the last byte; a file the door may only write is appended to all the same.
    constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    UniqueFd fd(::open(path.c_str(), O_RDWR | kFlags, 0644));
    const bool readable = static_cast<bool>(fd);
    if (!fd && errno == EACCES) fd.reset(::open(path.c_str(), O_WRONLY | kFlags, 0644));
    if (!fd) return reason(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return reason(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or a pipe the sysop named: one write, nothing to take back.
        const ssize_t n = ::write(fd.get(), record.data(), record.size());
        if (n == static_cast<ssize_t>(record.size())) return {};
        return n < 0 ? reason(errno) : reason(EAGAIN);
    }
    lock_for_writing(fd.get());
    if (::fstat(fd.get(), &st) != 0) return reason(errno);
    char last = '\n';
    if (readable && st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
        record.insert(0, 1, '\n');
    // Where the file system can reserve the space, a line that does not fit is never
    // begun; elsewhere what a full disk cut off is taken back below.
    if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(record.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT))
        return reason(errno);
    ssize_t written = ::write(fd.get(), record.data(), record.size());
    if (written < 0) return reason(errno);
    if (written < static_cast<ssize_t>(record.size())) {
        // Cut short: the rest is tried once, to learn the system's reason.
        const ssize_t more = ::write(fd.get(), record.data() + written, record.size() - static_cast<size_t>(written));
        const int err = more < 0 ? errno : ENOSPC;
        if (more > 0) written += more;
        if (written == static_cast<ssize_t>(record.size())) return {};
        // Taken back unless another writer (one that takes no lock) appended meanwhile.
        const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
        if (end >= written && ::fstat(fd.get(), &st) == 0 && st.st_size == end)
            (void)!::ftruncate(fd.get(), end - written);
        return reason(err);
    }
    // A network file system may report a failed write only when the file is closed.
    if (fd.close() != 0) return reason(errno);
    return {};
}

ReportLog::ReportLog(std::string ident, bool use_syslog, std::string file)
    : ident_(std::move(ident)), use_syslog_(use_syslog), file_(std::move(file)) {
    // openlog keeps the pointer: ident_ lives as long as the log.
    if (use_syslog_) openlog(ident_.c_str(), LOG_PID, LOG_USER);
}

ReportLog::~ReportLog() {
    if (use_syslog_) closelog();
}

void ReportLog::to_system_log(int node, std::string_view line, Severity severity) const {
    if (!use_syslog_) return;
    // The tag is the command already; the message is the line after it.
    std::string message = escaped_text(line);
    const std::string prefix = ident_ + ": ";
    if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
    if (node > 0) message = "node " + std::to_string(node) + ": " + message;
    syslog(severity == Severity::kError ? LOG_ERR : LOG_NOTICE, "%s", message.c_str());
}

std::string ReportLog::write(const DateTime& when, int node, std::string_view line, Severity severity) const {
    to_system_log(node, line, severity);
    if (file_.empty()) return {};
    const std::string why = append_whole_line(file_, log_record(when, node, line));
    if (why.empty() || file_failure_said_) return {};
    file_failure_said_ = true;
    const std::string note = escaped_text(ident_ + ": cannot write the log file " + file_ + ": " + why);
    to_system_log(node, note, Severity::kError);
    return note;
}

}  // namespace gw
