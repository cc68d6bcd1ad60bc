// DOS file names on Linux. Paths from configuration and drop files are DOS paths:
// "\" separates like "/", a drive letter X: maps to $GATEWICK_DRIVE_X (else the rest
// of the path is taken from "/"). A component that exists as written is taken as
// written, without listing its directory; only one missing as written is matched
// case-insensitively. Relative paths are relative to the door directory.
// Host errors become the door's error codes (thrown as DoorError). Only regular files
// are opened: a FIFO, device or directory is refused (75) without blocking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/unique_fd.h"

struct stat;

namespace gw {

// Maps an errno value to the door's error code (ENOENT 53, ENOTDIR 76, EACCES 70, ...).
int16_t error_code_from_errno(int err);

class DosFiles {
public:
    DosFiles(std::string door_dir, EnvFn env);

    const std::string& door_dir() const { return door_dir_; }
    // The host path for a DOS path: components that exist as written kept, missing ones
    // matched case-insensitively, else kept as spelled (so new files get the door's
    // spelling).
    std::string host_path(std::string_view dos_path) const;
    bool exists(std::string_view dos_path) const;
    bool directory_exists(std::string_view dos_path) const;
    // Size in bytes; throws 53 when missing.
    int64_t file_size(std::string_view dos_path) const;
    std::string read_file(std::string_view dos_path) const;
    // One of the door's own text files (configuration, drop files, SETUP.DAT): a leading
    // UTF-8 byte-order mark (which some Linux editors write) is skipped. Files shown to
    // the caller are read with read_file, mark and all. A file larger than max_bytes
    // (when not negative) is refused with 75, never cut.
    std::string read_text(std::string_view dos_path, int64_t max_bytes = -1) const;
    // Up to len bytes from offset (fewer at the end of the file).
    std::string read_at(std::string_view dos_path, int64_t offset, int64_t len) const;
    // Replaces the file whole: the data goes to a temporary file beside it, is flushed to
    // disk and renamed over it, so a failure leaves the old file as it was (and no
    // temporary file behind). The old file's mode, owner and group are kept; through a
    // symbolic link the file it names is replaced and the link stays. Where a rename
    // would not reach the file whole (more than one link, an owner the door cannot give
    // the new file, a directory it may not create files in, a rename refused as busy or
    // across file systems) the file is rewritten in place and flushed to disk: its room is
    // reserved first, so a full disk leaves it whole, and a run killed meanwhile leaves
    // the old contents or the new, followed at worst by blank lines (dos_files.cpp says
    // which when). Temporary files of this name that killed runs left behind are removed
    // first.
    void write_file(std::string_view dos_path, std::string_view data) const;
    void append_file(std::string_view dos_path, std::string_view data) const;
    // Writes in place without truncating (record formats).
    void write_at(std::string_view dos_path, int64_t offset, std::string_view data) const;
    // Why the door could not write the file there: the errno the system gives for writing
    // it when it exists, else for creating a file in its directory (EACCES, EROFS, ENOENT
    // for a missing directory, ...); 0 when it can. Nothing is opened, created or changed.
    int write_denied(std::string_view dos_path) const;

private:
    int open_in_door_dir(std::string_view dos_path, std::string& host, struct stat& st) const;

    std::string door_dir_;
    EnvFn env_;
    // The door directory, opened at the first plain name read; copies share it.
    mutable std::shared_ptr<UniqueFd> door_fd_;
};

}  // namespace gw
