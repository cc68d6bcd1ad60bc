// PCBOARD.SYS, USERS.SYS, PCBOARD.DAT and the user file: byte images of a PCBoard node
// read at start-up and written back after a run, every byte compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "door/exit.h"
#include "door/input.h"
#include "door/start.h"
#include "dropfiles/pcboard.h"
#include "output/status_bar.h"
#include "dropfiles/registry.h"
#include "dropfiles_fixture.h"
#include "support/harness.h"

namespace gw {
namespace {

using namespace droptest;

// A record image: every byte starts as a pattern so that a byte the door should not touch
// is recognisable, then the fields are set.
struct Image {
    std::string b;
    Image(size_t size, int seed) : b(size, '\0') {
        for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + seed * 17 + 5) & 0xFF);
    }
    Image& text(size_t off, std::string_view s) {
        b.replace(off, s.size(), s);
        return *this;
    }
    // Text padded with pad to len.
    Image& field(size_t off, std::string_view s, size_t len, char pad = ' ') {
        std::string v(s);
        v.resize(len, pad);
        return text(off, v);
    }
    Image& i16(size_t off, int v) {
        b[off] = static_cast<char>(v & 0xFF);
        b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    Image& byte(size_t off, int v) {
        b[off] = static_cast<char>(v);
        return *this;
    }
};

Image pcboard_sys() {
    Image s(128, 1);
    s.text(0, "-1").text(2, " 0").text(4, "-1").text(6, " 0").text(8, " ").text(9, "-1");
    s.text(11, "Y").text(12, "U").text(13, "38400").text(18, "14400").i16(23, 3);
    s.field(25, "JOHN", 15).field(40, "SECRET", 12).i16(52, 600).i16(54, 5).text(56, "10:00");
    s.i16(61, 90).i16(63, 100).text(65, "1").text(80, "  12").field(84, "JOHN DOE", 25);
    s.i16(109, 85).byte(111, 2).text(125, "1");
    return s;
}

Image user_record(int seed) {
    Image u(400, seed);
    u.field(25, "SPRINGFIELD, IL", 24).field(61, "217-555-0101", 13).field(74, "217-555-0102", 13);
    u.text(87, "961220").text(98, "N").text(99, "Z").text(101, "961219").byte(107, 20);
    u.i16(108, 42).byte(110, 23).i16(111, 7).i16(113, 12).field(123, "LIKES ANSI ART", 30);
    u.text(185, "991231");
    return u;
}

// Four users; the caller is record 3.
std::string user_file(const Image& third) {
    return user_record(11).b + user_record(12).b + third.b + user_record(14).b;
}

Image users_sys(int version) {
    Image u(version >= 1500 ? 285 : 258, 7);
    u.i16(0, version).byte(39, 0).field(40, "JOHN DOE", 26, '\0');
    u.field(66, "SPRINGFIELD, IL", 25, '\0').field(91, "SECRET", 13, '\0');
    u.field(104, "217-555-0101", 14).field(118, "217-555-0102", 14).text(134, "09:58 ");
    u.byte(140, 1).text(141, "Z").i16(145, 20).i16(147, 42).byte(149, 23).i16(150, 7).i16(152, 12);
    u.field(158, "LIKES ANSI ART", 31, '\0').i16(220, 15).i16(222, 0);
    if (version >= 1500) u.text(258, "1").field(259, "JD", 26, '\0');
    return u;
}

std::vector<std::string> pcboard_dat_lines(std::string users_path = "C:\\PCB\\MAIN\\USERS") {
    std::vector<std::string> lines;
    for (int i = 1; i <= 130; ++i) lines.push_back("LINE " + std::to_string(i));
    lines[28] = std::move(users_path);
    lines[77] = "-1";
    return lines;
}

// A PCBoard node: node2/ beside the door, the user file on drive C:.
struct Node {
    DropRun r;
    Image sys = pcboard_sys();
    Image user = user_record(13);
    Node() { r.env["GATEWICK_DRIVE_C"] = (r.dir / "cdrive").string(); }
    void install(bool type2, int version = 1500) {
        r.put("node2/pcboard.sys", sys.b);
        r.put("node2/pcboard.dat", crlf(pcboard_dat_lines()));
        r.put("cdrive/pcb/main/users", user_file(user));
        if (type2) r.put("node2/users.sys", users_sys(version).b);
        r.door.drop_file_path = type2 ? "NODE2\\USERS.SYS" : "NODE2\\PCBOARD.SYS";
    }
    std::string users() const { return r.get("cdrive/pcb/main/users"); }
};

// The run between reading and writing: 23 minutes used, 62 left, the sysop gave 10
// minutes, raised the level by one, switched the display off and the printer and alarm
// on, the page bell off, and asked for the node next.
void run_effects(Door& d) {
    d.minutes_used = 23;
    d.time_left = 62;
    d.time_adjust = -10;
    d.security_level += 1;
    d.local_display_on = false;
    d.printer_on = true;
    d.page_bell_on = false;
    d.caller_alarm_on = true;
    d.sysop_next_flag = "N";
}

// The caller of the node above as PCBOARD.SYS and the user record give it.
const std::string kCallerState =
    "type=1 name=JOHN DOE|first=JOHN|level=20 mins=85 node=2 port=1 baud=14400|locked=38400|"
    "ansi=1 remote_ansi=0 logon=10:00/600 times=42 last=12-20-96 up=7 dn=12 ec=1 display=1";

TEST(PcboardSys, ReadsTheNodeAndTheUserRecord) {
    Node n;
    n.install(false);
    read_pcboard_sys(n.r.door);
    const Door& d = n.r.door;
    EXPECT_EQ(state_of(d), kCallerState);
    EXPECT_FALSE(d.printer_on);
    EXPECT_TRUE(d.page_bell_on);
    EXPECT_FALSE(d.caller_alarm_on);
    EXPECT_EQ(d.sysop_next_flag, "");
    EXPECT_EQ(d.graphics_mode, "Y");
    EXPECT_EQ(d.user_record_number, 3);
    EXPECT_EQ(d.user_password, "SECRET");
    EXPECT_EQ(d.minutes_used, 5);
    EXPECT_EQ(d.time_allowed, 90);
    EXPECT_EQ(d.download_bytes_allowed, 102400);
    EXPECT_EQ(d.conference_text, "1");
    EXPECT_EQ(d.user_city, "SPRINGFIELD, IL");
    EXPECT_EQ(d.data_phone, "217-555-0101");
    EXPECT_EQ(d.home_phone, "217-555-0102");
    EXPECT_EQ(d.expert_text, "N");
    EXPECT_EQ(d.default_protocol, "Z");
    EXPECT_EQ(d.last_scan_date, "961219");
    EXPECT_EQ(d.screen_lines, 23);
    EXPECT_EQ(d.user_comment, std::string("LIKES ANSI ART") + std::string(16, ' '));
    EXPECT_EQ(d.expiration_date, "991231");
    EXPECT_EQ(d.carry.pcboard.pcboard_dat_path, "NODE2\\PCBOARD.DAT");
    EXPECT_EQ(d.carry.pcboard.pcb_users_path, "C:\\PCB\\MAIN\\USERS");
    EXPECT_EQ(d.carry.pcboard.pcboard_dat_line78, -1);
    EXPECT_EQ(d.carry.pcboard.user_record_offset, 800);
}

TEST(PcboardSys, WritesBackEveryByte) {
    Node n;
    n.install(false);
    const std::string users_before = n.users();
    read_pcboard_sys(n.r.door);
    run_effects(n.r.door);
    write_pcboard_sys(n.r.door);

    Image sys = pcboard_sys();
    sys.text(0, " 0").text(2, "-1").text(4, " 0").text(6, "-1").text(8, "N");
    sys.i16(54, 23).text(80, "12  ").i16(109, 62);  // 63 stays 100 (K)
    EXPECT_EQ(n.r.get("node2/pcboard.sys"), sys.b);

    Image user = user_record(13);
    user.byte(107, 21);
    EXPECT_EQ(n.users(), user_file(user));
    EXPECT_EQ(n.users().substr(0, 800), users_before.substr(0, 800));
    EXPECT_FALSE(n.r.has("node2/users.sys"));
}

TEST(PcboardSys, NoAnsiUnlessY) {
    for (char c : std::string("7N y")) {
        Node n;
        n.sys.byte(11, c);
        n.install(false);
        read_pcboard_sys(n.r.door);
        EXPECT_FALSE(n.r.door.ansi_graphics) << c;
        EXPECT_EQ(n.r.door.graphics_mode, "N");
        write_pcboard_sys(n.r.door);
        EXPECT_EQ(n.r.get("node2/pcboard.sys")[11], 'N') << c;
    }
}

TEST(PcboardSys, SysopNextFlagAndLocalCaller) {
    Node n;
    n.sys.text(8, "X").text(18, "local").text(125, "0");
    n.install(false);
    read_pcboard_sys(n.r.door);
    EXPECT_EQ(n.r.door.sysop_next_flag, "X");
    EXPECT_EQ(n.r.door.baud_rate, "LOCAL");
    EXPECT_EQ(n.r.door.com_port, 0);
    n.r.door.sysop_next_flag = "";  // cleared: written as a blank
    write_pcboard_sys(n.r.door);
    EXPECT_EQ(n.r.get("node2/pcboard.sys")[8], ' ');
}

TEST(PcboardSys, OnlyMinusOneIsTrueAndThePortIsItsDigit) {
    const std::pair<const char*, bool> flags[] = {
        {"-1", true}, {" 0", false}, {"1-", false}, {"-0", false}, {" 1", false}, {"  ", false}};
    const std::pair<char, int> ports[] = {{'1', 1}, {'9', 9}, {'0', 0}, {' ', 0}, {'A', 0}};
    for (auto [text, expect] : flags) {
        Node n;
        n.sys.text(0, text).text(2, text).text(4, text).text(6, text).text(9, text);
        n.install(false);
        read_pcboard_sys(n.r.door);
        const Door& d = n.r.door;
        EXPECT_EQ(d.local_display_on, expect) << text;
        EXPECT_EQ(d.printer_on, expect) << text;
        EXPECT_EQ(d.page_bell_on, expect) << text;
        EXPECT_EQ(d.caller_alarm_on, expect) << text;
        EXPECT_EQ(d.error_corrected, expect) << text;
    }
    for (auto [digit, expect] : ports) {
        Node n;
        n.sys.byte(125, digit);
        n.install(false);
        read_pcboard_sys(n.r.door);
        EXPECT_EQ(n.r.door.com_port, expect) << digit;
    }
}

TEST(PcboardSys, DownloadLimitInKilobytes) {
    Node n;
    n.install(false);
    read_pcboard_sys(n.r.door);
    EXPECT_EQ(n.r.door.download_bytes_allowed, 102400);
    n.r.door.download_bytes_allowed = 51300;  // 50.1 K: integer division
    write_pcboard_sys(n.r.door);
    std::string sys = n.r.get("node2/pcboard.sys");
    EXPECT_EQ(static_cast<uint8_t>(sys[63]), 50);
    EXPECT_EQ(sys[64], 0);
}

TEST(PcboardSys, LfOnlyPcboardDatAndPcbdatVariable) {
    {
        Node n;
        n.install(false);
        n.r.put("node2/pcboard.dat", lf(pcboard_dat_lines()));
        read_pcboard_sys(n.r.door);
        EXPECT_EQ(n.r.door.carry.pcboard.pcb_users_path, "C:\\PCB\\MAIN\\USERS");
        EXPECT_EQ(n.r.door.times_on, 42);
    }
    {
        Node n;
        n.install(false);
        n.r.put("node2/pcboard.dat", "not this one\r\n");
        n.r.put("cdrive/pcb/pcboard.dat", crlf(pcboard_dat_lines("C:\\PCB\\OTHER\\USERS")));
        Image other = user_record(13);
        other.byte(107, 99);
        n.r.put("cdrive/pcb/other/users", user_file(other));
        n.r.env["PCBDAT"] = "C:\\PCB\\PCBOARD.DAT";
        read_pcboard_sys(n.r.door);
        EXPECT_EQ(n.r.door.carry.pcboard.pcboard_dat_path, "C:\\PCB\\PCBOARD.DAT");
        EXPECT_EQ(n.r.door.security_level, 99);
    }
}

TEST(PcboardSys, ExactlyOneHundredNineteenLinesAreEnough) {
    Node n;
    n.install(false);
    n.r.put("node2/pcboard.dat", crlf(first_lines(pcboard_dat_lines(), 119)));
    read_pcboard_sys(n.r.door);
    EXPECT_EQ(n.r.door.security_level, 20);
}

TEST(PcboardSys, RecordNumbersAboveThirtyTwoThousand) {
    Node n;
    n.sys.i16(23, 40000);
    n.install(false);
    std::string host = (n.r.dir / "cdrive/pcb/main/users").string();
    std::filesystem::resize_file(host, 40000LL * 400);
    Image rec = user_record(40);
    n.r.files.write_at(host, 39999LL * 400, rec.b);
    read_pcboard_sys(n.r.door);
    EXPECT_EQ(n.r.door.times_on, 42);
    run_effects(n.r.door);
    write_pcboard_sys(n.r.door);
    rec.byte(107, 21);
    EXPECT_EQ(n.r.files.read_at(host, 39999LL * 400, 400), rec.b);
    EXPECT_EQ(std::filesystem::file_size(host), 40000ULL * 400);
}

TEST(UsersSys, ReadsUsersSysOverPcboardSys) {
    Node n;
    n.sys.field(84, "SOMEONE ELSE", 25).field(40, "OTHERPW", 12).i16(54, 77);
    n.user.field(25, "OLD TOWN", 24).byte(107, 10).i16(108, 3);
    n.install(true);
    read_users_sys(n.r.door);
    const Door& d = n.r.door;
    EXPECT_EQ(state_of(d), state_with(kCallerState, "type=1", "type=2"));
    EXPECT_EQ(d.user_city, "SPRINGFIELD, IL");
    EXPECT_EQ(d.user_password, "SECRET");
    EXPECT_EQ(d.minutes_used, 0);  // not read for USERS.SYS
    EXPECT_EQ(d.expert_text, "Y");
    EXPECT_EQ(d.default_protocol, "Z");
    EXPECT_EQ(d.screen_lines, 23);
    EXPECT_EQ(d.user_comment, "LIKES ANSI ART");
    EXPECT_EQ(d.user_alias, "JD");
    EXPECT_EQ(d.carry.pcboard.time_used_before, 15);
    EXPECT_EQ(d.carry.pcboard.users_sys_version, 1500);
    EXPECT_EQ(d.carry.pcboard.users_sys_record.size(), 285u);
    EXPECT_EQ(d.carry.pcboard.pcboard_dat_path, "NODE2\\PCBOARD.DAT");
}

TEST(UsersSys, WritesBackAllThreeFiles) {
    Node n;
    n.user.field(25, "OLD TOWN", 24).byte(98, 'N').byte(107, 10).i16(108, 3).field(123, "OLD", 30);
    n.install(true);
    read_users_sys(n.r.door);
    run_effects(n.r.door);
    n.r.clock.advance_ms(15 * 60 * 1000);  // the caller leaves at 10:45
    write_users_sys(n.r.door);

    Image sys = pcboard_sys();
    sys.text(0, " 0").text(2, "-1").text(4, " 0").text(6, "-1").text(8, "N");
    sys.i16(54, 23).i16(109, 62);  // offset 80 is not written for USERS.SYS
    EXPECT_EQ(n.r.get("node2/pcboard.sys"), sys.b);

    Image user = user_record(13);  // the USERS.SYS values, at the user file's widths
    user.field(25, "SPRINGFIELD, IL", 24).text(98, "Y").byte(107, 21).i16(108, 42);
    user.field(123, "LIKES ANSI ART", 30);
    EXPECT_EQ(n.users(), user_file(user));

    Image us = users_sys(1500);
    us.byte(39, 1).text(134, "10:45 ").i16(145, 21).i16(220, 5).i16(222, 36524);
    us.field(259, "JD", 26);
    EXPECT_EQ(n.r.get("node2/users.sys"), us.b);
}

TEST(UsersSys, Version1499UsesTheShortRecord) {
    Node n;
    n.install(true, 1499);
    Image file(300, 9);  // a longer file: only its first 258 bytes are the record
    file.text(0, users_sys(1499).b).text(258, "1").field(259, "NOT READ", 26);
    n.r.put("node2/users.sys", file.b);
    read_users_sys(n.r.door);
    EXPECT_EQ(n.r.door.user_alias, "");
    EXPECT_EQ(n.r.door.carry.pcboard.users_sys_record.size(), 258u);
    n.r.door.time_left = 62;
    write_users_sys(n.r.door);
    Image expect = file;
    expect.byte(39, 1).text(134, "10:30 ").i16(222, 36524);
    EXPECT_EQ(n.r.get("node2/users.sys"), expect.b);
}

TEST(UsersSys, AliasZeroIsEmptiedAndWrittenAsBlanks) {
    Node n;
    n.install(true);
    Image us = users_sys(1500);
    us.text(258, "0");
    n.r.put("node2/users.sys", us.b);
    read_users_sys(n.r.door);
    EXPECT_EQ(n.r.door.user_alias, "");
    write_users_sys(n.r.door);
    EXPECT_EQ(n.r.get("node2/users.sys").substr(258), "0" + std::string(26, ' '));
}

TEST(UsersSys, TimeUsedChangesOnlyByTheAdjustment) {
    const std::pair<int, int> cases[] = {{0, 15}, {-10, 5}, {20, 35}};
    for (auto [adjust, expect] : cases) {
        Node n;
        n.install(true);
        read_users_sys(n.r.door);
        n.r.door.time_adjust = static_cast<int16_t>(adjust);
        n.r.door.minutes_used = 44;
        write_users_sys(n.r.door);
        std::string us = n.r.get("node2/users.sys");
        EXPECT_EQ(static_cast<uint8_t>(us[220]) | (static_cast<uint8_t>(us[221]) << 8), expect)
            << adjust;
        EXPECT_EQ(static_cast<uint8_t>(n.r.get("node2/pcboard.sys")[54]), 44);
    }
}

TEST(UsersSys, ExpirationDayNumber) {
    const std::pair<const char*, int> cases[] = {
        {"991231", 36524}, {"800101", 29221}, {"050101", 1827}, {"      ", 0}, {"991399", 36159 + 99}};
    for (auto [date, expect] : cases) {
        Node n;
        n.user.text(185, date);
        n.install(true);
        read_users_sys(n.r.door);
        write_users_sys(n.r.door);
        std::string us = n.r.get("node2/users.sys");
        EXPECT_EQ(static_cast<uint8_t>(us[222]) | (static_cast<uint8_t>(us[223]) << 8), expect)
            << date;
    }
}

TEST(DayNumber, Examples) {
    EXPECT_EQ(day_number(1980, 1, 1), 29221);
    EXPECT_EQ(day_number(1999, 12, 31), 36524);
    EXPECT_EQ(day_number(2026, 12, 21), 46376);
    EXPECT_EQ(day_number(1905, 1, 1), 1827);
    EXPECT_EQ(day_number(1999, 13, 31), 36159 + 31);  // no month adds nothing
    EXPECT_EQ(day_number(1999, 0, 31), 36159 + 31);
}

TEST(PcboardDates, TurningBothWays) {
    EXPECT_EQ(yymmdd_to_mm_dd_yy("961220"), "12-20-96");
    EXPECT_EQ(mm_dd_yy_to_yymmdd("12-20-96"), "961220");
    EXPECT_EQ(yymmdd_to_mm_dd_yy(""), "--");
}

TEST(PcboardDates, AMalformedDateKeepsItsBytes) {
    Node n;
    n.user.text(87, "  12  ");
    n.install(false);
    read_pcboard_sys(n.r.door);
    write_pcboard_sys(n.r.door);
    EXPECT_EQ(n.users().substr(800 + 87, 6), "  12  ");
}

// ---- failures ----------------------------------------------------------------------------

TEST(PcboardFailures, EmptySpeedEndsAtOnceWithNothingWritten) {
    for (bool type2 : {false, true}) {
        Node n;
        n.sys.text(18, "     ");
        n.install(type2);
        std::string sys = n.r.get("node2/pcboard.sys"), users = n.users();
        EXPECT_THROW(type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door), ProgramEnd);
        EXPECT_EQ(n.r.error_log(), "");
        EXPECT_EQ(n.r.screen.bells(), 0);
        EXPECT_EQ(n.r.get("node2/pcboard.sys"), sys);
        EXPECT_EQ(n.users(), users);
    }
}

