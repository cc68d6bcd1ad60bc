// The billboard application's own run state and the operations its modules share.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <gatewick/records.h>
#include <gatewick/version.h>

#include "core/door.h"
#include "door/run.h"
#include "platform/text_lines.h"

namespace gw {

inline constexpr int kMaxScreens = 100;

struct BillboardState {
    bool saved_ansi_graphics = false;
    Text players_path;
    std::array<Text, kMaxScreens + 1> screen_files{};  // slot 0 never used
    int16_t screens_loaded = 0;
    int16_t total_screens = 0;
    int16_t current_screen = 0;
    int16_t last_read = 0;
    Text last_read_text;
    bool moved_back = false;
    bool from_beginning = false;
    bool quit_viewer = false;
    bool record_found = false;
    Text stored_name;
    // The name field of the record the look-up found (a caller known by the real name
    // keeps that record under the alias, stored_name); a save checks it is still there.
    Text found_name;
    // What the look-up saw: the file and its records, for a new caller's first save.
    FoundRecord look_up;
    // PLAYERS.DAT record from 1 (wider than the 16-bit original). For a new caller the
    // look-up's record count plus 1: the records from there on are the ones its first
    // save checks for the caller again.
    int32_t record_number = 0;
};

// The door's name and version as the status bar shows them.
inline constexpr std::string_view kDoorName = "ANSI Glimmerboards";
inline constexpr std::string_view kDoorVersion = "  Version " GATEWICK_VERSION;

// The kit's run of the billboard: its command, name and version.
inline constexpr DoorInfo kBillboardDoor{
    .command = "glimmerboards", .name = kDoorName, .version = GATEWICK_VERSION};

// The whole run on a given state (run_billboard uses a fresh one).
[[noreturn]] void run_billboard(Door& door, BillboardState& bb);

// SETUP.DAT and ANSIINFO.DAT.
void read_setup(Door& door, BillboardState& bb);
void load_gallery(Door& door, BillboardState& bb);

// PLAYERS.DAT.
void find_caller_record(Door& door, BillboardState& bb);
void save_caller_record(Door& door, BillboardState& bb);

// The viewer. view_gallery is true when a viewing took place.
bool view_gallery(Door& door, BillboardState& bb);
void show_current_screen(Door& door, BillboardState& bb);
void read_viewer_command(Door& door, BillboardState& bb);
// The value of a last-read text: the digits it starts with, blanks ignored; 0 without.
int16_t last_read_value(std::string_view text);

// The fixed screens.
void show_title_screen(Door& door);
void show_main_menu(Door& door);
void show_view_menu(Door& door);
void erase_view_menu(Door& door);
void show_instructions(Door& door);
void show_company_screen(Door& door);
void show_goodbye_screen(Door& door);

}  // namespace gw
