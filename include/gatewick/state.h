// <gatewick/state.h>: the door's one record of the caller and the run, and the Door
// object every call of the kit takes.
//
// The kit fills the record when the run starts (from the BBS's drop file, or with the
// sysop's own values in a LOCAL run) and writes what the BBS reads back when it ends. A
// door reads it (user_name, user_alias, security_level, ansi_graphics, input_text after
// get_input, ...); what it may set is said where a field is (ansi_graphics,
// keyboard_timeout, end_reason); fields marked "the kit's" are its working state, which
// a door leaves alone. Texts are code page 437 bytes.
#pragma once

#include <cstdint>
#include <memory>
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
    // The real name where the BBS gives one beside the alias (DOOR32.SYS line 6, with
    // user_name the alias); else empty.
    Text user_real_name;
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

    // Terminal and screen.
    bool ansi_graphics = false;  // as the drop file says; a door may turn it off or on
    bool remote_ansi = false;    // the caller's terminal answered detect_ansi
    Text graphics_mode;
    int16_t cursor_row = 0;      // the kit's: where its output left the cursor
    int16_t cursor_column = 0;   // the kit's
    bool local_display_on = false;  // the sysop's F9
    bool help_line_shown = false;   // the kit's
    bool raw_next_output = false;   // the kit's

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
    // The inactivity limit: seconds without a key from the caller (or the sysop) after
    // which the kit says "Keyboard timeout" and ends the run. A door may set it before
    // or during the run; it acts from the next check. Below 60: 300 (5 minutes).
    int16_t keyboard_timeout = 0;
    // The kit's: the caller's last key (or the start of input) in whole seconds of the
    // run's own clock, never of the wall clock; 0 means not yet set.
    int64_t last_key_time = 0;

    // Door run and interface to the application.
    Text program_name;
    Text program_version;
    Text command_tail;    // the configuration path as written (files are opened as named)
    Text drop_file_path;  // as written, references expanded; its ending in any case is the format
    int16_t drop_file_type = 0;
    Text input_text;
    int16_t last_key_code = 0;
    bool prompt_pending = false;  // the kit's: a prompt's line is not ended by the input
    bool chat_active = false;     // the sysop's chat is on

    // The kit's constants, set by start-up.
    Text cr_lf;
    Text esc;
    Text space;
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

struct Machine;  // the host the run is on (the kit's own)
struct KitRun;   // the kit's own working state of the run (nothing for a door)

// Thrown by door_exit, the fatal report and the start-up refusals to end the run; the
// kit's run catches it. Never catch it in a door (no catch (...) either).
struct ProgramEnd {
    int exit_code = 0;
};

// One door run: the record plus the machine it runs on. The kit's calls take it by
// reference; a door never builds one (the kit's run does).
struct Door : DoorState {
    explicit Door(Machine& m);
    ~Door();
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    // The host the run is on; a door hands the Door to the kit's calls and never needs
    // the machine itself.
    Machine& machine;
    // How the run ended, in a few words for the sysop's closing line ("quit", "time
    // used up", ...). The kit sets it; a door may set its own before door_exit.
    std::string end_reason;

private:
    std::unique_ptr<KitRun> kit_;

public:
    // The kit's own (the drop file's carried lines, the run's clock, the carrier watch,
    // what has been reported); a door never reads or sets it.
    KitRun& kit;
};

}  // namespace gw
