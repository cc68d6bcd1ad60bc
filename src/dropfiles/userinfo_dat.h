// USERINFO.DAT (type 8): 19 lines written beside a DOOR.SYS. The DOOR.SYS is read first
// for what USERINFO.DAT does not carry; only USERINFO.DAT is written back.
#pragma once

#include "core/door.h"

namespace gw {

inline constexpr size_t kUserinfoLines = 19;

// The DOOR.SYS beside the file (path with its last 12 characters replaced).
std::string userinfo_door_sys_path(std::string_view userinfo_path);

// Both readers in turn: DOOR.SYS beside the file (type 3, its own check with step 30),
// then, with drop_file_path restored, USERINFO.DAT itself. The format table's reader.
void read_userinfo_pair(Door& door);
// USERINFO.DAT alone (type 8, check with step 75).
void read_userinfo_dat(Door& door);
void write_userinfo_dat(Door& door);

}  // namespace gw
