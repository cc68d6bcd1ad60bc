// What a drop-file reader keeps for the writer of the same format: the lines as read
// (values stored as read are written back exactly as read) and, for the PCBoard
// formats, the records in their file layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gw {

struct PcboardCarry {
    std::vector<uint8_t> pcboard_sys_record;  // 128 bytes
    std::vector<uint8_t> user_record;         // 400 bytes
    std::vector<uint8_t> users_sys_record;    // 258 or 285 bytes by version
    std::string pcboard_sys_path;
    std::string pcb_users_path;
    int64_t user_record_offset = 0;
    int32_t users_sys_version = 0;
};

struct DropFileCarry {
    std::vector<std::string> lines;  // the drop file's lines as read (untrimmed)
    PcboardCarry pcboard;
};

}  // namespace gw
