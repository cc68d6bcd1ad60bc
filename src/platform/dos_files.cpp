// DOS file names on a Linux file system.
//
// Error codes for host errors (errno):
//   ENOENT 53 (76 when the directory that should hold the file is missing),
//   ENOTDIR, ELOOP 76; EACCES, EPERM, EROFS, ETXTBSY, EBUSY 70; ENOSPC, EDQUOT, EFBIG 61;
//   ENAMETOOLONG, EINVAL, EILSEQ 64; EEXIST 58; EISDIR 75; ENOMEM 7; ETIMEDOUT 24;
//   EIO, ENXIO, ENODEV, ESTALE, ENOLINK, EREMOTEIO 57 (the device failed);
//   anything else 75 (the access failed for a reason DOS has no word for).
// A path that is empty, ends in a separator or holds a NUL byte is a bad name (64).
// A file that is not a regular file (FIFO, device, directory, socket) is refused as
// unreadable, 75, before it is opened and again on the descriptor, so neither a FIFO
// without a writer nor a device can hold the door.
// Files are opened without locks (DOS deny-none sharing); nothing runs a shell.
#include "platform/dos_files.h"

#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/text_lines.h"

namespace gw {
namespace {

struct ErrnoCode {
    int err;
    int16_t code;
};

const ErrnoCode kErrnoCodes[] = {
    {ENOENT, 53},       {ENOTDIR, 76}, {ELOOP, 76},       {EACCES, 70},  {EPERM, 70},
    {EROFS, 70},        {ETXTBSY, 70}, {EBUSY, 70},       {ENOSPC, 61},  {EDQUOT, 61},
    {EFBIG, 61},        {ENAMETOOLONG, 64}, {EINVAL, 64}, {EILSEQ, 64},  {EEXIST, 58},
    {EISDIR, 75},       {ENOMEM, 7},   {ETIMEDOUT, 24},   {EIO, 57},     {ENXIO, 57},
    {ENODEV, 57},       {ESTALE, 57},  {ENOLINK, 57},     {EREMOTEIO, 57},
};

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out = dir;
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

bool is_directory(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

// The directory entry to use for one component: the exact name when it exists, else
// the byte-wise smallest case-insensitive match (so the choice never depends on the
// order readdir happens to return), else the name as spelled.
std::string match_component(const std::string& dir, std::string_view name) {
    std::string exact = join(dir, name);
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
    if (errno != ENOENT) return std::string(name);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::string(name);
    std::string best;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (ascii_iequal(entry, name) && (!found || entry < best)) {
            best = std::string(entry);
            found = true;
        }
    }
    ::closedir(d);
    return found ? best : std::string(name);
}

[[noreturn]] void throw_code(int16_t code, const std::string& what, std::string_view dos_path,
                            const std::string& host = {}) {
    throw DoorError(code, what + ": " + std::string(dos_path), host.empty() ? std::string(dos_path) : host,
                    what);
}

// A descriptor a network file system has given up on: GlusterFS's client says EBADFD of a
// file it has not yet opened again after a reconnection to its server, NFS says ESTALE of a
// handle the server no longer knows. Opening the name again mends it.
struct StaleDescriptor : DoorError {
    using DoorError::DoorError;
};

// ENOENT on a file means "file not found" only when its directory is there.
[[noreturn]] void throw_errno(int err, const std::string& host, std::string_view dos_path) {
    int16_t code = error_code_from_errno(err);
    if (err == ENOENT && !is_directory(parent_of(host))) code = 76;
    if (err == EBADFD || err == ESTALE) {
        const std::string what = std::strerror(err);
        throw StaleDescriptor(code, what + ": " + std::string(dos_path), host, what);
    }
    throw_code(code, std::strerror(err), dos_path, host);
}

// A whole-file read is tried once more, from the name, after a stale descriptor.
template <typename Read>
std::string once_more_if_stale(Read read) {
    try {
        return read(false);
    } catch (const StaleDescriptor&) {
        return read(true);
    }
}

constexpr int16_t kNotRegular = 75;
constexpr int16_t kTooLarge = 75;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

[[noreturn]] void refuse_not_regular(mode_t mode, const std::string& host, std::string_view dos_path) {
    throw_code(kNotRegular, std::string(kind_of(mode)) + ", not a regular file", dos_path, host);
}

void check_name(std::string_view dos_path) {
    if (dos_path.find('\0') != std::string_view::npos) throw_code(64, "bad file name", dos_path);
    if (dos_path.empty()) throw_code(64, "bad file name", dos_path);
    char last = dos_path.back();
    if (last == '/' || last == '\\' || last == ':')
        throw_code(64, "bad file name", dos_path);
}

std::string open_host(const DosFiles& files, std::string_view dos_path) {
    check_name(dos_path);
    return files.host_path(dos_path);
}

// Opens a regular file. A name that is already something else is refused without being
// opened (opening a device can act on it); the descriptor is checked again, since the
// name can change in between, and O_NONBLOCK keeps that open from waiting on a FIFO.
// name is looked up in dir (AT_FDCWD: host as it stands); found, when given, is what a
// stat of it has just said.
int open_or_throw(const std::string& host, std::string_view dos_path, int flags,
                  struct stat* st_out = nullptr, int dir = AT_FDCWD, const char* name = nullptr,
                  const struct stat* found = nullptr) {
    if (!name) name = host.c_str();
    struct stat st {};
    if (found) st = *found;
    if ((found || ::fstatat(dir, name, &st, 0) == 0) && !S_ISREG(st.st_mode))
        refuse_not_regular(st.st_mode, host, dos_path);
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw_errno(errno, host, dos_path);
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw_errno(err, host, dos_path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse_not_regular(st.st_mode, host, dos_path);
    }
    if (st_out) *st_out = st;
    return fd;
}

// The file a whole-file write replaces: through a symbolic link, the file it names.
std::string replace_target(const std::string& host) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host;
    char resolved[PATH_MAX];
    if (::realpath(host.c_str(), resolved)) return resolved;
    return host;  // a dangling link is replaced by the file
}

std::string base_name_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

void write_all(int fd, std::string_view data, int64_t offset, bool positioned,
               const std::string& host, std::string_view dos_path) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = positioned ? ::pwrite(fd, data.data() + done, data.size() - done,
                                          static_cast<off_t>(offset + done))
                               : ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, host, dos_path);
        }
        if (n == 0) throw_errno(ENOSPC, host, dos_path);
        done += static_cast<size_t>(n);
    }
}

