// The Wall: a one-line message wall shared by every node of a BBS. A caller reads the
// lines others have left, newest at the bottom, scrolls back through them (the arrow
// keys, Page Up and Page Down, or P and N), and adds one of their own. A line another
// node adds shows up at once; the clock and the minutes left stay live on the top row.
//
// Run it as a BBS would, in the directory that holds (or will hold) WALL.DAT:
//     wall_door WALL.CFG --dropfile /bbs/node1/DOOR.SYS --line fd:5
// or at your own terminal with no caller: wall_door LOCAL
#include <gatewick/door.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

namespace colour = gw::colour;

// WALL.DAT holds one record a line, all of one size, so that every node appends and
// reads whole lines only (the kit's record calls keep it whole): name, date and time,
// node, text, CR LF. The sysop can read it as a text file.
constexpr const char* kWallFile = "WALL.DAT";
constexpr size_t kNameWidth = 25;
constexpr size_t kWhenWidth = 16;  // YYYY-MM-DD HH:MM
constexpr size_t kNodeWidth = 3;
constexpr size_t kTextWidth = 50;
constexpr size_t kRecordSize = kNameWidth + 1 + kWhenWidth + 1 + kNodeWidth + 1 + kTextWidth + 2;

struct Entry {
    std::string name, when, text;
};

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

