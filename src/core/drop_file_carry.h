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
    std::string pcboard_dat_path;
    std::string users_sys_path;
    std::string node_chat_text;     // PCBOARD.SYS offset 12, as read
    std::string sys_offset80_text;  // PCBOARD.SYS offset 80 (type 1), as read
    int16_t time_used_before = 0;   // USERS.SYS offset 220
    int32_t pcboard_dat_line78 = 0; // PCBOARD.DAT line 78 read as a number
};

struct DropFileCarry {
    std::vector<std::string> lines;  // the drop file's lines as read (untrimmed)
    PcboardCarry pcboard;
};

}  // namespace gw