void close_or_throw(UniqueFd& fd, const std::string& host, std::string_view dos_path) {
    if (fd.close() != 0 && errno != EINTR) throw_errno(errno, host, dos_path);
}

// A whole-file write's temporary file: "." NAME "." pid "." n ".tmp", hidden beside NAME.
std::string temp_name(const std::string& base, pid_t pid, unsigned n) {
    return "." + base + "." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
}

// The pid in the name of a temporary file of base, or 0 when entry is none.
pid_t temp_name_pid(std::string_view entry, const std::string& base) {
    const std::string head = "." + base + ".";
    constexpr std::string_view tail = ".tmp";
    if (entry.size() <= head.size() + tail.size() || !entry.starts_with(head) || !entry.ends_with(tail))
        return 0;
    const std::string_view middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    const size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot > 9) return 0;
    if (!all_digits(middle.substr(0, dot)) || !all_digits(middle.substr(dot + 1))) return 0;
    return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dot))));
}

// Removes the temporary files of base that runs killed during a write left behind: those
// of processes that are gone, and those with this process's pid (its own are removed or
// renamed before a write returns, so such a file is an earlier process's).
void remove_left_over_temps(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;  // a directory the door may not list keeps them; they harm nothing
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = temp_name_pid(e->d_name, base);
        if (pid <= 0) continue;
        if (pid != self && !(::kill(pid, 0) != 0 && errno == ESRCH)) continue;
        (void)::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Failures of creating a file beside the target, or of renaming over it, that writing
// the file in place gets around: a bind-mounted file or one on another file system than
// its directory (busy, cross-device), a directory the door may not create files in.
bool rename_refused(int err) {
    return err == EBUSY || err == EXDEV || err == EACCES || err == EPERM || err == EROFS;
}

// The new file gets the old one's owner and group, or false when the door may not give
// them (the rename would then hand the BBS's file to the door's user).
bool owned_like(int fd, const struct stat& old) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (st.st_uid == old.st_uid && st.st_gid == old.st_gid) return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Blank lines to fill n bytes: a space first when n is odd, then CR LF pairs. A reader
// of the one-value-per-line files takes its lines from the front and never gets to them.
std::string blank_lines(size_t n) {
    std::string out;
    out.reserve(n);
    if (n % 2 != 0) out += ' ';
    while (out.size() < n) out += "\r\n";
    return out;
}

// File systems that cannot reserve room without writing (fallocate's KEEP_SIZE).
bool cannot_reserve(int err) { return err == EOPNOTSUPP || err == ENOSYS || err == EINVAL; }

// Makes sure the file can hold size bytes before any byte of it changes, so a full disk
// leaves it as it was. The room is reserved past the end without growing the file; where
// the file system cannot do that, the file grows by blank lines first (cut back again when
// even they do not fit).
void reserve_room(int fd, off_t old_size, off_t size, const std::string& host, std::string_view dos_path) {
    if (size <= 0) return;
    int err;
    do {
        err = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : errno;
    } while (err == EINTR);
    if (err == 0) return;
    if (!cannot_reserve(err)) throw_errno(err, host, dos_path);
    if (size <= old_size) return;
    try {
        write_all(fd, blank_lines(static_cast<size_t>(size - old_size)), old_size, true, host, dos_path);
    } catch (const DoorError&) {
        // Best effort: the blanks half written are taken back; the write's error is the one said.
        [[maybe_unused]] int undone = ::ftruncate(fd, old_size);
        throw;
    }
}

// Rewrites the file where it is, for a file a rename would not reach whole (other names,
// a mount, another owner). The room is reserved first, then the new bytes go over the old
// in one write, padded with blank lines to the old length where they are shorter, and
// last the file is cut to their length. A run killed meanwhile leaves, by when it lands:
// - before the write: the old file whole (on a file system that cannot reserve room, the
//   old file followed by blank lines);
// - in the write: for a file of one page (4 KiB, more than BBSes write in a drop file)
//   the old file or the new bytes whole, since the kernel copies a write a page at a time
//   and takes a kill only between pages; a longer file can keep the old bytes after the
//   pages already written;
// - between the write and the cut: the new contents whole, followed up to the old length
//   by blank lines (a space, CR LF pairs), which a reader of the one-value-per-line files,
//   taking its lines from the front, never reaches;
// - after the cut: the new file.
void write_in_place(const std::string& host, std::string_view dos_path, std::string_view data) {
    struct stat st {};
    UniqueFd fd(open_or_throw(host, dos_path, O_WRONLY, &st));
    const off_t old_size = st.st_size, size = static_cast<off_t>(data.size());
    reserve_room(fd.get(), old_size, size, host, dos_path);
    if (size < old_size) {
        std::string padded(data);
        padded += blank_lines(static_cast<size_t>(old_size - size));
        write_all(fd.get(), padded, 0, true, host, dos_path);
        if (::ftruncate(fd.get(), size) != 0) throw_errno(errno, host, dos_path);
    } else {
        write_all(fd.get(), data, 0, true, host, dos_path);
    }
    if (::fsync(fd.get()) != 0) throw_errno(errno, host, dos_path);
    close_or_throw(fd, host, dos_path);
}

// Fills the temporary file with data (the old file's owner, group and mode given it) and
// renames it over host. False when the rename would not reach the file whole, so it is
// to be rewritten in place. old: the file replaced, null for a new one.
bool rename_over(UniqueFd& fd, const std::string& temp, const std::string& host, std::string_view dos_path,
                 std::string_view data, const struct stat* old) {
    if (old && !owned_like(fd.get(), *old)) return false;
    if (old && ::fchmod(fd.get(), old->st_mode & 07777) != 0) throw_errno(errno, host, dos_path);
    write_all(fd.get(), data, 0, false, host, dos_path);
    if (::fsync(fd.get()) != 0) throw_errno(errno, host, dos_path);
    close_or_throw(fd, host, dos_path);
    if (::rename(temp.c_str(), host.c_str()) == 0) return true;
    if (old && rename_refused(errno)) return false;
    throw_errno(errno, host, dos_path);
}

}  // namespace