std::string fitted(const std::string& s, size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string now_text(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string record_of(const gw::Door& door, const std::string& text) {
    std::string node = std::to_string(door.node_number);
    node.insert(0, kNodeWidth - std::min(node.size(), kNodeWidth), ' ');
    return fitted(door.user_name, kNameWidth) + ' ' + fitted(now_text("%Y-%m-%d %H:%M"), kWhenWidth) +
           ' ' + fitted(node, kNodeWidth) + ' ' + fitted(text, kTextWidth) + "\r\n";
}

Entry entry_of(const std::string& record) {
    return {trimmed(record.substr(0, kNameWidth)), record.substr(kNameWidth + 1, kWhenWidth),
            trimmed(record.substr(kNameWidth + 1 + kWhenWidth + 1 + kNodeWidth + 1, kTextWidth))};
}

const gw::RecordFile kWall{kWallFile, kRecordSize};

// Every whole line of the wall (the kit reads them under the nodes' shared lock).
std::vector<Entry> read_wall(gw::Door& door) {
    std::vector<Entry> wall;
    for (const std::string& record : gw::read_records(door, kWall)) wall.push_back(entry_of(record));
    return wall;
}

// The file's size: the tick looks at it every second to see whether a node has added.
off_t wall_size() {
    struct stat st {};
    return ::stat(kWallFile, &st) == 0 ? st.st_size : 0;
}

constexpr int16_t kFirstRow = 4;
constexpr size_t kRows = 15;

struct Screen {
    std::vector<Entry> wall;
    size_t first = 0;  // the wall's line shown on the first row
    off_t size = -1;   // the file's size when last read
};

size_t last_page(const Screen& s) { return s.wall.size() > kRows ? s.wall.size() - kRows : 0; }

void draw_top_row(gw::Door& door) {
    gw::show_text(door, now_text("%H:%M:%S"), {.fg = colour::yellow, .row = 1, .col = 56});
    const int left = gw::minutes_left(door);
    gw::show_text(door, "  " + std::to_string(left) + (left == 1 ? " minute left " : " minutes left "),
                  {.fg = colour::light_cyan});
}

void draw_lines(gw::Door& door, const Screen& s) {
    for (size_t row = 0; row < kRows; ++row) {
        const int16_t r = static_cast<int16_t>(kFirstRow + row);
        if (s.first + row >= s.wall.size()) {
            gw::show_text(door, std::string(78, ' '), {.row = r, .col = 2});
            continue;
        }
        const Entry& e = s.wall[s.first + row];
        gw::show_text(door, e.when.substr(5) + " ", {.fg = colour::dark_grey, .row = r, .col = 2});
        gw::show_text(door, fitted(e.name, 16) + " ", {.fg = colour::light_cyan});
        gw::show_text(door, fitted(e.text, kTextWidth), {.fg = colour::white});
    }
    const std::string where =
        s.wall.empty() ? "The wall is empty: be the first."
                       : "Lines " + std::to_string(s.first + 1) + "-" +
                             std::to_string(std::min(s.first + kRows, s.wall.size())) + " of " +
                             std::to_string(s.wall.size());
    gw::show_text(door, fitted(where, 40), {.fg = colour::dark_grey, .row = 20, .col = 2});
}

void draw_screen(gw::Door& door, const Screen& s) {
    gw::clear_screen(door);
    gw::show_text(door, " THE WALL ", {.fg = colour::black, .bg = colour::cyan, .row = 1, .col = 2});
    gw::show_text(door, " a line from every node", {.fg = colour::light_grey});
    draw_top_row(door);
    gw::show_text(door, std::string(78, '\xcd'), {.fg = colour::blue, .row = 2, .col = 2});
    draw_lines(door, s);
    gw::show_text(door, "[@A@] Add a line  [@Up@/@Down@] Scroll  [@PgUp@/@PgDn@ or @P@/@N@] Page  [@Q@] Quit",
                  {.fg = colour::light_grey, .row = 22, .col = 2, .markup = true});
}

// Reads the wall again; a caller at its end (or sent there) stays at the end as lines
// come.
void reload(gw::Door& door, Screen& s, bool to_end = false) {
    const bool at_end = to_end || s.first >= last_page(s);
    s.size = wall_size();
    s.wall = read_wall(door);
    s.first = at_end ? last_page(s) : std::min(s.first, last_page(s));
}

void add_a_line(gw::Door& door, Screen& s) {
    gw::get_input(door, {.max_length = static_cast<int16_t>(kTextWidth),
                         .echo_fg = colour::white,
                         .prompt = "Your line: ",
                         .prompt_fg = colour::light_green,
                         .row = 21,
                         .column = 2,
                         .echo = true,
                         .eight_bit = true});
    const std::string text = trimmed(door.input_text);
    if (!text.empty()) {
        const int64_t number = gw::append_record(door, kWall, record_of(door, text));
        gw::log(door, door.user_name + " wrote line " + std::to_string(number) + " on the wall: " + text);
    }
    reload(door, s, !text.empty());
    draw_screen(door, s);
}

void scroll(gw::Door& door, Screen& s, long by) {
    const long last = static_cast<long>(last_page(s));
    const long first = std::clamp(static_cast<long>(s.first) + by, 0L, last);
    if (static_cast<size_t>(first) == s.first) return;
    s.first = static_cast<size_t>(first);
    draw_lines(door, s);
}

void wall(gw::Door& door) {
    gw::detect_ansi(door);
    if (!door.remote_ansi) {
        gw::show_text(door, "The Wall needs a terminal with ANSI.", {.newline = true});
        return;
    }
    Screen s;
    reload(door, s);
    draw_screen(door, s);
    // The top row ticks; a line another node adds appears within the second.
    gw::on_tick(door, 1, [&s](gw::Door& d) {
        draw_top_row(d);
        if (wall_size() != s.size) {
            reload(d, s);
            draw_lines(d, s);
        }
    });
    gw::on_low_time(door, 2, [](gw::Door& d) {
        gw::show_text(d, "Two minutes left: time to leave your line.",
                      {.fg = colour::light_red, .beep = true, .row = 23, .col = 2});
    });
    const long page = static_cast<long>(kRows);
    for (;;) {
        const std::string key = gw::wait_for_key(door);
        switch (gw::key_code(key)) {
            case 0x4800: scroll(door, s, -1); break;        // Up
            case 0x5000: scroll(door, s, +1); break;        // Down
            case 0x4900: case 'p': case 'P': scroll(door, s, -page); break;  // Page Up
            case 0x5100: case 'n': case 'N': scroll(door, s, +page); break;  // Page Down
            case 0x4700: scroll(door, s, -static_cast<long>(s.wall.size())); break;  // Home
            case 0x4F00: scroll(door, s, +static_cast<long>(s.wall.size())); break;  // End
            case 'a': case 'A': add_a_line(door, s); break;
            case 'q': case 'Q':
                gw::on_tick(door, 0, {});
                gw::show_text(door, "See you on the wall, " + door.user_first_name + ".",
                              {.fg = colour::yellow, .row = 23, .col = 2, .newline = true});
                return;
            default: break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return gw::run_door(argc, argv,
                        {.command = "wall_door", .name = "The Wall", .version = "1.0",
                         .local_farewell = "The wall stays up."},
                        wall);
}