TEST(PcboardFailures, UsersSysWithoutAWholePcboardSys) {
    for (int size : {-1, 0, 127}) {
        Node n;
        n.install(true);
        if (size < 0)
            std::filesystem::remove(n.r.dir / "node2/pcboard.sys");
        else
            n.r.put("node2/pcboard.sys", n.sys.b.substr(0, static_cast<size_t>(size)));
        int64_t before = n.r.clock.monotonic_ms();
        EXPECT_THROW(read_users_sys(n.r.door), ProgramEnd);
        EXPECT_NE(n.r.screen.dump_text().find("Error reading PCBOARD.SYS"), std::string::npos);
        EXPECT_EQ(n.r.screen.bells(), 1);
        EXPECT_GE(n.r.clock.monotonic_ms() - before, 3900);
        EXPECT_EQ(n.r.error_log(), "");
        EXPECT_EQ(n.r.get("node2/users.sys"), users_sys(1500).b);
    }
}

struct FatalCase {
    const char* what;
    std::function<void(Node&)> setup;
    bool type2;
    int code;
    int location;
};

class PcboardFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(PcboardFatal, EndsInTheFatalReport) {
    const FatalCase& c = GetParam();
    Node n;
    n.install(c.type2);
    c.setup(n);
    EXPECT_THROW(c.type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door), ProgramEnd);
    EXPECT_EQ(n.r.error_log().rfind(log_prefix(c.code, c.location), 0), 0u) << n.r.error_log();
}

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(
    Cases, PcboardFatal,
    ::testing::Values(
        FatalCase{"no_PCBOARD_SYS", [](Node& n) { std::filesystem::remove(n.r.dir / "node2/pcboard.sys"); },
                  false, 53, 50},
        FatalCase{"short_PCBOARD_SYS", [](Node& n) { n.r.put("node2/pcboard.sys", n.sys.b.substr(0, 100)); },
                  false, 62, 51},
        FatalCase{"no_PCBOARD_DAT", [](Node& n) { std::filesystem::remove(n.r.dir / "node2/pcboard.dat"); },
                  false, 53, 52},
        FatalCase{"no_PCBOARD_DAT_USERS_SYS",
                  [](Node& n) { std::filesystem::remove(n.r.dir / "node2/pcboard.dat"); }, true, 53, 52},
        FatalCase{"118_lines", [](Node& n) {
                      n.r.put("node2/pcboard.dat", crlf(first_lines(pcboard_dat_lines(), 118)));
                  }, false, 62, 52},
        FatalCase{"record_0", [](Node& n) {
                      n.sys.i16(23, 0);
                      n.r.put("node2/pcboard.sys", n.sys.b);
                  }, false, 63, 53},
        FatalCase{"record_past_the_end", [](Node& n) {
                      n.sys.i16(23, 5);
                      n.r.put("node2/pcboard.sys", n.sys.b);
                  }, true, 63, 53},
        FatalCase{"last_record_cut_short", [](Node& n) {
                      n.r.put("cdrive/pcb/main/users", user_file(n.user).substr(0, 1500));
                      n.sys.i16(23, 4);
                      n.r.put("node2/pcboard.sys", n.sys.b);
                  }, false, 63, 53},
        FatalCase{"no_user_file", [](Node& n) { std::filesystem::remove(n.r.dir / "cdrive/pcb/main/users"); },
                  false, 53, 53},
        FatalCase{"no_user_directory", [](Node& n) { std::filesystem::remove_all(n.r.dir / "cdrive/pcb/main"); },
                  false, 76, 53},
        FatalCase{"no_USERS_SYS", [](Node& n) { std::filesystem::remove(n.r.dir / "node2/users.sys"); },
                  true, 53, 54},
        FatalCase{"short_USERS_SYS", [](Node& n) {
                      n.r.put("node2/users.sys", users_sys(1499).b.substr(0, 200));
                  }, true, 62, 54},
        FatalCase{"version_1500_in_258_bytes", [](Node& n) {
                      n.r.put("node2/users.sys", users_sys(1500).b.substr(0, 258));
                  }, true, 62, 54}),
    [](const ::testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.what); });

