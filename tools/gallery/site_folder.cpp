#include "gallery/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/unique_fd.h"

namespace gw::gallery {
namespace {

namespace fs = std::filesystem;

constexpr char kStagingPrefix[] = ".glimmer_gallery-new.";
constexpr char kListHeader[] =
    "# What glimmer_gallery web made in this folder; it replaces and removes these files and no others.\n";

struct Failure {
    std::string text;
};

[[noreturn]] void fail(const std::string& what, int err = errno) {
    throw Failure{what + ": " + std::strerror(err)};
}

bool is_folder_entry(std::string_view entry) { return entry.ends_with('/'); }

// A list entry that stays inside the folder: parts without "." or "..", no leading "/".
bool inside(std::string_view entry) {
    if (is_folder_entry(entry)) entry.remove_suffix(1);
    if (entry.empty() || entry.front() == '/' || entry.find('\0') != std::string_view::npos) return false;
    for (size_t at = 0; at <= entry.size();) {
        const size_t slash = std::min(entry.find('/', at), entry.size());
        const std::string_view part = entry.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = slash + 1;
    }
    return true;
}

std::string read_all(int fd) {
    std::string out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// What the list says the tool made here; nothing when there is no list.
std::set<std::string> read_list(int dir) {
    std::set<std::string> entries;
    UniqueFd fd(::openat(dir, kSiteList, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return entries;
    const std::string text = read_all(fd.get());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line.front() != '#' && inside(line)) entries.insert(line);
        at = end + 1;
    }
    return entries;
}

void write_all(int fd, std::string_view data, const std::string& shown) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot write " + shown);
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// A new file path under dir, of these bytes (mode as the umask gives it).
void write_new(int dir, const std::string& path, std::string_view data, const std::string& shown) {
    UniqueFd fd(::openat(dir, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) fail("cannot create " + shown);
    write_all(fd.get(), data, shown);
    if (fd.close() != 0) fail("cannot write " + shown);
}

std::string list_text(const std::set<std::string>& entries) {
    std::string text = kListHeader;
    for (const std::string& e : entries) text += e + "\n";
    return text;
}

// The folders a path lies in, outermost first: "a/b/c.png" -> "a/", "a/b/".
std::vector<std::string> folders_of(const std::string& path) {
    std::vector<std::string> out;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        out.push_back(path.substr(0, slash + 1));
    return out;
}

bool renames_with_flags(int err) { return err != EINVAL && err != ENOSYS && err != EOPNOTSUPP; }

// One file of the new site being put in place, and how to take it back.
struct Swap {
    enum Kind { kNew, kExchanged, kMovedAside } kind;
    std::string path;
};

class Replacement {
public:
    Replacement(std::string folder, int dir, int staging) : folder_(std::move(folder)), dir_(dir), staging_(staging) {}

    void make_folder(const std::string& entry) {
        std::string path = entry.substr(0, entry.size() - 1);
        if (::mkdirat(dir_, path.c_str(), 0777) == 0)
            made_folders_.push_back(path);
        else if (errno != EEXIST)
            fail("cannot make the folder " + shown(path));
    }

    // Puts the staged file at path in place; the old one (if any) goes where the staged
    // one was, so undo() can bring it back.
    void put(const std::string& path) {
        struct stat st {};
        const bool exists = ::fstatat(dir_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists) {
            if (::renameat2(staging_, path.c_str(), dir_, path.c_str(), RENAME_EXCHANGE) == 0) {
                done_.push_back({Swap::kExchanged, path});
                return;
            }
            if (renames_with_flags(errno)) fail("cannot replace " + shown(path));
            // A file system without the exchange: the old file steps aside first.
            const std::string aside = path + ".old";
            if (::renameat(dir_, path.c_str(), staging_, aside.c_str()) != 0) fail("cannot replace " + shown(path));
            done_.push_back({Swap::kMovedAside, path});
            if (::renameat(staging_, path.c_str(), dir_, path.c_str()) != 0) fail("cannot replace " + shown(path));
            return;
        }
        int r = ::renameat2(staging_, path.c_str(), dir_, path.c_str(), RENAME_NOREPLACE);
        if (r != 0 && !renames_with_flags(errno)) r = ::renameat(staging_, path.c_str(), dir_, path.c_str());
        if (r != 0) fail("cannot put " + shown(path) + " in place");
        done_.push_back({Swap::kNew, path});
    }

    // Brings the old site back after a failure half-way.
    void undo() {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            const char* p = it->path.c_str();
            switch (it->kind) {
                case Swap::kExchanged:
                    ::renameat2(staging_, p, dir_, p, RENAME_EXCHANGE);
                    break;
                case Swap::kMovedAside:
                    ::renameat(staging_, (it->path + ".old").c_str(), dir_, p);
                    break;
                case Swap::kNew:
                    ::unlinkat(dir_, p, 0);
                    break;
            }
        }
        done_.clear();
        for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it)
            ::unlinkat(dir_, it->c_str(), AT_REMOVEDIR);
    }

    // The list written through the staging folder, so it too is replaced in one step.
    void write_list(const std::set<std::string>& entries) {
        const std::string staged = ".list";
        ::unlinkat(staging_, staged.c_str(), 0);
        write_new(staging_, staged, list_text(entries), shown(kSiteList));
        if (::renameat(staging_, staged.c_str(), dir_, kSiteList) != 0) fail("cannot replace " + shown(kSiteList));
    }

    std::string shown(const std::string& path) const { return folder_ + "/" + path; }

private:
    std::string folder_;
    int dir_, staging_;
    std::vector<Swap> done_;
    std::vector<std::string> made_folders_;
};

// Signals that would end the run are held while files are swapped, so the folder never
// stays half old, half new.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t old_;
};

// Staging folders of runs that were killed (this run holds the folder's lock).
void remove_stale_staging(const std::string& folder) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with(kStagingPrefix)) fs::remove_all(e.path(), ec);
}

}  // namespace