int16_t error_code_from_errno(int err) {
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.err == err) return e.code;
    return 75;
}

DosFiles::DosFiles(std::string door_dir, EnvFn env) : door_dir_(std::move(door_dir)), env_(std::move(env)) {}

std::string DosFiles::host_path(std::string_view dos_path) const {
    if (dos_path.find('\0') != std::string_view::npos) throw_code(64, "bad file name", dos_path);
    std::string path(dos_path);
    for (char& c : path)
        if (c == '\\') c = '/';

    std::string base;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        std::string var = "GATEWICK_DRIVE_";
        var += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        std::optional<std::string> drive = env_ ? env_(var) : std::nullopt;
        base = (drive && !drive->empty()) ? *drive : "/";
        rest = std::string_view(path).substr(2);
    } else if (!path.empty() && path[0] == '/') {
        base = "/";
    } else {
        base = door_dir_.empty() ? "." : door_dir_;
    }

    // Walk the components; "." and ".." are left to the host so symlinks resolve as
    // the kernel resolves them.
    std::string host = base;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t slash = rest.find('/', pos);
        if (slash == std::string_view::npos) slash = rest.size();
        std::string_view comp = rest.substr(pos, slash - pos);
        if (!comp.empty()) {
            if (comp == "." || comp == "..")
                host = join(host, comp);
            else
                host = join(host, match_component(host, comp));
        }
        pos = slash + 1;
    }
    return host;
}