TEST(PcboardFailures, LevelOrPageLengthThatDoNotFitWriteNothing) {
    struct Case {
        int32_t level;
        int16_t lines;
    };

    for (bool type2 : {false, true}) {
        for (Case c : {Case{256, 23}, Case{-1, 23}, Case{20, 256}, Case{20, -1}}) {
            Node n;
            n.install(type2);
            type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door);
            std::string sys = n.r.get("node2/pcboard.sys"), users = n.users(),
                        us = n.r.get("node2/users.sys");
            run_effects(n.r.door);
            n.r.door.security_level = c.level;
            n.r.door.screen_lines = c.lines;
            EXPECT_THROW(type2 ? write_users_sys(n.r.door) : write_pcboard_sys(n.r.door), ProgramEnd);
            EXPECT_EQ(n.r.error_log().rfind(log_prefix(5, 55), 0), 0u) << n.r.error_log();
            EXPECT_EQ(n.r.get("node2/pcboard.sys"), sys);
            EXPECT_EQ(n.users(), users);
            EXPECT_EQ(n.r.get("node2/users.sys"), us);
        }
    }
}

TEST(PcboardRegistry, TypesOneAndTwoHaveTheirReadersAndWriters) {
    const DropFormat* one = choose_drop_format("C:\\PCB\\NODE2\\PCBOARD.SYS");
    const DropFormat* two = choose_drop_format("C:\\PCB\\NODE2\\USERS.SYS");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->type, kPcboardSys);
    EXPECT_EQ(one->read, &read_pcboard_sys);
    EXPECT_EQ(one->write, &write_pcboard_sys);
    EXPECT_EQ(two->type, kUsersSys);
    EXPECT_EQ(two->read, &read_users_sys);
    EXPECT_EQ(two->write, &write_users_sys);
}


