// <gatewick/state.h>: the door's one record of the caller and the run, and the Door
// object every call of the kit takes.
//
// The kit fills the record when the run starts (from the BBS's drop file, or with the
// sysop's own values in a LOCAL run) and writes what the BBS reads back when it ends. A
// door reads it (user_name, user_alias, security_level, ansi_graphics, input_text after
// get_input, ...); what it sets is said where a field is (end_reason); the rest belong to
// the kit. Texts are code page 437 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // The caller's last key (or the start of input) in whole seconds of the run's clock
    // (Door::run_clock), never of the wall clock; 0 means not yet set.
    int64_t last_key_time = 0;

    // Door run and interface to the application.
    Text program_name;
    Text program_version;
    Text command_tail;    // the configuration path as written (files are opened as named)
    Text drop_file_path;  // as written, references expanded; its ending in any case is the format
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

struct Machine;        // the host the run is on (the kit's own)
struct DropFileCarry;  // what the drop-file reader keeps for its writer (the kit's own)
class RunClock;        // the clock the run's own time is measured on (the kit's own)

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

    Machine& machine;

private:
    std::unique_ptr<DropFileCarry> carry_;
    std::unique_ptr<RunClock> run_clock_;

public:
    DropFileCarry& carry;
    // Idle time and time in the door are measured on it, so a step of the wall clock
    // neither ends nor lengthens the run.
    const RunClock& run_clock;
    // The configuration file's lines (it stays "open" until exit).
    std::vector<std::string> config_lines;
    // The command line as one upper-cased text, as the switch rules see it.
    std::string command_line;
    // The carrier-loss event is acted on only while armed, by this handler (the kit's
    // on_carrier_lost, registered when it arms the watch).
    bool carrier_watch_armed = false;
    void (*carrier_lost_handler)(Door&) = nullptr;  // never returns
    // The port was opened by start-up (remote run).
    bool port_open = false;
    // Bytes have gone to the caller: the visit has begun, and from now on nothing for
    // the sysop may reach the caller's own line.
    bool caller_reached = false;
    // A plain report line (a refusal, a fatal error) has been written for the sysop.
    bool reported = false;
    // How the run ended, in a few words for the sysop's closing line ("quit", "time
    // used up", ...). The kit sets it; a door may set its own before door_exit.
    std::string end_reason;
};

}  // namespace gw
