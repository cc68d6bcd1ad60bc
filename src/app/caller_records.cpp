// PLAYERS.DAT: one 43-byte record per caller (name 30, last read 3, date 10).
//
// Several nodes may run the door on the same file, so every access holds a POSIX
// record lock on the whole file (shared while looking up, exclusive while saving), and
// a caller who had no record is looked up again under the exclusive lock: another node
// may have added the record, or appended other callers' records, since start-up.
//
// A lock another process holds is waited for in short sleeps, watching the caller's
// line, so a stuck node never holds this one past a hang-up; after 30 seconds the run
// ends in the report. Record numbers are 32-bit: the file's format has no limit of its
// own, so callers past record 32,767 are found and written like any other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "app/app_state.h"
#include "door/time_carrier.h"
#include "platform/dos_files.h"

namespace gw {
namespace {

constexpr size_t kRecordSize = 43;
constexpr size_t kNameWidth = 30;
constexpr size_t kLastReadWidth = 3;

// The lock wait: tries at growing intervals (another node holds the lock for well under
// a millisecond, so the first tries come quickly) up to one every kLockRetryMaxMs, and
// the report after kLockWaitMs.
constexpr int64_t kLockRetryFirstMs = 1;
constexpr int64_t kLockRetryMaxMs = 100;
constexpr int64_t kLockWaitMs = 30 * 1000;
constexpr int16_t kLockedCode = 70;  // "Permission denied", as DOS reports a locked region
constexpr int16_t kNotRegularCode = 75;

[[noreturn]] void fail(int err, const std::string& host) {
    int16_t code = error_code_from_errno(err);
    if (err == ENOENT) {
        // The file is created when missing, so a missing name is a missing directory.
        code = 76;
    }
    throw DoorError(code, "PLAYERS.DAT " + host + ": " + std::strerror(err), host, std::strerror(err));
}

// An open, locked PLAYERS.DAT; the lock goes with the descriptor.
class LockedFile {
public:
    LockedFile(Door& door, const std::string& host, bool exclusive) : host_(host) {
        do {
            // O_NONBLOCK: a FIFO in its place must not hold the door in open().
            fd_ = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) fail(errno, host);
        try {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) fail(errno, host);
            if (!S_ISREG(st.st_mode))
                throw DoorError(kNotRegularCode, "PLAYERS.DAT " + host + ": not a regular file", host,
                                "not a regular file");
            lock(door, exclusive);
        } catch (...) {
            // Also a carrier loss during the wait: the descriptor goes, the end passes on.
            ::close(fd_);
            fd_ = -1;
            throw;
        }
    }
    ~LockedFile() {
        if (fd_ >= 0) ::close(fd_);  // also releases the lock
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    std::string read_all() {
        std::string out;
        char buf[8192];
        off_t pos = 0;
        for (;;) {
            ssize_t n = ::pread(fd_, buf, sizeof buf, pos);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, host_);
            }
            if (n == 0) break;
            out.append(buf, static_cast<size_t>(n));
            pos += n;
        }
        return out;
    }

    void write_at(off_t offset, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                 offset + static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, host_);
            }
            if (n == 0) fail(ENOSPC, host_);
            done += static_cast<size_t>(n);
        }
    }

    void close() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno, host_);
    }

private:
    void lock(Door& door, bool exclusive) {
        struct flock lk {};
        lk.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0;
        lk.l_len = 0;  // the whole file, also as it grows
        const int64_t start = door.machine.clock.monotonic_ms();
        int64_t retry_ms = kLockRetryFirstMs;
        while (::fcntl(fd_, F_SETLK, &lk) != 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) fail(errno, host_);
            watch_line(door);
            if (door.machine.clock.monotonic_ms() - start >= kLockWaitMs)
                throw DoorError(kLockedCode, "PLAYERS.DAT " + host_ + ": locked by another process",
                                host_, "PLAYERS.DAT is locked by another process");
            door.machine.clock.sleep_ms(retry_ms);
            retry_ms = std::min(retry_ms * 2, kLockRetryMaxMs);
        }
    }

    std::string host_;
    int fd_ = -1;
};

bool same_name(std::string_view field, std::string_view user_name) {
    return upper_ascii(trim_blanks(field)) == upper_ascii(trim_blanks(user_name));
}

constexpr size_t kMaxRecords = std::numeric_limits<int32_t>::max();

// The number (from 1) of the first record for the name, or 0.
int32_t find_record(const std::string& file, std::string_view user_name, size_t count) {
    for (size_t r = 0; r < count && r < kMaxRecords; ++r)
        if (same_name(std::string_view(file).substr(r * kRecordSize, kNameWidth), user_name))
            return static_cast<int32_t>(r + 1);
    return 0;
}

// A record number past the end, which must still fit the record number.
int32_t next_record(size_t count) {
    if (count + 1 > kMaxRecords) throw DoorError(63, "PLAYERS.DAT: too many records");
    return static_cast<int32_t>(count + 1);
}

Text fit(std::string_view s, size_t width) {
    Text out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace

void find_caller_record(Door& door, BillboardState& bb) {
    bb.record_found = false;
    std::string host = door.machine.files.host_path(bb.players_path);
    LockedFile f(door, host, false);
    std::string file = f.read_all();
    f.close();

    size_t count = file.size() / kRecordSize;
    if (int32_t r = find_record(file, door.user_name, count)) {
        size_t at = static_cast<size_t>(r - 1) * kRecordSize;
        bb.record_found = true;
        bb.last_read_text = file.substr(at + kNameWidth, kLastReadWidth);
        bb.stored_name = file.substr(at, kNameWidth);
        bb.record_number = r;
        return;
    }
    bb.stored_name = door.user_name;
    bb.last_read_text = "0";
    bb.record_number = next_record(count);
}

void save_caller_record(Door& door, BillboardState& bb) {
    std::string host = door.machine.files.host_path(bb.players_path);
    LockedFile f(door, host, true);
    if (!bb.record_found) {
        // Another node may have written since start-up: take the caller's record if it
        // is there now, else the first record past the current end.
        std::string file = f.read_all();
        size_t count = file.size() / kRecordSize;
        int32_t r = find_record(file, bb.stored_name, count);
        if (r) bb.stored_name = file.substr(static_cast<size_t>(r - 1) * kRecordSize, kNameWidth);
        bb.record_number = r ? r : next_record(count);
        bb.record_found = true;  // later saves in this run overwrite the same record
    }

    int n = bb.last_read < 0 ? -bb.last_read : bb.last_read;  // digits only, no sign
    Text record = fit(bb.stored_name, kNameWidth) + fit(std::to_string(n), kLastReadWidth) +
                  fit(door.machine.clock.now().date_text(), 10);
    f.write_at(static_cast<off_t>(bb.record_number - 1) * static_cast<off_t>(kRecordSize), record);
    f.close();
}

}  // namespace gw