// ---- whole runs ---------------------------------------------------------------------------

// A node's files on the test machine, the door started at 10:30 by PCBoard with the
// caller logged on at 10:00. The sysop gives ten minutes, raises the level, switches the
// printer and the alarm on and the page bell off, and asks for the node next (ALT-N);
// the caller leaves at 10:34:40.
test::RunResult whole_run(test::TestMachine& tm, bool type2) {
    auto put = [&](const std::string& rel, std::string_view bytes) { put_file(tm.dir, rel, bytes); };
    tm.env["GATEWICK_DRIVE_C"] = tm.dir + "/cdrive";
    put("node2/pcboard.sys", pcboard_sys().b);
    put("node2/pcboard.dat", crlf(pcboard_dat_lines()));
    put("cdrive/pcb/main/users", user_file(user_record(13)));
    if (type2) put("node2/users.sys", users_sys(1500).b);
    put("GLIMMER.CFG", crlf({type2 ? "node2\\users.sys" : "node2\\pcboard.sys", "Glimmer BBS",
                             "Jane", "Sysop"}));
    tm.args = {"GLIMMER.CFG"};
    const std::pair<uint8_t, double> keys[] = {
        {0x48, 60}, {0x48, 61}, {0x4D, 62}, {0x3D, 63}, {0x41, 64}, {0x3E, 65}, {0x31, 66}};
    for (auto [scan, at] : keys) tm.sysop_presses(test::pc_key(scan), at);
    tm.caller_sends("Q\r", 280);
    return test::run_door(tm, [](Door& d) {
        door_start(d);
        get_input(d, {.max_length = 1, .timeout = 900, .prompt = ""});
        door_exit(d, ExitMode::kNoFarewell);
    });
}

