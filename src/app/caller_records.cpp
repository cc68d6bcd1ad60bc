// PLAYERS.DAT: one 43-byte record per caller (name 30, last read 3, date 10).
//
// Several nodes may run the door on the same file. Every access holds a POSIX record
// lock on what it touches, for no longer than it needs it:
// - the look-up reads the file in pieces of 256 KiB, each under a shared lock of its own
//   bytes, watching the caller's line between pieces: a file of any size costs one piece
//   of memory, and a hang-up during a long read ends the run;
// - a save writes its record under an exclusive lock of those 43 bytes, so a reader
//   never sees half of one;
// - a new caller's first save holds the append lock (one byte past any record the door
//   can write, so no reader ever waits for it) while it looks for the caller among the
//   records other nodes added since the look-up, and writes there or appends: two nodes
//   never append at once, and the same new caller on two nodes ends with one record.
// The records the look-up read need no second look: a record is only ever rewritten by
// its own caller, name unchanged, and new ones go at the end.
//
// A lock another process holds is waited for in short sleeps, watching the caller's
// line, so a stuck node never holds this one past a hang-up; after 30 seconds the run
// ends in the report. Record numbers are 32-bit: the file's format has no limit of its
// own, so callers past record 32,767 are found and written like any other.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "door/time_carrier.h"
#include "platform/dos_files.h"

namespace gw {
namespace {

constexpr int64_t kRecordSize = 43;
constexpr size_t kNameWidth = 30;
constexpr size_t kLastReadWidth = 3;
constexpr size_t kDateWidth = 10;

// Records per piece of a scan: 256 KiB, whole records, so no record straddles two.
constexpr int64_t kPieceRecords = (256 * 1024) / kRecordSize;

// The lock wait: tries at growing intervals (another node holds a lock for well under
// a millisecond, so the first tries come quickly) up to one every kLockRetryMaxMs, and
// the report after kLockWaitMs.
constexpr int64_t kLockRetryFirstMs = 1;
constexpr int64_t kLockRetryMaxMs = 100;
constexpr int64_t kLockWaitMs = 30 * 1000;
constexpr int16_t kLockedCode = 70;  // "Permission denied", as DOS reports a locked region
constexpr int16_t kNotRegularCode = 75;

constexpr int64_t kMaxRecords = std::numeric_limits<int32_t>::max();
// Just past the last record a record number can reach.
constexpr int64_t kAppendLock = kMaxRecords * kRecordSize;

[[noreturn]] void fail(int err, const std::string& host) {
    int16_t code = error_code_from_errno(err);
    if (err == ENOENT) {
        // The file is created when missing, so a missing name is a missing directory.
        code = 76;
    }
    throw DoorError(code, "PLAYERS.DAT " + host + ": " + std::strerror(err), host, std::strerror(err));
}

// An open PLAYERS.DAT (created when missing). Locks are taken on byte ranges and all go
// with the descriptor; nothing else in the process may open the file meanwhile, since
// closing any descriptor of it would drop them.
class RecordsFile {
public:
    explicit RecordsFile(const std::string& host) : host_(host) {
        do {
            // O_NONBLOCK: a FIFO in its place must not hold the door in open().
            fd_ = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) fail(errno, host);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            const int err = errno;
            ::close(fd_);
            fail(err, host);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw DoorError(kNotRegularCode, "PLAYERS.DAT " + host + ": not a regular file", host,
                            "not a regular file");
        }
    }
    ~RecordsFile() {
        if (fd_ >= 0) ::close(fd_);  // also releases every lock
    }
    RecordsFile(const RecordsFile&) = delete;
    RecordsFile& operator=(const RecordsFile&) = delete;

    int64_t size() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(errno, host_);
        return static_cast<int64_t>(st.st_size);
    }

    // Waits for a lock of type F_RDLCK or F_WRLCK on len bytes from start (len 0: to the
    // end of the file, also as it grows). Also a carrier loss during the wait ends here:
    // the descriptor goes with this object, the end passes on.
    void lock(Door& door, short type, int64_t start, int64_t len) {
        struct flock lk = range(type, start, len);
        const int64_t began = door.machine.clock.monotonic_ms();
        int64_t retry_ms = kLockRetryFirstMs;
        while (::fcntl(fd_, F_SETLK, &lk) != 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) fail(errno, host_);
            watch_line(door);
            if (door.machine.clock.monotonic_ms() - began >= kLockWaitMs)
                throw DoorError(kLockedCode, "PLAYERS.DAT " + host_ + ": locked by another process",
                                host_, "PLAYERS.DAT is locked by another process");
            door.machine.clock.sleep_ms(retry_ms);
            retry_ms = std::min(retry_ms * 2, kLockRetryMaxMs);
        }
    }

    void unlock(int64_t start, int64_t len) {
        struct flock lk = range(F_UNLCK, start, len);
        while (::fcntl(fd_, F_SETLK, &lk) != 0)
            if (errno != EINTR) fail(errno, host_);
    }

    // Up to len bytes at offset into buf (fewer at the end of the file).
    size_t read_at(int64_t offset, char* buf, size_t len) {
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pread(fd_, buf + done, len - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno, host_);
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    void write_at(int64_t offset, std::string_view data) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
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
    static struct flock range(short type, int64_t start, int64_t len) {
        struct flock lk {};
        lk.l_type = type;
        lk.l_whence = SEEK_SET;
        lk.l_start = static_cast<off_t>(start);
        lk.l_len = static_cast<off_t>(len);
        return lk;
    }

    std::string host_;
    int fd_ = -1;
};

