// <gatewick/records.h>: shared record files under POSIX byte-range locks.
//
// The locks:
// - a record being written: an exclusive lock of its bytes, so a reader never sees half
//   of one;
// - a look-up: shared locks of spans of the file it reads (a span is many pieces, so a
//   network file system pays few lock round trips), released between spans;
// - the append lock: one byte past any record a number can reach, so no reader ever
//   waits for it. An append holds it from reading the size to writing the record: two
//   nodes never append at once.
// Every write re-reads what it relies on after its lock: that the name still leads to
// the file it opened (a file renamed over it is opened anew), the size (with the
// attributes fetched anew, where a network file system would answer from a cache), and
// for an append that the slot it takes is still empty.
#include <gatewick/records.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "core/door.h"
#include "door/time_carrier.h"

namespace gw {
namespace {

// A piece of a look-up (whole records, so none straddles two) and the span one shared
// lock covers.
constexpr int64_t kPieceBytes = 256 * 1024;
constexpr int64_t kSpanPieces = 16;

// The lock wait: tries at growing intervals (another node holds a lock for well under a
// millisecond, so the first tries come quickly) up to one every kLockRetryMaxMs, and the
// report after kLockWaitMs.
constexpr int64_t kLockRetryFirstMs = 1;
constexpr int64_t kLockRetryMaxMs = 100;
constexpr int64_t kLockWaitMs = 30 * 1000;
constexpr int16_t kLockedCode = 70;  // "Permission denied", as DOS reports a locked region
constexpr int16_t kNotRegularCode = 75;
constexpr int16_t kBadRecordCode = 63;  // "Bad record number"

// A rename over the file between opening and locking it sends the work to the new file;
// a sysop's copy is renamed over once, not forever.
constexpr int kReopens = 8;

uint64_t identity(const struct stat& st) {
    return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

// One open of the file (created when missing). Locks are on byte ranges and all go with
// the descriptor: nothing else in the process may open the file meanwhile, since closing
// any descriptor of it drops them.
class Shared {
public:
    Shared(Door& door, const RecordFile& file)
        : door_(door), host_(door.machine.files.host_path(file.path)), size_(file.record_size) {
        if (size_ == 0) throw DoorError(kBadRecordCode, host_ + ": records of no bytes", host_);
        // Just past the last record a 32-bit record number reaches.
        append_lock_ = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) * static_cast<int64_t>(size_);
        open();
    }
    ~Shared() {
        if (fd_ >= 0) ::close(fd_);  // also releases every lock
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    int64_t record_size() const { return static_cast<int64_t>(size_); }
    int64_t append_lock() const { return append_lock_; }
    uint64_t id() const { return id_; }

    // The size as the file system has it now: attributes fetched anew, never a cached copy
    // (the same as fstat on a local disk).
    int64_t fresh_size() {
        struct statx sx {};
        if (::statx(fd_, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0)
            return static_cast<int64_t>(sx.stx_size);
        if (errno != ENOSYS && errno != EINVAL) fail(errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(errno);
        return static_cast<int64_t>(st.st_size);
    }
    int64_t count() { return fresh_size() / record_size(); }

    // Waits for a lock of type F_RDLCK or F_WRLCK on len bytes from start (len 0: to the
    // end of the file, also as it grows), watching the caller's line.
    void lock(short type, int64_t start, int64_t len) {
        struct flock lk = range(type, start, len);
        const int64_t began = door_.machine.clock.monotonic_ms();
        int64_t retry_ms = kLockRetryFirstMs;
        while (::fcntl(fd_, F_SETLK, &lk) != 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) fail(errno);
            watch_line(door_);
            if (door_.machine.clock.monotonic_ms() - began >= kLockWaitMs)
                throw DoorError(kLockedCode, host_ + ": locked by another process", host_,
                                "locked by another process");
            door_.machine.clock.sleep_ms(retry_ms);
            retry_ms = std::min(retry_ms * 2, kLockRetryMaxMs);
        }
    }
    // The first lock of a write: taken on the file the name leads to now. A file renamed
    // over this one meanwhile is opened anew and the lock taken there.
    void lock_current(short type, int64_t start, int64_t len) {
        for (int tries = 0;; ++tries) {
            lock(type, start, len);
            struct stat now {};
            if (tries >= kReopens || ::stat(host_.c_str(), &now) != 0 || identity(now) == id_) return;
            ::close(fd_);
            fd_ = -1;
            open();
        }
    }
    void unlock(int64_t start, int64_t len) {
        struct flock lk = range(F_UNLCK, start, len);
        while (::fcntl(fd_, F_SETLK, &lk) != 0)
            if (errno != EINTR) fail(errno);
    }

    // Up to len bytes at offset into buf (fewer at the end of the file).
    size_t read_at(int64_t offset, char* buf, size_t len) {
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pread(fd_, buf + done, len - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    std::string record_at(int64_t number) {
        std::string out(size_, '\0');
        out.resize(read_at((number - 1) * record_size(), out.data(), size_));
        return out;
    }

    void write_record(int64_t number, std::string_view data) {
        check_length(data);
        const int64_t offset = (number - 1) * record_size();
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                 static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(errno);
            }
            if (n == 0) fail(ENOSPC);
            done += static_cast<size_t>(n);
        }
    }

    void check_length(std::string_view data) const {
        if (data.size() != size_)
            throw DoorError(kBadRecordCode,
                            host_ + ": a record of " + std::to_string(data.size()) + " bytes, not " +
                                std::to_string(size_),
                            host_);
    }
    [[noreturn]] void past_end(int64_t number) const {
        throw DoorError(kBadRecordCode, host_ + ": no record " + std::to_string(number), host_,
                        "no such record");
    }

    [[noreturn]] void too_many() const {
        throw DoorError(kBadRecordCode, host_ + ": too many records", host_, "too many records");
    }

    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) fail(errno);
    }

private:
    void open() {
        do {
            // O_NONBLOCK: a FIFO in its place must not hold the door in open().
            fd_ = ::open(host_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) fail(errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(errno);
        if (!S_ISREG(st.st_mode))
            throw DoorError(kNotRegularCode, host_ + ": not a regular file", host_, "not a regular file");
        id_ = identity(st);
    }

    [[noreturn]] void fail(int err) const {
        int16_t code = error_code_from_errno(err);
        // The file is created when missing, so a missing name is a missing directory.
        if (err == ENOENT) code = 76;
        throw DoorError(code, host_ + ": " + std::strerror(err), host_, std::strerror(err));
    }

    static struct flock range(short type, int64_t start, int64_t len) {
        struct flock lk {};
        lk.l_type = type;
        lk.l_whence = SEEK_SET;
        lk.l_start = static_cast<off_t>(start);
        lk.l_len = static_cast<off_t>(len);
        return lk;
    }

    Door& door_;
    std::string host_;
    size_t size_;
    int64_t append_lock_ = 0;
    int fd_ = -1;
    uint64_t id_ = 0;
};

enum class Scan {
    kLookUp,      // spans under shared locks of their own, the line watched between pieces
    kUnderAppend, // under the append lock: records are only rewritten whole under their
                  // own locks and never renamed, so no piece lock is needed; once begun
                  // it ends
};

// Of records [from, end) (numbers from 1, end exclusive), the first that passes.
FoundRecord scan(Door& door, Shared& file, const PieceTest& test, int64_t from, int64_t end, Scan how) {
    FoundRecord found;
    found.file_id = file.id();
    from = std::max<int64_t>(from, 1);
    if (from >= end) return found;
    const int64_t rs = file.record_size();
    const int64_t piece = std::min(std::max<int64_t>(kPieceBytes / rs, 1), end - from);
    auto buf = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(piece * rs));
    int64_t locked_from = 0, locked_len = 0;
    auto release = [&] {
        if (locked_len != 0) file.unlock(locked_from, locked_len);
        locked_len = 0;
    };
    for (int64_t at = from; at < end; at += piece) {
        const int64_t want = std::min(piece, end - at);
        const int64_t offset = (at - 1) * rs;
        if (how == Scan::kLookUp) {
            if (at != from) watch_line(door);
            if (offset >= locked_from + locked_len) {
                release();
                locked_from = offset;
                locked_len = std::min(piece * kSpanPieces, end - at) * rs;
                file.lock(F_RDLCK, locked_from, locked_len);
            }
        }
        const size_t got = file.read_at(offset, buf.get(), static_cast<size_t>(want * rs));
        const int64_t records = static_cast<int64_t>(got) / rs;
        const int64_t r = test(std::string_view(buf.get(), static_cast<size_t>(records * rs)));
        if (r >= 0 && r < records) {
            release();
            found.number = at + r;
            found.record = std::string(buf.get() + r * rs, static_cast<size_t>(rs));
            return found;
        }
        if (records < want) break;  // the file ended early
    }
    release();
    return found;
}

}  // namespace

std::vector<std::string> read_records(Door& door, const RecordFile& rf) {
    Shared file(door, rf);
    file.lock(F_RDLCK, 0, 0);
    const int64_t size = file.fresh_size();
    std::string all(static_cast<size_t>(size - size % file.record_size()), '\0');
    all.resize(file.read_at(0, all.data(), all.size()));
    file.close();
    std::vector<std::string> out;
    out.reserve(all.size() / rf.record_size);
    for (size_t at = 0; at + rf.record_size <= all.size(); at += rf.record_size)
        out.emplace_back(all, at, rf.record_size);
    return out;
}

FoundRecord find_record_in_pieces(Door& door, const RecordFile& rf, const PieceTest& test, int64_t from) {
    Shared file(door, rf);
    const int64_t count = file.count();
    FoundRecord found = scan(door, file, test, from, count + 1, Scan::kLookUp);
    found.count = count;
    file.close();
    return found;
}

namespace {

// Under the append lock: the first whole record not yet written. A size read from a
// cache can be short of what other nodes appended; the slot it points at shows it.
int64_t free_slot(Shared& file) {
    int64_t count = file.count();
    std::string rec(static_cast<size_t>(file.record_size()), '\0');
    while (file.read_at(count * file.record_size(), rec.data(), rec.size()) == rec.size()) ++count;
    return count + 1;
}

// Record numbers stay 32-bit, as the append lock's place assumes.
int64_t checked_number(const Shared& file, int64_t number) {
    if (number > std::numeric_limits<int32_t>::max()) file.too_many();
    return number;
}

}  // namespace

int64_t append_record(Door& door, const RecordFile& rf, std::string_view record) {
    Shared file(door, rf);
    file.check_length(record);
    file.lock_current(F_WRLCK, file.append_lock(), 1);  // until the file is closed
    const int64_t number = checked_number(file, free_slot(file));
    file.lock(F_WRLCK, (number - 1) * file.record_size(), file.record_size());
    file.write_record(number, record);
    file.close();
    return number;
}

void update_record(Door& door, const RecordFile& rf, int64_t number, std::string_view record) {
    Shared file(door, rf);
    file.check_length(record);
    if (number < 1) file.past_end(number);
    file.lock_current(F_WRLCK, (number - 1) * file.record_size(), file.record_size());
    if (file.count() < number) file.past_end(number);
    file.write_record(number, record);
    file.close();
}

bool update_record_if(Door& door, const RecordFile& rf, int64_t number, std::string_view record,
                      const RecordTest& still) {
    Shared file(door, rf);
    file.check_length(record);
    if (number < 1) return false;
    file.lock_current(F_WRLCK, (number - 1) * file.record_size(), file.record_size());
    if (file.count() < number) return false;
    const std::string stored = file.record_at(number);
    if (static_cast<int64_t>(stored.size()) != file.record_size() || !still(stored)) return false;
    file.write_record(number, record);
    file.close();
    return true;
}

int64_t put_record(Door& door, const RecordFile& rf, const RecordTest& test,
                   const std::function<std::string(std::string_view found)>& make, const FoundRecord* since) {
    Shared file(door, rf);
    file.lock_current(F_WRLCK, file.append_lock(), 1);  // until the file is closed
    const int64_t end = free_slot(file);
    // The records a look-up read need no second look while the file is the one it read
    // and no shorter: a record is only rewritten under its own key.
    int64_t from = 1;
    if (since && since->file_id == file.id() && end - 1 >= since->count) from = since->count + 1;
    const FoundRecord found = scan(
        door, file,
        [&test, rs = static_cast<size_t>(file.record_size())](std::string_view piece) -> int64_t {
            for (size_t at = 0; at + rs <= piece.size(); at += rs)
                if (test(piece.substr(at, rs))) return static_cast<int64_t>(at / rs);
            return -1;
        },
        from, end, Scan::kUnderAppend);
    const int64_t number = found.number != 0 ? found.number : checked_number(file, end);
    const std::string record = make(found.number != 0 ? std::string_view(found.record) : std::string_view());
    file.check_length(record);
    file.lock(F_WRLCK, (number - 1) * file.record_size(), file.record_size());
    file.write_record(number, record);
    file.close();
    return number;
}

}  // namespace gw