TEST(PcboardWholeRun, PcboardSysComesBackWithTheRunsFigures) {
    test::TestMachine tm(DateTime{2026, 12, 21, 10, 30, 0, 0});
    test::RunResult r = whole_run(tm, false);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->input_text, "Q");
    Image sys = pcboard_sys();
    // Display stays on; printer on, page bell off, alarm on, node next; 34 minutes used
    // since 10:00; 85 + 10 - 4 = 91 left.
    sys.text(2, "-1").text(4, " 0").text(6, "-1").text(8, "N").i16(54, 34).text(80, "12  ").i16(109, 91);
    EXPECT_EQ(tm.read_file("node2/pcboard.sys"), sys.b);
    Image user = user_record(13);
    user.byte(107, 21);
    EXPECT_EQ(tm.read_file("cdrive/pcb/main/users"), user_file(user));
    EXPECT_EQ(tm.read_file("GATEWK.ERR"), "");
}

TEST(PcboardWholeRun, UsersSysComesBackWithTheRunsFigures) {
    test::TestMachine tm(DateTime{2026, 12, 21, 10, 30, 0, 0});
    test::RunResult r = whole_run(tm, true);
    ASSERT_TRUE(r.ended);
    Image sys = pcboard_sys();
    sys.text(2, "-1").text(4, " 0").text(6, "-1").text(8, "N").i16(54, 34).i16(109, 91);
    EXPECT_EQ(tm.read_file("node2/pcboard.sys"), sys.b);
    Image user = user_record(13);
    user.text(98, "Y").byte(107, 21);
    EXPECT_EQ(tm.read_file("cdrive/pcb/main/users"), user_file(user));
    Image us = users_sys(1500);
    us.byte(39, 1).text(134, "10:34 ").i16(145, 21).i16(220, 5).i16(222, 36524).field(259, "JD", 26);
    EXPECT_EQ(tm.read_file("node2/users.sys"), us.b);
    EXPECT_EQ(tm.read_file("GATEWK.ERR"), "");
}

