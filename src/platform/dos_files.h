// DOS file names on Linux. Paths from configuration and drop files are DOS paths:
// "\" separates like "/", a drive letter X: maps to $GATEWICK_DRIVE_X (else the rest
// of the path is taken from "/"), and each component is matched case-insensitively
// when the exact name is missing. Relative paths are relative to the door directory.
// Host errors become the door's error codes (thrown as DoorError).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace gw {

using EnvFn = std::function<std::optional<std::string>(const std::string&)>;

// Maps an errno value to the door's error code (ENOENT 53, ENOTDIR 76, EACCES 70, ...).
int16_t error_code_from_errno(int err);

class DosFiles {
public:
    DosFiles(std::string door_dir, EnvFn env);

    const std::string& door_dir() const { return door_dir_; }
    // The host path for a DOS path: existing components matched case-insensitively,
    // missing ones kept as spelled (so new files get the door's spelling).
    std::string host_path(std::string_view dos_path) const;
    bool exists(std::string_view dos_path) const;
    bool directory_exists(std::string_view dos_path) const;
    // Size in bytes; throws 53 when missing.
    int64_t file_size(std::string_view dos_path) const;
    std::string read_file(std::string_view dos_path) const;
    // Up to len bytes from offset (fewer at the end of the file).
    std::string read_at(std::string_view dos_path, int64_t offset, int64_t len) const;
    // Creates or truncates.
    void write_file(std::string_view dos_path, std::string_view data) const;
    void append_file(std::string_view dos_path, std::string_view data) const;
    // Writes in place without truncating (record formats).
    void write_at(std::string_view dos_path, int64_t offset, std::string_view data) const;

private:
    std::string door_dir_;
    EnvFn env_;
};

}  // namespace gw
