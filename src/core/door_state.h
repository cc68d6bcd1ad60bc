// The one record of the caller and the door run, shared by every layer.
#pragma once

#include <cstdint>
#include <string>

namespace gw {

// Texts are byte strings in code page 437.
using Text = std::string;

struct DoorState {
    // Caller, as the BBS describes him or her.
    Text user_name;
    Text user_first_name;
    Text user_last_name;
    Text user_alias;
    Text user_city;
    Text home_phone;
    Text data_phone;
    Text user_password;  // carried from reader to writer only; never shown
    Text birth_date;
    int32_t security_level = 0;
    int16_t times_on = 0;
    Text last_call_date;
    Text last_scan_date;
    int16_t user_record_number = 0;
    Text expert_text;
    Text default_protocol;
    int16_t default_color = 0;
    int16_t screen_lines = 0;
    Text user_comment;
    Text expiration_date;
    Text conference_text;
    Text conferences_text;
    int16_t time_credits = 0;
    int16_t doors_opened = 0;
    int32_t total_uploads = 0;
    int32_t total_downloads = 0;
    int32_t upload_k_total = 0;
    int32_t download_k_total = 0;
    int32_t download_k_today = 0;
    int32_t download_k_limit = 0;
    int32_t files_today = 0;
    int32_t files_per_day_limit = 0;
    int32_t download_bytes_allowed = 0;

    // Connection.
    int16_t com_port = 0;
    Text com_port_text;
    int16_t com_irq = 0;
    Text baud_rate;
    Text locked_baud;
    int16_t data_bits = 0;
    bool error_corrected = false;
    bool use_fossil = false;
    int16_t fossil_status = 0;
    bool local_mode = false;
    // The line a drop file hands over (DOOR32.SYS: "fd:N"), taken where GATEWICK_COM<n>
    // is unset; --line wins over both. Empty: the drop file names none.
    Text drop_file_line;
    // The caller's line as start-up worked it out, in the forms of GATEWICK_COM<n>
    // ("stdio", "fd:5", ...); empty while there is no caller. The sysop's plain reports
    // stay off standard error when it is this line.
    Text caller_line;

    // Terminal and screen.
    bool ansi_graphics = false;
    bool remote_ansi = false;
    Text graphics_mode;
    int16_t cursor_row = 0;
    int16_t cursor_column = 0;
    bool local_display_on = false;
    bool help_line_shown = false;
    bool raw_next_output = false;

    // BBS, node and sysop.
    Text bbs_name;
    Text drop_file_bbs_name;
    Text sysop_first_name;
    Text sysop_last_name;
    Text sysop_name;
    Text drop_file_sysop_name;
    int16_t node_number = 0;
    Text main_directory;
    Text gen_directory;
    Text event_time;
    Text record_locking_text;
    Text sysop_next_flag;
    bool printer_on = false;
    bool page_bell_on = false;
    bool caller_alarm_on = false;

    // Time (minutes of the day unless said otherwise).
    Text logon_time;
    int16_t logon_minute = 0;
    int16_t minutes_remaining = 0;
    int16_t time_allowed = 0;
    Text seconds_remaining_text;
    int16_t door_start_minute = 0;
    int16_t minutes_in_door = 0;
    int16_t minutes_used = 0;
    int16_t time_adjust = 0;
    int16_t time_left = 0;
    int16_t keyboard_timeout = 0;
    int32_t last_key_time = 0;

    // Door run and interface to the application.
    Text program_name;
    Text program_version;
    Text command_tail;
    Text drop_file_path;
    int16_t drop_file_type = 0;
    Text input_text;
    int16_t last_key_code = 0;
    bool prompt_pending = false;
    bool chat_active = false;

    // Constants set by start-up.
    Text cr_lf;
    Text esc;
    Text space;

    // The drop file made the run local without a line named for the caller (DOOR32.SYS
    // comm type 0, neither --line nor GATEWICK_COM1 set): the caller may yet be on
    // standard input/output, so such a run needs the sysop's own terminal.
    bool drop_file_local_no_line = false;
};

// Drop-file type codes.
enum DropFileType : int16_t {
    kNoDropFile = 0,
    kPcboardSys = 1,
    kUsersSys = 2,
    kDoorSys = 3,
    kCallinfoBbs = 4,
    kDorinfoDef = 6,
    kSfdoorsDat = 7,
    kUserinfoDat = 8,
    kGtuserBbs = 9,
    kTribbsSys = 10,
    kDoor32Sys = 11,
};

}  // namespace gw