// ---- the status bar's PCBoard field ----------------------------------------------------

TEST(PcboardStatusBar, SysopNextFlagBlinksAtColumn74ForPcboardOnly) {
    struct Case {
        int16_t type;
        const char* flag;
        uint8_t ch;
        uint8_t attr;
    };
    const Case cases[] = {{kPcboardSys, "N", 'N', 0xF0}, {kUsersSys, "X", 'X', 0xF0},
                          {kDoorSys, "X", ' ', 0x70}, {kPcboardSys, "", ' ', 0x70}};
    for (const Case& c : cases) {
        DropRun r;
        Door& d = r.door;
        d.drop_file_type = c.type;
        d.sysop_next_flag = c.flag;
        d.local_display_on = true;
        d.user_name = "JOHN DOE";
        d.baud_rate = "14400";
        d.node_number = 2;
        d.logon_time = "10:00";
        d.logon_minute = 600;
        d.door_start_minute = 630;
        d.minutes_remaining = 85;
        d.cursor_row = 1;
        d.cursor_column = 1;
        draw_status_bar(d);
        EXPECT_EQ(r.screen.at(24, 74).ch, c.ch) << c.type << c.flag;
        EXPECT_EQ(r.screen.at(24, 74).attr, c.attr) << c.type << c.flag;
        EXPECT_EQ(r.screen.row_text(24, 75, 79), "10:00");
        EXPECT_EQ(r.screen.at(24, 75).attr, 0x70);
        EXPECT_EQ(r.screen.row_text(24, 71, 73), " 30");  // 10:00 to 10:30
    }
}

}  // namespace
}  // namespace gw