bool DosFiles::exists(std::string_view dos_path) const {
    try {
        check_name(dos_path);
        struct stat st {};
        return ::stat(host_path(dos_path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    } catch (const DoorError&) {
        return false;  // no file can have a bad name
    }
}

bool DosFiles::directory_exists(std::string_view dos_path) const {
    if (dos_path.find('\0') != std::string_view::npos) return false;
    return is_directory(host_path(dos_path));
}

int64_t DosFiles::file_size(std::string_view dos_path) const {
    std::string host = open_host(*this, dos_path);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) throw_errno(errno, host, dos_path);
    if (!S_ISREG(st.st_mode)) refuse_not_regular(st.st_mode, host, dos_path);
    return static_cast<int64_t>(st.st_size);
}

namespace {

// Reads the whole file, refusing one of more than max_bytes (-1: no limit), also one
// that grows past it while it is read.
std::string read_whole(int fd, off_t size, const std::string& host, std::string_view dos_path,
                       int64_t max_bytes) {
    const auto refuse = [&] {
        throw_code(kTooLarge,
                   "larger than the " + std::to_string(max_bytes) + " bytes such a file may hold",
                   dos_path, host);
    };
    if (max_bytes >= 0 && size > max_bytes) refuse();
    // Read straight into the result: room for the size the file had (up to 1 MiB at
    // first) and a byte more, so one read takes it all; a read that stops at that very
    // size has met the end, else the next read says so.
    std::string out;
    size_t used = 0;
    out.resize(static_cast<size_t>(std::min<off_t>(std::max<off_t>(size, 0), off_t{1} << 20)) + 1);
    for (;;) {
        if (used == out.size()) out.resize(out.size() + std::max<size_t>(out.size(), 65536));
        ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, host, dos_path);
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
        if (max_bytes >= 0 && static_cast<int64_t>(used) > max_bytes) refuse();
        if (static_cast<off_t>(used) == size && used < out.size()) break;
    }
    out.resize(used);
    return out;
}

}  // namespace

