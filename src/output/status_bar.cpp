// The sysop's status bar on rows 24 and 25, drawn with direct screen operations (never
// through the ANSI stream, so the arrow glyphs 24..27 show as arrows), and the door's
// time figures, which every call brings up to date.
#include "output/status_bar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace gw {

namespace {

using namespace gw::literals;

constexpr int kBarTop = 24;
constexpr int kBarBottom = 25;
constexpr int kMinutesPerDay = 1440;
constexpr std::string_view kBlankRow =
    "                                                                                ";
static_assert(kBlankRow.size() == PcScreen::kCols);

// Writes the two rows at a cursor of its own, clipped at column 80 (writing the
// screen's corner through the teletype path would scroll the whole screen). The rows
// are composed here and go onto the screen at the end as runs of one colour.
class BarWriter {
public:
    explicit BarWriter(PcScreen& screen) : screen_(screen) {}

    void at(int row, int col) {
        row_ = row;
        col_ = col;
    }
    void colour(int fg, int bg) {
        screen_.set_colour(fg, bg);
        attr_ = screen_.attribute();
    }
    void write(std::string_view text) {
        if (col_ >= 1 && col_ <= PcScreen::kCols) {
            const auto from = static_cast<size_t>(col_ - 1);
            const size_t n = std::min(text.size(), PcScreen::kCols - from);
            Row& r = rows_[row_ - kBarTop];
            std::copy_n(text.data(), n, r.ch.data() + from);
            std::fill_n(r.attr.data() + from, n, attr_);
        }
        col_ += static_cast<int>(text.size());
    }
    // A number, right-aligned in width places (blanks before it).
    void write(int value, int width = 0) {
        char digits[12];
        const auto n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        for (int pad = width - n; pad > 0; --pad) write(" ");
        write(std::string_view(digits, static_cast<size_t>(n)));
    }
    int col() const { return col_; }
    // Both rows onto the screen.
    void put() {
        for (int row = kBarTop; row <= kBarBottom; ++row) {
            const Row& r = rows_[row - kBarTop];
            for (size_t from = 0; from < r.ch.size();) {
                size_t to = from + 1;
                while (to < r.ch.size() && r.attr[to] == r.attr[from]) ++to;
                screen_.put_cells(row, static_cast<int>(from) + 1, std::string_view(r.ch.data() + from, to - from),
                                  r.attr[from]);
                from = to;
            }
        }
    }

private:
    struct Row {
        std::array<char, PcScreen::kCols> ch{};
        std::array<uint8_t, PcScreen::kCols> attr{};
    };
    PcScreen& screen_;
    int row_ = kBarTop, col_ = 1;
    uint8_t attr_ = 0;
    std::array<Row, 2> rows_{};
};

// Minutes in the bar's field: four places (70..73) above 999, else three (71..73).
void write_minutes(BarWriter& bar, int row, int value) {
    const int width = value > 999 ? 4 : 3;
    bar.at(row, 74 - width);
    bar.write(value, width);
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
        bar.write(kBlankRow);
    }
    bar.at(kBarTop, 1);
    bar.colour(14, 4);
    bar.write(door.node_number);
    if (door.node_number < 10) bar.write(" ");
    bar.colour(0, 7);
}

void end_rows(Door& door, BarWriter& bar) {
    bar.put();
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
    bar.write("(");
    bar.write(door.baud_rate);
    if (!door.local_mode && door.error_corrected) bar.write("E");
    bar.write(") ");
    bar.write(door.user_name);
    int name_col = (79 - static_cast<int>(door.program_name.size() + door.program_version.size())) / 2;
    if (name_col < bar.col()) name_col = bar.col() + 2;
    bar.at(kBarTop, name_col);
    bar.write(door.program_name);
    bar.write(door.program_version);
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
    bar.write("(");
    bar.write(door.last_call_date);
    bar.write(")  ");
    bar.at(kBarBottom, 15);
    // The count in the parentheses is never kept by the door: always 0.
    bar.write("Sec(0)=");
    bar.write(door.security_level);
    bar.at(kBarBottom, 27);
    bar.write("Times On=");
    bar.write(times_on_text(door.times_on));
    bar.write("  Up:Dn=");
    bar.write(door.total_uploads);
    bar.write(":");
    bar.write(door.total_downloads);
    bar.at(kBarBottom, 60);
    bar.write("HOME=Help");
    write_minutes(bar, kBarBottom, door.time_left);
    bar.at(kBarBottom, 75);
    bar.write(std::string_view(door.machine.clock.now().clock_text()).substr(0, 5));

    end_rows(door, bar);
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
    end_rows(door, bar);
}

}  // namespace gw
