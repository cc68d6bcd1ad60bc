// PCBoard's drop files: PCBOARD.SYS (type 1) and USERS.SYS (type 2), with PCBOARD.DAT
// and the user file they lean on. The records stay in memory in their file layout from
// reading to writing, so every byte the door does not change goes back as read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

inline constexpr int kPcboardSysSize = 128;
inline constexpr int kUserRecordSize = 400;
inline constexpr int kUsersSysShortSize = 258;  // version below 1500
inline constexpr int kUsersSysLongSize = 285;   // version 1500 and later

// Locations the fatal report logs for the PCBoard steps.
enum PcboardStep : int16_t {
    kStepPcboardCheck = 50,      // the drop file's existence check
    kStepPcboardSysRead = 51,
    kStepPcboardDatRead = 52,
    kStepUserRecordRead = 53,
    kStepUsersSysRead = 54,
    kStepPcboardRange = 55,      // level or page length that does not fit one byte
    kStepUserRecordWrite = 56,
    kStepPcboardSysWrite = 57,
    kStepUsersSysWrite = 58,
};

void read_pcboard_sys(Door& door);
void read_users_sys(Door& door);
// Sets pcboard_dat_path and pcb_users_path (in door.kit.carry.pcboard).
void read_pcboard_dat(Door& door);
void write_pcboard_sys(Door& door);
void write_users_sys(Door& door);

int32_t day_number(int32_t year, int32_t month, int32_t day);

// The user file's YYMMDD and the door's MM-DD-YY.
std::string yymmdd_to_mm_dd_yy(std::string_view yymmdd);
std::string mm_dd_yy_to_yymmdd(std::string_view mm_dd_yy);

}  // namespace gw