// A plain name of the door directory (no directory, no drive) that exists as written:
// looked up in the directory held open, one name and not the whole path. Anything else
// (a name missing as written among them) is for the whole rule: -1.
int DosFiles::open_in_door_dir(std::string_view dos_path, std::string& host, struct stat& st) const {
    if (dos_path.empty() || dos_path == "." || dos_path == ".." ||
        dos_path.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
        return -1;
    if (!door_fd_) {
        const int fd = ::open(door_dir_.empty() ? "." : door_dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        door_fd_ = std::make_shared<UniqueFd>(fd);
    }
    const std::string name(dos_path);
    struct stat found {};
    if (::fstatat(door_fd_->get(), name.c_str(), &found, 0) != 0) return -1;
    host = join(door_dir_.empty() ? "." : door_dir_, name);
    return open_or_throw(host, dos_path, O_RDONLY, &st, door_fd_->get(), name.c_str(), &found);
}

std::string DosFiles::read_file(std::string_view dos_path) const {
    return once_more_if_stale([&](bool again) {
        std::string host;
        struct stat st {};
        // Again: by the whole path, in case the directory held open is what went stale;
        // the next plain name opens it afresh.
        if (again) door_fd_.reset();
        UniqueFd fd(again ? -1 : open_in_door_dir(dos_path, host, st));
        if (!fd) {
            host = open_host(*this, dos_path);
            fd.reset(open_or_throw(host, dos_path, O_RDONLY, &st));
        }
        return read_whole(fd.get(), st.st_size, host, dos_path, -1);
    });
}

std::string DosFiles::read_text(std::string_view dos_path, int64_t max_bytes) const {
    std::string out = once_more_if_stale([&](bool) {
        std::string host = open_host(*this, dos_path);
        struct stat st {};
        UniqueFd fd(open_or_throw(host, dos_path, O_RDONLY, &st));
        return read_whole(fd.get(), st.st_size, host, dos_path, max_bytes);
    });
    if (std::string_view(out).substr(0, kByteOrderMark.size()) == kByteOrderMark)
        out.erase(0, kByteOrderMark.size());
    return out;
}

std::string DosFiles::read_at(std::string_view dos_path, int64_t offset, int64_t len) const {
    std::string host = open_host(*this, dos_path);
    if (offset < 0 || len < 0) throw_code(63, "bad record number", dos_path);
    UniqueFd fd(open_or_throw(host, dos_path, O_RDONLY));
    std::string out(static_cast<size_t>(len), '\0');
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd.get(), out.data() + done, out.size() - done,
                            static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, host, dos_path);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return out;
}

void DosFiles::write_file(std::string_view dos_path, std::string_view data) const {
    std::string host = replace_target(open_host(*this, dos_path));
    struct stat old {};
    const bool existed = ::stat(host.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) refuse_not_regular(old.st_mode, host, dos_path);
    const std::string dir = parent_of(host);
    const std::string base = base_name_of(host);
    remove_left_over_temps(dir, base);
    // A rename would leave the file's other names with the old contents.
    if (existed && old.st_nlink > 1) return write_in_place(host, dos_path, data);

    // A hidden name beside the file, on the same file system, so the rename is one step.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int raw = -1;
    while (raw < 0) {
        temp = join(dir, temp_name(base, ::getpid(), counter++));
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (raw >= 0 || errno == EEXIST || errno == EINTR) continue;
        if (existed && rename_refused(errno)) return write_in_place(host, dos_path, data);
        throw_errno(errno, host, dos_path);
    }
    UniqueFd fd(raw);
    bool renamed = false;
    try {
        renamed = rename_over(fd, temp, host, dos_path, data, existed ? &old : nullptr);
    } catch (const DoorError&) {
        ::unlink(temp.c_str());
        throw;
    }
    if (!renamed) {
        ::unlink(temp.c_str());
        return write_in_place(host, dos_path, data);
    }
    // The rename itself reaches the disk with the directory.
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        (void)::fsync(d);
        ::close(d);
    }
}

void DosFiles::append_file(std::string_view dos_path, std::string_view data) const {
    std::string host = open_host(*this, dos_path);
    UniqueFd fd(open_or_throw(host, dos_path, O_WRONLY | O_CREAT | O_APPEND));
    write_all(fd.get(), data, 0, false, host, dos_path);
    close_or_throw(fd, host, dos_path);
}

void DosFiles::write_at(std::string_view dos_path, int64_t offset, std::string_view data) const {
    std::string host = open_host(*this, dos_path);
    if (offset < 0) throw_code(63, "bad record number", dos_path);
    UniqueFd fd(open_or_throw(host, dos_path, O_WRONLY | O_CREAT));
    write_all(fd.get(), data, offset, true, host, dos_path);
    close_or_throw(fd, host, dos_path);
}

int DosFiles::write_denied(std::string_view dos_path) const {
    // Asked of the system, not tried: opening a shared file (and closing it) would drop
    // this process's locks on it, and costs a network file system a round trip more.
    const std::string host = host_path(dos_path);
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return 0;  // refused as not a regular file when it is opened
        return ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    return ::faccessat(AT_FDCWD, parent_of(host).c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace gw
