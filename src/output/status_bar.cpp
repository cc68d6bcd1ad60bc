// The sysop's status bar on rows 24 and 25, drawn with direct screen operations (never
// through the ANSI stream, so the arrow glyphs 24..27 show as arrows), and the door's
// time figures, which every call brings up to date.
#include "output/status_bar.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/cp437.h"

namespace gw {

namespace {

using namespace gw::literals;

constexpr int kBarTop = 24;
constexpr int kBarBottom = 25;
constexpr int kMinutesPerDay = 1440;

// Writes cells at a cursor of its own, clipped at column 80: writing the screen's
// corner through the teletype path would scroll the whole screen.
class BarWriter {
public:
    explicit BarWriter(PcScreen& screen) : screen_(screen) {}

    void at(int row, int col) {
        row_ = row;
        col_ = col;
    }
    void colour(int fg, int bg) { screen_.set_colour(fg, bg); }
    void write(std::string_view text) {
        screen_.put_cells(row_, col_, text, screen_.attribute());
        col_ += static_cast<int>(text.size());
    }
    int col() const { return col_; }

private:
    PcScreen& screen_;
    int row_ = kBarTop, col_ = 1;
};

std::string right_aligned(int value, size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// Minutes in the bar's field: four places (70..73) above 999, else three (71..73).
void write_minutes(BarWriter& bar, int row, int value) {
    if (value > 999) {
        bar.at(row, 70);
        bar.write(right_aligned(value, 4));
    } else {
        bar.at(row, 71);
        bar.write(right_aligned(value, 3));
    }
}

std::string times_on_text(int value) {
    std::string s = std::to_string(value < 0 ? -value : value);
    if (value >= 1000) return s.insert(s.size() - 3, ",");
    if (value >= 10) return s;
    return (value < 0 ? "-" : " ") + s + " ";
}

bool pcboard_type(const Door& door) {
    return door.drop_file_type == kPcboardSys || door.drop_file_type == kUsersSys;
}

// Both variants start alike: the whole screen as window, two blank rows in black on
// white and the node number in yellow on red.
void begin_rows(Door& door, BarWriter& bar) {
    PcScreen& screen = door.machine.screen;
    screen.set_window(1, PcScreen::kRows);
    screen.place_cursor(kBarTop, 1, false);
    bar.colour(0, 7);
    for (int row = kBarTop; row <= kBarBottom; ++row) {
        bar.at(row, 1);
        bar.write(std::string(PcScreen::kCols, ' '));
    }
    bar.at(kBarTop, 1);
    bar.colour(14, 4);
    bar.write(std::to_string(door.node_number) + (door.node_number < 10 ? " " : ""));
    bar.colour(0, 7);
}

void end_rows(Door& door) {
    PcScreen& screen = door.machine.screen;
    screen.set_window(1, 23);
    screen.set_colour(15, 0);
    screen.place_cursor(door.cursor_row, door.cursor_column, true);
}

}  // namespace

void update_time_figures(Door& door) {
    // Counted on the run's clock: a step of the wall clock moves no figure.
    const DateTime now_time = door.kit.run_clock.now();
    int now = now_time.hour * 60 + now_time.minute;
    if (now < door.door_start_minute) now += kMinutesPerDay;  // the run passed midnight
    door.minutes_in_door = static_cast<int16_t>(now - door.door_start_minute);
    int used = now - door.logon_minute;
    if (used < 0) used += kMinutesPerDay;
    door.minutes_used = static_cast<int16_t>(used);
    const int left = door.minutes_remaining - door.time_adjust - door.minutes_in_door;
    // Held at the top of the 16-bit range: a wrapped figure would read as time run out.
    door.time_left = static_cast<int16_t>(left < 1 ? 0 : std::min(left, int{INT16_MAX}));
}

void draw_status_bar(Door& door) {
    update_time_figures(door);
    if (!door.local_display_on) return;

    door.help_line_shown = false;
    BarWriter bar(door.machine.screen);
    begin_rows(door, bar);

    // Row 24: node, speed, caller, the door's name, minutes used, logon time.
    bar.write("(" + door.baud_rate + (!door.local_mode && door.error_corrected ? "E" : "") + ") " +
              door.user_name);
    const std::string name = door.program_name + door.program_version;
    int name_col = (79 - static_cast<int>(name.size())) / 2;
    if (name_col < bar.col()) name_col = bar.col() + 2;
    bar.at(kBarTop, name_col);
    bar.write(name);
    write_minutes(bar, kBarTop, door.minutes_used);
    if (pcboard_type(door)) {
        bar.at(kBarTop, 74);
        bar.colour(16, 7);
        bar.write(door.sysop_next_flag);
        bar.colour(0, 7);
    }
    bar.at(kBarTop, 75);
    bar.write(door.logon_time);

    // Row 25: terminal, last call, level, calls, files, help hint, time left, clock.
    bar.at(kBarBottom, 1);
    bar.write(door.remote_ansi ? "G" : "A");
    bar.at(kBarBottom, 3);
    bar.write("(" + door.last_call_date + ")  ");
    bar.at(kBarBottom, 15);
    // The count in the parentheses is never kept by the door: always 0.
    bar.write("Sec(0)=" + std::to_string(door.security_level));
    bar.at(kBarBottom, 27);
    bar.write("Times On=" + times_on_text(door.times_on));
    bar.write("  Up:Dn=" + std::to_string(door.total_uploads) + ":" +
              std::to_string(door.total_downloads));
    bar.at(kBarBottom, 60);
    bar.write("HOME=Help");
    write_minutes(bar, kBarBottom, door.time_left);
    bar.at(kBarBottom, 75);
    bar.write(door.machine.clock.now().clock_text().substr(0, 5));

    end_rows(door);
}

void toggle_help_line(Door& door) {
    if (door.help_line_shown) {
        door.help_line_shown = false;
        if (door.local_display_on) draw_status_bar(door);
        return;
    }
    door.help_line_shown = true;
    if (!door.local_display_on) return;

    BarWriter bar(door.machine.screen);
    begin_rows(door, bar);
    if (pcboard_type(door))
        bar.write("ALT-N = NEXT   ALT-X = DOS    ↑ = Time+   ↓ = Time-   → = Level+   ← = Level-"_cp437);
    else
        bar.write(
            " ↑ = Add Time     ↓ = Subtract Time     → = Add Level     ← = Subtract Level "_cp437);
    bar.at(kBarBottom, 1);
    bar.write("  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
    struct Toggle {
        int col;
        bool on;
    };
    for (const Toggle t : {Toggle{12, door.printer_on}, Toggle{24, door.page_bell_on},
                           Toggle{47, door.caller_alarm_on}}) {
        bar.at(kBarBottom, t.col);
        bar.write(t.on ? "Y" : "N");
    }
    end_rows(door);
}

}  // namespace gw