SiteWrite replace_site(const std::string& folder, const std::vector<SiteFile>& files) {
    SiteWrite result;
    std::error_code ec;
    fs::create_directories(folder, ec);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        result.error = "cannot open the folder " + folder + ": " + std::strerror(ec ? ec.value() : errno);
        return result;
    }
    // One run at a time on a folder (a cron job and the sysop, say).
    while (::flock(dir.get(), LOCK_EX) != 0)
        if (errno != EINTR) {
            result.error = "cannot lock the folder " + folder + ": " + std::strerror(errno);
            return result;
        }
    remove_stale_staging(folder);

    const std::set<std::string> old_list = read_list(dir.get());
    std::set<std::string> new_list;
    std::vector<std::string> folders;
    for (const SiteFile& f : files) {
        new_list.insert(f.path);
        for (const std::string& d : folders_of(f.path))
            if (new_list.insert(d).second) folders.push_back(d);
    }

    std::string staging_path = folder + "/" + kStagingPrefix + "XXXXXX";
    try {
        // Nothing is written where a file the tool did not make is in the way.
        for (const std::string& entry : new_list) {
            const std::string path = is_folder_entry(entry) ? entry.substr(0, entry.size() - 1) : entry;
            struct stat st {};
            if (::fstatat(dir.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (is_folder_entry(entry)) {
                if (!S_ISDIR(st.st_mode)) throw Failure{folder + "/" + path + " is in the way: the site needs a folder there"};
            } else if (S_ISDIR(st.st_mode)) {
                throw Failure{folder + "/" + path + " is a folder where the site needs a file"};
            } else if (!old_list.contains(entry)) {
                throw Failure{folder + "/" + path + " was not made by glimmer_gallery: move it away or choose another folder"};
            }
        }
        if (!::mkdtemp(staging_path.data())) fail("cannot make a new folder in " + folder);
    } catch (const Failure& f) {
        result.error = f.text;
        return result;
    }

    UniqueFd staging;
    try {
        staging.reset(::open(staging_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!staging) fail("cannot open " + staging_path);
        for (const std::string& d : folders) {
            const std::string path = d.substr(0, d.size() - 1);
            if (::mkdirat(staging.get(), path.c_str(), 0777) != 0) fail("cannot make " + staging_path + "/" + path);
        }
        for (const SiteFile& f : files) {
            write_new(staging.get(), f.path, f.bytes, folder + "/" + f.path);
            result.bytes += f.bytes.size();
        }
    } catch (const Failure& f) {
        fs::remove_all(staging_path, ec);
        result.error = f.text;
        return result;
    }

    // Files in folders first, the top's last in the order given (the index), so every
    // link of a page already swapped in leads to a page that is there.
    std::vector<const SiteFile*> order;
    for (const SiteFile& f : files) order.push_back(&f);
    std::stable_sort(order.begin(), order.end(), [](const SiteFile* a, const SiteFile* b) {
        return std::count(a->path.begin(), a->path.end(), '/') > std::count(b->path.begin(), b->path.end(), '/');
    });

    {
        HeldSignals held;
        Replacement swap(folder, dir.get(), staging.get());
        try {
            // Until the end, the list names the old site's files and the new ones alike, so
            // a run killed half-way leaves none that a later run would not know as its own.
            std::set<std::string> both = old_list;
            both.insert(new_list.begin(), new_list.end());
            swap.write_list(both);
            for (const std::string& d : folders) swap.make_folder(d);
            for (const SiteFile* f : order) swap.put(f->path);
        } catch (const Failure& f) {
            swap.undo();
            try {
                swap.write_list(old_list);
            } catch (const Failure&) {
            }
            fs::remove_all(staging_path, ec);
            result.error = f.text;
            return result;
        }
        // What the old site had and the new one has not: screens that went away.
        for (auto it = old_list.rbegin(); it != old_list.rend(); ++it) {
            if (new_list.contains(*it)) continue;
            if (is_folder_entry(*it)) {
                ::unlinkat(dir.get(), it->substr(0, it->size() - 1).c_str(), AT_REMOVEDIR);  // only when empty
                continue;
            }
            struct stat st {};
            if (::fstatat(dir.get(), it->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
            if (::unlinkat(dir.get(), it->c_str(), 0) == 0) ++result.removed;
        }
        try {
            swap.write_list(new_list);
        } catch (const Failure& f) {
            // The site is in place; the list still names every file of it (and more).
            std::fprintf(stderr, "glimmer_gallery: warning: %s\n", f.text.c_str());
        }
    }
    fs::remove_all(staging_path, ec);  // the old site's files
    return result;
}

}  // namespace gw::gallery