// A caller's name as the records are compared with it: trimmed and upper-cased once, so
// a record's name field is compared where it lies, without building a string.
class NameKey {
public:
    explicit NameKey(std::string_view name)
        : key_(upper_ascii(trim_blanks(name))), first_(key_.empty() ? ' ' : key_[0]) {}

    // A trimmed name longer than the field matches no record.
    bool can_match() const { return key_.size() <= kNameWidth; }

    // The field, trimmed and upper-cased, is the key.
    bool matches(const char* field) const {
        // Most records differ in the first byte: decided before any loop.
        if (field[0] != ' ' && upper(field[0]) != first_) return false;
        size_t from = 0;
        while (from < kNameWidth && field[from] == ' ') ++from;
        if (kNameWidth - from < key_.size()) return false;
        for (size_t i = 0; i < key_.size(); ++i)
            if (upper(field[from + i]) != key_[i]) return false;
        for (size_t i = from + key_.size(); i < kNameWidth; ++i)
            if (field[i] != ' ') return false;
        return true;
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    std::string key_;
    char first_;  // of the key; a blank for the empty key, which only a blank field matches
};

// A record found: its number from 1 and its bytes.
struct Match {
    int32_t number;
    std::array<char, kRecordSize> bytes;
    std::string_view field(size_t at, size_t width) const { return {bytes.data() + at, width}; }
};

enum class Scan {
    kLookUp,     // each piece under a shared lock of its own, the line watched between pieces
    kUnderLock,  // a save's tail check under the append lock: only names are read, and
                 // those never change; a save once begun ends
};

// Of the records after the first `first` up to record `end`, the first whose name is the
// key's.
std::optional<Match> find_record(Door& door, RecordsFile& file, const NameKey& key, int64_t first,
                                 int64_t end, Scan scan) {
    end = std::min(end, kMaxRecords);
    if (!key.can_match() || first >= end) return std::nullopt;
    const int64_t piece = std::min(kPieceRecords, end - first);
    auto buf = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(piece * kRecordSize));
    for (int64_t at = first; at < end; at += piece) {
        if (scan == Scan::kLookUp && at != first) watch_line(door);
        const int64_t want = std::min(piece, end - at);
        const int64_t offset = at * kRecordSize;
        if (scan == Scan::kLookUp) file.lock(door, F_RDLCK, offset, want * kRecordSize);
        const size_t got = file.read_at(offset, buf.get(), static_cast<size_t>(want * kRecordSize));
        if (scan == Scan::kLookUp) file.unlock(offset, want * kRecordSize);
        const int64_t records = static_cast<int64_t>(got) / kRecordSize;
        for (int64_t r = 0; r < records; ++r) {
            const char* rec = buf.get() + r * kRecordSize;
            if (!key.matches(rec)) continue;
            Match m{static_cast<int32_t>(at + r + 1), {}};
            std::memcpy(m.bytes.data(), rec, kRecordSize);
            return m;
        }
        if (records < want) break;  // the file ended early
    }
    return std::nullopt;
}

// A record number past the end, which must still fit the record number.
int32_t next_record(int64_t count) {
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
    RecordsFile file(door.machine.files.host_path(bb.players_path));
    const int64_t count = file.size() / kRecordSize;
    const std::optional<Match> m = find_record(door, file, NameKey(door.user_name), 0, count, Scan::kLookUp);
    file.close();
    if (m) {
        bb.record_found = true;
        bb.last_read_text = Text(m->field(kNameWidth, kLastReadWidth));
        bb.stored_name = Text(m->field(0, kNameWidth));
        bb.record_number = m->number;
        return;
    }
    bb.stored_name = door.user_name;
    bb.last_read_text = "0";
    bb.record_number = next_record(count);
}

void save_caller_record(Door& door, BillboardState& bb) {
    RecordsFile file(door.machine.files.host_path(bb.players_path));
    if (!bb.record_found) {
        // A new caller's number is the look-up's record count plus 1: the records from
        // there on were added since, by other nodes, and may hold this caller now.
        file.lock(door, F_WRLCK, kAppendLock, 1);  // until the file is closed
        const int64_t count = file.size() / kRecordSize;
        const int64_t seen = std::max<int64_t>(bb.record_number - 1, 0);
        const std::optional<Match> m =
            find_record(door, file, NameKey(bb.stored_name), seen, count, Scan::kUnderLock);
        if (m) bb.stored_name = Text(m->field(0, kNameWidth));
        bb.record_number = m ? m->number : next_record(count);
        bb.record_found = true;  // later saves in this run overwrite the same record
    }
    const int64_t at = static_cast<int64_t>(bb.record_number - 1) * kRecordSize;
    file.lock(door, F_WRLCK, at, kRecordSize);

    int n = bb.last_read < 0 ? -bb.last_read : bb.last_read;  // digits only, no sign
    Text record = fit(bb.stored_name, kNameWidth) + fit(std::to_string(n), kLastReadWidth) +
                  fit(door.machine.clock.now().date_text(), kDateWidth);
    file.write_at(at, record);
    file.close();
}

}  // namespace gw
