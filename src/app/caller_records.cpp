// PLAYERS.DAT: one 43-byte record per caller (name 30, last read 3, date 10).
//
// Several nodes may run the door on the same file, so every access holds a POSIX
// record lock on the whole file (shared while looking up, exclusive while saving), and
// a caller who had no record is looked up again under the exclusive lock: another node
// may have added the record, or appended other callers' records, since start-up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/app_state.h"
#include "platform/dos_files.h"

namespace gw {
namespace {

constexpr size_t kRecordSize = 43;
constexpr size_t kNameWidth = 30;
constexpr size_t kLastReadWidth = 3;

[[noreturn]] void fail(int err, const std::string& host) {
    int16_t code = error_code_from_errno(err);
    if (err == ENOENT) {
        // The file is created when missing, so a missing name is a missing directory.
        code = 76;
    }
    throw DoorError(code, "PLAYERS.DAT " + host);
}

// An open, locked PLAYERS.DAT; the lock goes with the descriptor.
class LockedFile {
public:
    LockedFile(const std::string& host, bool exclusive) : host_(host) {
        do {
            fd_ = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) fail(errno, host);
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fail(EISDIR, host);
        }
        struct flock lk {};
        lk.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0;
        lk.l_len = 0;  // the whole file, also as it grows
        while (::fcntl(fd_, F_SETLKW, &lk) != 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd_);
            fail(err, host);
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
    std::string host_;
    int fd_ = -1;
};

bool same_name(std::string_view field, std::string_view user_name) {
    return upper_ascii(trim_blanks(field)) == upper_ascii(trim_blanks(user_name));
}

// The number (from 1) of the first record for the name, or 0.
int16_t find_record(const std::string& file, std::string_view user_name, size_t count) {
    for (size_t r = 0; r < count && r < 32767; ++r)
        if (same_name(std::string_view(file).substr(r * kRecordSize, kNameWidth), user_name))
            return static_cast<int16_t>(r + 1);
    return 0;
}

// A record number past the end, which must still fit the 16-bit record number.
int16_t next_record(size_t count) {
    if (count + 1 > 32767) throw DoorError(63, "PLAYERS.DAT: too many records");
    return static_cast<int16_t>(count + 1);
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
    LockedFile f(host, false);
    std::string file = f.read_all();
    f.close();

    size_t count = file.size() / kRecordSize;
    if (int16_t r = find_record(file, door.user_name, count)) {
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
    LockedFile f(host, true);
    if (!bb.record_found) {
        // Another node may have written since start-up: take the caller's record if it
        // is there now, else the first record past the current end.
        std::string file = f.read_all();
        size_t count = file.size() / kRecordSize;
        int16_t r = find_record(file, bb.stored_name, count);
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
