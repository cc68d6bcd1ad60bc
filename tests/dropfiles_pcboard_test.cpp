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
    // The record's bytes, public so that tests can write them to a file or compare them whole. The
    // setters change it in place and return the image, which lets calls be chained on a named
    // image or on a temporary.
    std::string b;
    Image(size_t size, int seed) : b(size, '\0') {
        // The factor 131 is odd, so within a record the pattern repeats only after 256 bytes and a
        // value shifted by a few places does not match. The seed moves the starting value: byte 0
        // is 22 for seed 1 and 124 for seed 7. A neighbouring user record copied to the wrong
        // place therefore shows up in a comparison.
        for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + seed * 17 + 5) & 0xFF);
    }
    Image& text(size_t off, std::string_view s) {
        // Overwrites exactly as many bytes as s holds, so the image keeps its size as long as off
        // plus the length stays inside it. Text running past the end would make the string grow,
        // and the image would no longer have the record's length.
        b.replace(off, s.size(), s);
        return *this;
    }
    // Text padded with pad to len.
    Image& field(size_t off, std::string_view s, size_t len, char pad = ' ') {
        std::string v(s);
        // The resize pads a short text and also cuts one longer than len, so the field never
        // spills into the next one.
        v.resize(len, pad);
        return text(off, v);
    }
    Image& i16(size_t off, int v) {
        // Low byte first, as these records store their integers: 600 (0x0258) becomes 58 02. Only
        // the low 16 bits are kept, so the same call stores 40000 as 40 9C and -32768 as 00 80.
        b[off] = static_cast<char>(v & 0xFF);
        b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    Image& byte(size_t off, int v) {
        b[off] = static_cast<char>(v);
        return *this;
    }
};

// The 128-byte PCBOARD.SYS the tests start from. Its figures agree with each other: logon minute
// 600 is 10:00, and 90 minutes allowed less the 5 used leaves the 85 at offset 109. Display, page
// bell and error correction are "-1" (on), printer and alarm " 0" (off), so a run that flips the
// four switches changes each of those fields. Offset 23 points to record 3 of the user file.
Image pcboard_sys() {
    Image s(128, 1);
    s.text(0, "-1").text(2, " 0").text(4, "-1").text(6, " 0").text(8, " ").text(9, "-1");
    s.text(11, "Y").text(12, "U").text(13, "38400").text(18, "14400").i16(23, 3);
    s.field(25, "JOHN", 15).field(40, "SECRET", 12).i16(52, 600).i16(54, 5).text(56, "10:00");
    s.i16(61, 90).i16(63, 100).text(65, "1").text(80, "  12").field(84, "JOHN DOE", 25);
    s.i16(109, 85).byte(111, 2).text(125, "1");
    return s;
}

// One 400-byte record of the user file with level 20, 42 calls, 23 screen lines, 7 uploads and 12
// downloads. The seed changes only the bytes between the fields, so the four records hold the same
// values but still differ from each other.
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
    // Records have no separators, so record n starts at (n - 1) * 400: the caller's is at 800 and
    // the file is 1600 bytes long. The other three are there to show that a write stays within its
    // own record.
    return user_record(11).b + user_record(12).b + third.b + user_record(14).b;
}

// USERS.SYS for the same caller as the user record. The version picks the length: 258 bytes below
// 1500, otherwise 285, the extra 27 being the alias flag at 258 and the 26-byte alias. Offset 39
// starts at 0, the time at 134 is 09:58 and the expiration day at 222 is 0, so that what the
// writer puts there differs from what was read.
Image users_sys(int version) {
    // The size has to be settled before the fields are set, since the alias at 258 lies just past
    // the end of the short record.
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
    // Tests edit sys and user before install(), which copies them into files. A later edit has no
    // effect on disk until the test puts the file again.
    Image sys = pcboard_sys();
    Image user = user_record(13);
    // Maps the DOS drive C: to a directory below the door's own, so C:\PCB\MAIN\USERS from
    // PCBOARD.DAT leads to cdrive/pcb/main/users. It has to be set before the reader follows that
    // path.
    Node() { r.env["GATEWICK_DRIVE_C"] = (r.dir / "cdrive").string(); }
    void install(bool type2, int version = 1500) {
        // The host files get lower-case names while drop_file_path and PCBOARD.DAT spell them in
        // upper case, so each read also depends on names being matched without regard to case.
        r.put("node2/pcboard.sys", sys.b);
        r.put("node2/pcboard.dat", crlf(pcboard_dat_lines()));
        r.put("cdrive/pcb/main/users", user_file(user));
        // A type 1 node gets no USERS.SYS at all, which lets a test check that the type 1 writer
        // does not create one.
        if (type2) r.put("node2/users.sys", users_sys(version).b);
        r.door.drop_file_path = type2 ? "NODE2\\USERS.SYS" : "NODE2\\PCBOARD.SYS";
    }
    // Reads the user file afresh on each call, so a copy taken before the writer runs can be
    // compared with the file afterwards.
    std::string users() const { return r.get("cdrive/pcb/main/users"); }
};

// The run between reading and writing: 23 minutes used, 62 left, the sysop gave 10
// minutes, raised the level by one, switched the display off and the printer and alarm
// on, the page bell off, and asked for the node next.
void run_effects(Door& d) {
    // These are set directly on the door, with no clock or keys involved, so 23 and 62 need not
    // add up with the logon time. The adjustment has the opposite sign to the gift: ten minutes
    // given are -10, which turns the 15 at offset 220 of USERS.SYS into 5.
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

// ---- the layouts: one row a field ---------------------------------------------------------

std::string le16(int v) { return Image(2, 0).i16(0, v).b; }
// Used to build row samples at their full field width. A sample has to fill the field, because the
// check compares as many bytes as the sample holds and because leftover pattern bytes would
// otherwise be read as part of the text.
std::string padded(std::string_view s, size_t len, char pad = ' ') {
    std::string v(s);
    v.resize(len, pad);
    return v;
}

// What a field holds after reading and the bytes at its place after the run, for one type.
struct Expect {
    std::string read;
    std::string written;
};

// One field of a PCBoard record: offset, field, the bytes PCBoard wrote there; what a
// type 1 and a type 2 run make of them. base is what the place holds while another row is
// under test (the sample when not given).
struct OffsetRow {
    // Byte offset from the start of the record. Several rows may share one, as graphics_mode and
    // ansi_graphics do at 11, but they must then agree on the base, since the last row placed
    // there wins.
    size_t offset;
    const char* field;
    FieldOf of;
    std::string sample;
    // The types differ where USERS.SYS is the source. For user_password at offset 40 of
    // PCBOARD.SYS, type 1 reads PCBPW from the row's sample, while type 2 reads SECRET from
    // USERS.SYS and still leaves PCBPW in place.
    Expect type1;
    Expect type2;
    // Flags need a base that differs from the sample. With " 0" in the other flags, a reader that
    // takes a flag from the wrong offset gets false where the row expects true.
    std::optional<std::string> base = std::nullopt;
};
// GoogleTest finds this by argument lookup and shows it in a failure in place of a dump of the
// row's bytes.
void PrintTo(const OffsetRow& r, std::ostream* os) { *os << "offset " << r.offset << " " << r.field; }

// Pads the offset to three digits so that test names sort in record order, as in
// offset_008_sysop_next_flag. The offset must stay below 1000: with four digits the unsigned
// subtraction would wrap around. Offset and field together must be unique within a table.
struct OffsetName {
    std::string operator()(const ::testing::TestParamInfo<OffsetRow>& info) const {
        std::string n = std::to_string(info.param.offset);
        return "offset_" + std::string(3 - n.size(), '0') + n + "_" + info.param.field;
    }
};

// These accessors give the tables a way to reach values kept in the door's carried PCBoard data
// and not in DoorState, where a member pointer would do. Numbers are turned into decimal text
// because the rows spell their expected values that way.
std::string node_chat(const Door& d) { return d.kit.carry.pcboard.node_chat_text; }
std::string offset80(const Door& d) { return d.kit.carry.pcboard.sys_offset80_text; }
std::string version(const Door& d) { return std::to_string(d.kit.carry.pcboard.users_sys_version); }
std::string time_used(const Door& d) { return std::to_string(d.kit.carry.pcboard.time_used_before); }

using D = DoorState;

// The flags are " 0" but where one is under test.
const std::vector<OffsetRow> kPcboardSysLayout = {
    {0, "local_display_on", &D::local_display_on, "-1", {"true", "-1"}, {"true", "-1"}, " 0"},
    {2, "printer_on", &D::printer_on, "-1", {"true", "-1"}, {"true", "-1"}, " 0"},
    {4, "page_bell_on", &D::page_bell_on, "-1", {"true", "-1"}, {"true", "-1"}, " 0"},
    {6, "caller_alarm_on", &D::caller_alarm_on, "-1", {"true", "-1"}, {"true", "-1"}, " 0"},
    {8, "sysop_next_flag", &D::sysop_next_flag, "X", {"X", "N"}, {"X", "N"}},
    {9, "error_corrected", &D::error_corrected, "-1", {"true", "-1"}, {"true", "-1"}, " 0"},
    {11, "graphics_mode", &D::graphics_mode, "Y", {"Y", "Y"}, {"Y", "Y"}, "N"},
    {11, "ansi_graphics", &D::ansi_graphics, "Y", {"true", "Y"}, {"true", "Y"}, "N"},
    {12, "node_chat_text", node_chat, "U", {"U", "U"}, {"U", "U"}},
    {13, "locked_baud", &D::locked_baud, "38400", {"38400", "38400"}, {"38400", "38400"}},
    {18, "baud_rate", &D::baud_rate, "14400", {"14400", "14400"}, {"14400", "14400"}},
    {23, "user_record_number", &D::user_record_number, le16(3), {"3", le16(3)}, {"3", le16(3)}},
    {25, "user_first_name", &D::user_first_name, padded("JOHN", 15), {"JOHN", padded("JOHN", 15)},
     {"JOHN", padded("JOHN", 15)}},
    {40, "user_password", &D::user_password, padded("PCBPW", 12), {"PCBPW", padded("PCBPW", 12)},
     {"SECRET", padded("PCBPW", 12)}},
    {52, "logon_minute", &D::logon_minute, le16(601), {"601", le16(601)}, {"601", le16(601)}},
    {54, "minutes_used", &D::minutes_used, le16(5), {"5", le16(23)}, {"0", le16(23)}},
    {56, "logon_time", &D::logon_time, "10:00", {"10:00", "10:00"}, {"10:00", "10:00"}},
    {61, "time_allowed", &D::time_allowed, le16(90), {"90", le16(90)}, {"90", le16(90)}},
    {63, "download_bytes_allowed", &D::download_bytes_allowed, le16(100), {"102400", le16(100)},
     {"102400", le16(100)}},
    {65, "conference_text", &D::conference_text, "1", {"1", "1"}, {"1", "1"}},
    {80, "sys_offset80_text", offset80, "  12", {"  12", "12  "}, {"", "  12"}},
    {84, "user_name", &D::user_name, padded("SOMEONE ELSE", 25),
     {"SOMEONE ELSE", padded("SOMEONE ELSE", 25)}, {"JOHN DOE", padded("SOMEONE ELSE", 25)}},
    {109, "minutes_remaining", &D::minutes_remaining, le16(85), {"85", le16(62)}, {"85", le16(62)}},
    {111, "node_number", &D::node_number, "\x02", {"2", "\x02"}, {"2", "\x02"}},
    {125, "com_port", &D::com_port, "1", {"1", "1"}, {"1", "1"}},
};

// Record 3 of the user file; a type 2 run takes most fields from USERS.SYS and writes
// those values here.
const std::vector<OffsetRow> kUserRecordLayout = {
    {25, "user_city", &D::user_city, padded("OLD TOWN", 24), {"OLD TOWN", padded("OLD TOWN", 24)},
     {"SPRINGFIELD, IL", padded("SPRINGFIELD, IL", 24)}},
    {61, "data_phone", &D::data_phone, padded("111-111-1111", 13),
     {"111-111-1111", padded("111-111-1111", 13)}, {"217-555-0101", padded("217-555-0101", 13)}},
    {74, "home_phone", &D::home_phone, padded("222-222-2222", 13),
     {"222-222-2222", padded("222-222-2222", 13)}, {"217-555-0102", padded("217-555-0102", 13)}},
    {87, "last_call_date", &D::last_call_date, "961220", {"12-20-96", "961220"},
     {"12-20-96", "961220"}},
    {98, "expert_text", &D::expert_text, "N", {"N", "N"}, {"Y", "Y"}},
    {99, "default_protocol", &D::default_protocol, "X", {"X", "X"}, {"Z", "Z"}},
    {101, "last_scan_date", &D::last_scan_date, "961219", {"961219", "961219"},
     {"961219", "961219"}},
    {107, "security_level", &D::security_level, "\x1e", {"30", "\x1f"}, {"20", "\x15"}},
    {108, "times_on", &D::times_on, le16(43), {"43", le16(43)}, {"42", le16(42)}},
    {110, "screen_lines", &D::screen_lines, "\x19", {"25", "\x19"}, {"23", "\x17"}},
    {111, "total_uploads", &D::total_uploads, le16(8), {"8", le16(8)}, {"7", le16(7)}},
    {113, "total_downloads", &D::total_downloads, le16(13), {"13", le16(13)}, {"12", le16(12)}},
    {123, "user_comment", &D::user_comment, padded("OLD COMMENT", 30),
     {padded("OLD COMMENT", 30), padded("OLD COMMENT", 30)},
     {"LIKES ANSI ART", padded("LIKES ANSI ART", 30)}},
    {185, "expiration_date", &D::expiration_date, "991231", {"991231", "991231"},
     {"991231", "991231"}},
};

// Read in type 2 runs only (version 1500, the long record).
const std::vector<OffsetRow> kUsersSysLayout = {
    {0, "users_sys_version", version, le16(1500), {}, {"1500", le16(1500)}},
    {39, "written_as_1", {}, std::string(1, '\0'), {}, {"", "\x01"}},
    {40, "user_name", &D::user_name, padded("JOHN DOE", 26, '\0'), {},
     {"JOHN DOE", padded("JOHN DOE", 26, '\0')}},
    {66, "user_city", &D::user_city, padded("SPRINGFIELD, IL", 25, '\0'), {},
     {"SPRINGFIELD, IL", padded("SPRINGFIELD, IL", 25, '\0')}},
    {91, "user_password", &D::user_password, padded("SECRET", 13, '\0'), {},
     {"SECRET", padded("SECRET", 13, '\0')}},
    {104, "data_phone", &D::data_phone, padded("217-555-0101", 14), {},
     {"217-555-0101", padded("217-555-0101", 14)}},
    {118, "home_phone", &D::home_phone, padded("217-555-0102", 14), {},
     {"217-555-0102", padded("217-555-0102", 14)}},
    {134, "clock_at_exit", {}, "09:58 ", {}, {"", "10:30 "}},
    {140, "expert_text", &D::expert_text, "\x01", {}, {"Y", "\x01"}, std::string(1, '\0')},
    {141, "default_protocol", &D::default_protocol, "G", {}, {"G", "G"}},
    {145, "security_level", &D::security_level, le16(20), {}, {"20", le16(21)}},
    {147, "times_on", &D::times_on, le16(42), {}, {"42", le16(42)}},
    {149, "screen_lines", &D::screen_lines, "\x17", {}, {"23", "\x17"}},
    {150, "total_uploads", &D::total_uploads, le16(7), {}, {"7", le16(7)}},
    {152, "total_downloads", &D::total_downloads, le16(12), {}, {"12", le16(12)}},
    {158, "user_comment", &D::user_comment, padded("LIKES ANSI ART", 31, '\0'), {},
     {"LIKES ANSI ART", padded("LIKES ANSI ART", 31, '\0')}},
    {220, "time_used_before", time_used, le16(15), {}, {"15", le16(5)}},
    {222, "expiration_day_number", {}, le16(0), {}, {"", le16(36524)}},
    {258, "user_alias", &D::user_alias, "0", {}, {"", "0"}, "1"},
    {259, "user_alias", &D::user_alias, padded("JD", 26, '\0'), {}, {"JD", padded("JD", 26)}},
};

// An image with every row at its base, then row's sample in its place.
void place_rows(Image& image, const std::vector<OffsetRow>& rows, const OffsetRow& row) {
    // All bases go in before the sample, so that a row sharing the sample's offset cannot
    // overwrite it. The bases also set the conditions a row relies on: the alias text at 259 is
    // read as JD because its neighbour at 258 has the base "1", while the row for 258 itself puts
    // "0" there and expects an empty alias.
    for (const OffsetRow& r : rows) image.text(r.offset, r.base.value_or(r.sample));
    image.text(row.offset, row.sample);
}

// The node with one table's record laid out, read by the type's reader; the run (the
// flags left as read), the writer; the field and the bytes at its place.
enum class Rec { kPcboardSys, kUser, kUsersSys };
// The path of one table row: lay out the record, install the node, read, check the field, apply a
// run, write, then check the bytes. The other records keep the node's normal contents, which is
// how a type 2 row for the user file can expect the values of USERS.SYS.
void check_offset_row(Rec rec, bool type2, const std::vector<OffsetRow>& rows, const OffsetRow& row) {
    const Expect& expect = type2 ? row.type2 : row.type1;
    Node n;
    Image us = users_sys(1500);
    // The PCBOARD.SYS and user images must be changed before install() writes them out. USERS.SYS
    // is built separately and replaces the installed one afterwards, because Node keeps no image
    // of it.
    if (rec == Rec::kPcboardSys) place_rows(n.sys, rows, row);
    if (rec == Rec::kUser) place_rows(n.user, rows, row);
    if (rec == Rec::kUsersSys) place_rows(us, rows, row);
    n.install(type2);
    if (type2) n.r.put("node2/users.sys", us.b);
    type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door);
    // Rows without a field, such as the exit time at 134, are values the writer makes up by
    // itself. There is nothing to compare after reading, so only the written bytes are checked.
    if (!std::holds_alternative<std::monostate>(row.of)) {
        EXPECT_EQ(value_text(n.r.door, row.of), expect.read) << "read";
    }
    Door& d = n.r.door;
    // Unlike run_effects(), this leaves the four switches alone, so a flag row expects its own
    // "-1" back. The level goes up by one from whatever was read: a sample of 30 is written as 31
    // in a type 1 run, while a type 2 run starts from the 20 in USERS.SYS and writes 21.
    d.minutes_used = 23;
    d.time_left = 62;
    d.time_adjust = -10;
    d.security_level += 1;
    d.sysop_next_flag = "N";
    type2 ? write_users_sys(d) : write_pcboard_sys(d);
    // Picks the file that holds the record under test. For the user file the 400 bytes at 800 are
    // cut out, so the row's offset counts from the start of record 3 as it does in the table.
    const std::string file = rec == Rec::kPcboardSys ? n.r.get("node2/pcboard.sys")
                             : rec == Rec::kUser     ? n.users().substr(800, 400)
                                                     : n.r.get("node2/users.sys");
    // The sample's length decides how many bytes are compared, so the written text in a row must
    // have the same length as its sample.
    EXPECT_EQ(file.substr(row.offset, row.sample.size()), expect.written) << "written";
}

// Each row runs once per type on a node of its own, so a failure names the field and the type and
// no row depends on what an earlier one wrote.
class PcboardSysLayout : public ::testing::TestWithParam<OffsetRow> {};
TEST_P(PcboardSysLayout, Type1) { check_offset_row(Rec::kPcboardSys, false, kPcboardSysLayout, GetParam()); }
TEST_P(PcboardSysLayout, Type2) { check_offset_row(Rec::kPcboardSys, true, kPcboardSysLayout, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Fields, PcboardSysLayout, ::testing::ValuesIn(kPcboardSysLayout), OffsetName());

class UserRecordLayout : public ::testing::TestWithParam<OffsetRow> {};
TEST_P(UserRecordLayout, Type1) { check_offset_row(Rec::kUser, false, kUserRecordLayout, GetParam()); }
TEST_P(UserRecordLayout, Type2) { check_offset_row(Rec::kUser, true, kUserRecordLayout, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Fields, UserRecordLayout, ::testing::ValuesIn(kUserRecordLayout), OffsetName());

// There is no Type1 test here because a type 1 run has no USERS.SYS; the type1 column of this
// table is left empty.
class UsersSysLayout : public ::testing::TestWithParam<OffsetRow> {};
TEST_P(UsersSysLayout, Type2) { check_offset_row(Rec::kUsersSys, true, kUsersSysLayout, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Fields, UsersSysLayout, ::testing::ValuesIn(kUsersSysLayout), OffsetName());

// PCBOARD.DAT: read only, lines as they are.
std::string users_path(const Door& d) { return d.kit.carry.pcboard.pcb_users_path; }
std::string line78(const Door& d) { return std::to_string(d.kit.carry.pcboard.pcboard_dat_line78); }
const std::vector<LineRow> kPcboardDatLayout = {
    {29, "pcb_users_path", users_path, "C:\\PCB\\MAIN\\USERS", "C:\\PCB\\MAIN\\USERS"},
    {78, "line_78", line78, "7", "7"},
};

// PCBOARD.DAT is not written back, so these rows stop after reading. They replace one line of the
// otherwise complete file; a shortened file would end in the fatal report before the line could be
// checked.
class PcboardDatLayout : public ::testing::TestWithParam<LineRow> {};
TEST_P(PcboardDatLayout, Read) {
    const LineRow& row = GetParam();
    Node n;
    n.install(false);
    n.r.put("node2/pcboard.dat", crlf(with(pcboard_dat_lines(), {{row.line, row.sample}})));
    read_pcboard_sys(n.r.door);
    EXPECT_EQ(value_text(n.r.door, row.of), row.read);
}
INSTANTIATE_TEST_SUITE_P(Lines, PcboardDatLayout, ::testing::ValuesIn(kPcboardDatLayout), RowName());

// The caller of the node above as PCBOARD.SYS and the user record give it.
const std::string kCallerState =
    "type=1 name=JOHN DOE|first=JOHN|level=20 mins=85 node=2 port=1 baud=14400|locked=38400|"
    "ansi=1 remote_ansi=0 logon=10:00/600 times=42 last=12-20-96 up=7 dn=12 ec=1 display=1";

// Each field's place is in the tables above; here where the other files are found.
TEST(PcboardSys, FindsPcboardDatAndTheUserRecord) {
    for (bool type2 : {false, true}) {
        Node n;
        n.install(type2);
        type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door);
        const Door& d = n.r.door;
        EXPECT_EQ(state_of(d), type2 ? state_with(kCallerState, "type=1", "type=2") : kCallerState);
        EXPECT_EQ(d.kit.carry.pcboard.pcboard_dat_path, "NODE2\\PCBOARD.DAT");
        EXPECT_EQ(d.kit.carry.pcboard.pcb_users_path, "C:\\PCB\\MAIN\\USERS");
        // Record numbers start at 1, so record 3 lies at (3 - 1) * 400 = 800.
        EXPECT_EQ(d.kit.carry.pcboard.user_record_offset, 800);
    }
}

TEST(PcboardSys, WritesBackEveryByte) {
    Node n;
    n.install(false);
    // Taken before the reader runs, so the first two records are also compared with what was on
    // disk and not just with a rebuilt image.
    const std::string users_before = n.users();
    read_pcboard_sys(n.r.door);
    run_effects(n.r.door);
    write_pcboard_sys(n.r.door);

    Image sys = pcboard_sys();
    // The expected file starts from a fresh image and changes only what the run changed, so the
    // comparison also covers every byte between the fields. The text at offset 80 is read as "
    // 12" and comes back left-aligned as "12  ", which is particular to type 1. The adjustment of
    // -10 has no field of its own here; offset 109 takes time_left as it is.
    sys.text(0, " 0").text(2, "-1").text(4, " 0").text(6, "-1").text(8, "N");
    sys.i16(54, 23).text(80, "12  ").i16(109, 62);  // 63 stays 100 (K)
    EXPECT_EQ(n.r.get("node2/pcboard.sys"), sys.b);

    Image user = user_record(13);
    // Of the whole user record only the level at 107 moves, from 20 to 21. The other fields are
    // rewritten with the values read from them.
    user.byte(107, 21);
    EXPECT_EQ(n.users(), user_file(user));
    EXPECT_EQ(n.users().substr(0, 800), users_before.substr(0, 800));
    EXPECT_FALSE(n.r.has("node2/users.sys"));
}

TEST(PcboardSys, NoAnsiUnlessY) {
    // The lower-case y is among the refused letters, so the comparison is case-sensitive. What was
    // read is normalised and not kept: 7, a blank and y all come back as N in the file.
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
    // "local" fills the five-character speed field exactly. The reader turns it into upper case,
    // which matters because start-up compares the speed with LOCAL to recognise a caller at the
    // console.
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
    // The wrong values each share something with "-1": its characters in reverse, its minus sign
    // or its digit. A reader that tests just one character would take some of them for true.
    const std::pair<const char*, bool> flags[] = {
        {"-1", true}, {" 0", false}, {"1-", false}, {"-0", false}, {" 1", false}, {"  ", false}};
    const std::pair<char, int> ports[] = {{'1', 1}, {'9', 9}, {'0', 0}, {' ', 0}, {'A', 0}};
    for (auto [text, expect] : flags) {
        Node n;
        // Offset 8 is skipped because it holds the one-character next flag, which sits between the
        // two-character switches and the error-correction flag at 9.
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
    // A character that is not a digit gives port 0, the same as "0" does, and does not end the
    // program.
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
    // The file counts in units of 1024 bytes and the door in bytes: 100 * 1024 = 102400. On the
    // way back 51300 / 1024 gives 50 and the remainder is dropped.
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
        // Replaces the CR LF file from install(). If the bare LF were not taken as a line end, the
        // file would have too few lines and the reader would end in the fatal report.
        n.r.put("node2/pcboard.dat", lf(pcboard_dat_lines()));
        read_pcboard_sys(n.r.door);
        EXPECT_EQ(n.r.door.kit.carry.pcboard.pcb_users_path, "C:\\PCB\\MAIN\\USERS");
        EXPECT_EQ(n.r.door.times_on, 42);
    }
    {
        Node n;
        n.install(false);
        // With a single line, the PCBOARD.DAT beside the drop file would fail the 119-line check.
        // The test therefore gets through only if the PCBDAT variable takes precedence over it.
        n.r.put("node2/pcboard.dat", "not this one\r\n");
        n.r.put("cdrive/pcb/pcboard.dat", crlf(pcboard_dat_lines("C:\\PCB\\OTHER\\USERS")));
        Image other = user_record(13);
        // Level 99 against the usual 20 tells which user file was read, since the installed one
        // still lies at its normal place.
        other.byte(107, 99);
        n.r.put("cdrive/pcb/other/users", user_file(other));
        n.r.env["PCBDAT"] = "C:\\PCB\\PCBOARD.DAT";
        read_pcboard_sys(n.r.door);
        EXPECT_EQ(n.r.door.kit.carry.pcboard.pcboard_dat_path, "C:\\PCB\\PCBOARD.DAT");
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
    // 40000 is stored as 0x9C40, which as a signed 16-bit value would be -25536. The reader has to
    // take the field as unsigned to reach the record.
    n.sys.i16(23, 40000);
    n.install(false);
    std::string host = (n.r.dir / "cdrive/pcb/main/users").string();
    // Extends the installed file to 40000 records, 16,000,000 bytes, with the new part filled with
    // zeros. Only the last record, at 39999 * 400 = 15,999,600, is then given contents.
    std::filesystem::resize_file(host, 40000LL * 400);
    Image rec = user_record(40);
    n.r.files.write_at(host, 39999LL * 400, rec.b);
    read_pcboard_sys(n.r.door);
    EXPECT_EQ(n.r.door.times_on, 42);
    run_effects(n.r.door);
    write_pcboard_sys(n.r.door);
    rec.byte(107, 21);
    EXPECT_EQ(n.r.files.read_at(host, 39999LL * 400, 400), rec.b);
    // The size must not change: the record is replaced where it lies, neither appended nor written
    // by cutting the file short.
    EXPECT_EQ(std::filesystem::file_size(host), 40000ULL * 400);
}

TEST(UsersSys, WritesBackAllThreeFiles) {
    Node n;
    // Gives the user file older values than USERS.SYS, so that the result shows which of the two
    // the type 2 run takes. They have to be in place before install().
    n.user.field(25, "OLD TOWN", 24).byte(98, 'N').byte(107, 10).i16(108, 3).field(123, "OLD", 30);
    n.install(true);
    read_users_sys(n.r.door);
    run_effects(n.r.door);
    // Moving the clock affects the exit time at 134 of USERS.SYS but not the minutes used, which
    // the writer takes from the door's state: offset 54 of PCBOARD.SYS is still expected to be 23.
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
    // Offset 39 is set to 1, the level goes from 20 to 21, and the time used goes from 15 to 5
    // through the adjustment of -10. The day number 36524 is 31 December 1999, taken from the
    // expiration date in the user record and not from USERS.SYS itself.
    us.byte(39, 1).text(134, "10:45 ").i16(145, 21).i16(220, 5).i16(222, 36524);
    // The alias is read from a field filled with zero bytes but written back filled with blanks,
    // so these bytes change even though the alias stays the same.
    us.field(259, "JD", 26);
    EXPECT_EQ(n.r.get("node2/users.sys"), us.b);
}

TEST(UsersSys, Version1499UsesTheShortRecord) {
    Node n;
    n.install(true, 1499);
    Image file(300, 9);  // a longer file: only its first 258 bytes are the record
    // The bytes after 258 look like a valid alias, flag included. At version 1499 they must be
    // ignored on reading and left as they are on writing, so the length has to come from the
    // version and not from the file's size.
    file.text(0, users_sys(1499).b).text(258, "1").field(259, "NOT READ", 26);
    n.r.put("node2/users.sys", file.b);
    read_users_sys(n.r.door);
    EXPECT_EQ(n.r.door.user_alias, "");
    EXPECT_EQ(n.r.door.kit.carry.pcboard.users_sys_record.size(), 258u);
    n.r.door.time_left = 62;
    write_users_sys(n.r.door);
    // The expected file is still 300 bytes long, so the writer must not cut it to the record's
    // length. With no adjustment and no change of level, only three fields differ.
    Image expect = file;
    expect.byte(39, 1).text(134, "10:30 ").i16(222, 36524);
    EXPECT_EQ(n.r.get("node2/users.sys"), expect.b);
}

TEST(UsersSys, AliasZeroIsEmptiedAndWrittenAsBlanks) {
    Node n;
    n.install(true);
    Image us = users_sys(1500);
    // The image still carries JD at 259, but a "0" in front of it makes the alias empty. The
    // writer then clears the stale name too, leaving the flag and 26 blanks.
    us.text(258, "0");
    n.r.put("node2/users.sys", us.b);
    read_users_sys(n.r.door);
    EXPECT_EQ(n.r.door.user_alias, "");
    write_users_sys(n.r.door);
    EXPECT_EQ(n.r.get("node2/users.sys").substr(258), "0" + std::string(26, ' '));
}

// A sum beyond the 16-bit field stops at its end instead of wrapping around.
TEST(UsersSys, TimeUsedChangesOnlyByTheAdjustment) {
    struct Case {
        int before, adjust;
        int16_t expect;
    };
    // 15 - 10 = 5 and 15 + 20 = 35 are plain sums. 32760 + 20 would be 32780, so it stops at
    // 32767, and -32768 - 10 stays at -32768.
    const Case cases[] = {{15, 0, 15},         {15, -10, 5},          {15, 20, 35},
                          {32767, 10, 32767},  {32760, 20, 32767},    {-32768, -10, -32768}};
    for (auto [before, adjust, expect] : cases) {
        Node n;
        n.install(true);
        n.r.put("node2/users.sys", users_sys(1500).i16(220, before).b);
        read_users_sys(n.r.door);
        n.r.door.time_adjust = static_cast<int16_t>(adjust);
        // The 44 minutes must reach PCBOARD.SYS at offset 54 but must not be added to the figure
        // at 220 of USERS.SYS.
        n.r.door.minutes_used = 44;
        write_users_sys(n.r.door);
        std::string us = n.r.get("node2/users.sys");
        EXPECT_EQ(us.substr(220, 2), le16(expect)) << before << " " << adjust;
        EXPECT_EQ(static_cast<uint8_t>(n.r.get("node2/pcboard.sys")[54]), 44);
    }
}

TEST(UsersSys, ExpirationDayNumber) {
    // The two-digit year counts from 1900 throughout, so 050101 means 1905 and gives 1827. Blanks
    // give 0. In 991399 the month does not exist and adds nothing, and the day is taken as it
    // stands: 36159 for the year plus 99.
    const std::pair<const char*, int> cases[] = {
        {"991231", 36524}, {"800101", 29221}, {"050101", 1827}, {"      ", 0}, {"991399", 36159 + 99}};
    for (auto [date, expect] : cases) {
        Node n;
        n.user.text(185, date);
        n.install(true);
        read_users_sys(n.r.door);
        write_users_sys(n.r.door);
        std::string us = n.r.get("node2/users.sys");
        // The bytes are joined as an unsigned value because 36524 is above 32767 and would come
        // out negative as a signed one. The casts keep bytes above 127 from being sign-extended
        // before they are joined.
        EXPECT_EQ(static_cast<uint8_t>(us[222]) | (static_cast<uint8_t>(us[223]) << 8), expect)
            << date;
    }
}

// The expected values fit 365 days a year since 1900, plus one for every four years, plus the day
// within the year. For 31 December 1999 that is 99 * 365 + 24 + 334 + 31 = 36524, and for 1
// January 1980 it is 80 * 365 + 20 + 1 = 29221.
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
    // An empty date still gets its two separators, so code that looks for a missing date cannot
    // test for an empty string after the conversion.
    EXPECT_EQ(yymmdd_to_mm_dd_yy(""), "--");
}

TEST(PcboardDates, AMalformedDateKeepsItsBytes) {
    Node n;
    // The conversions move pairs of characters and do not check them as numbers. The blanks around
    // 12 become "12-  -  " in the door and return to their old places in the file.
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
        // Five blanks fill the whole speed field. The reader then ends the program quietly: no log
        // entry, no bell, and both files as they were. That sets it apart from the fatal reports
        // below.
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
    // -1 stands for no file at all; 0 and 127 are files too short for the 128-byte record, the
    // last by a single byte.
    for (int size : {-1, 0, 127}) {
        Node n;
        n.install(true);
        if (size < 0)
            std::filesystem::remove(n.r.dir / "node2/pcboard.sys");
        else
            n.r.put("node2/pcboard.sys", n.sys.b.substr(0, static_cast<size_t>(size)));
        // The time is measured on the manual clock, so the pause after the message passes without
        // a real wait. Unlike a type 1 run, which ends in a logged fatal report when PCBOARD.SYS
        // is missing or short, this path shows a message, rings once and logs nothing.
        int64_t before = n.r.clock.monotonic_ms();
        EXPECT_THROW(read_users_sys(n.r.door), ProgramEnd);
        EXPECT_NE(n.r.screen.dump_text().find("Error reading PCBOARD.SYS"), std::string::npos);
        EXPECT_EQ(n.r.screen.bells(), 1);
        EXPECT_GE(n.r.clock.monotonic_ms() - before, 3900);
        EXPECT_EQ(n.r.error_log(), "");
        EXPECT_EQ(n.r.get("node2/users.sys"), users_sys(1500).b);
    }
}

// said: the sysop's plain line after "glimmerboards: ", {dir} the door directory.
struct FatalCase {
    // Doubles as the test's name, so it may hold only letters, digits and underscores and must be
    // unique in the list.
    const char* what;
    // Runs after install(), so it can remove or replace files. Changing n.sys here does nothing
    // until the image is put to disk again.
    std::function<void(Node&)> setup;
    bool type2;
    int code;
    int location;
    std::string said;
};

class PcboardFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(PcboardFatal, EndsInTheFatalReport) {
    const FatalCase& c = GetParam();
    Node n;
    n.install(c.type2);
    // The node is installed whole first and then damaged in one place, so the reported code and
    // location belong to that one fault.
    c.setup(n);
    EXPECT_THROW(c.type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door), ProgramEnd);
    // Only the start of the log line is compared, since the error text follows it. The diagnostics
    // below are compared in full.
    EXPECT_EQ(n.r.error_log().rfind(log_prefix(c.code, c.location), 0), 0u) << n.r.error_log();
    std::string said = c.said;
    // Each case's text must contain {dir}; without it the position would be npos and replace would
    // throw.
    said.replace(said.find("{dir}"), 5, n.r.dir.string());
    EXPECT_EQ(n.r.tm.diagnostics.str(), "glimmerboards: " + said + " (error " +
                                            std::to_string(c.code) + " at " +
                                            std::to_string(c.location) + ")\n");
}

// Prints the case's name, as the function object inside has no useful text form.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.what; }

// The system's text for a missing file, shared by all the cases where something is absent. In
// those messages the part of the path that exists is spelled as on disk and the rest as in DOS:
// cdrive/pcb/main/USERS when the file is missing, cdrive/pcb/MAIN/USERS when its directory is.
const std::string kNoFile = ": No such file or directory";

// The location tells the step: 50 and 51 for PCBOARD.SYS missing or short, 52 for PCBOARD.DAT, 53
// for the user record and 54 for USERS.SYS. The code tells the kind: 53 for a missing file, 76 for
// a missing directory, 62 for a file too short, and 63 for a user record that is numbered 0 or not
// wholly in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcboardFatal,
    ::testing::Values(
        FatalCase{"no_PCBOARD_SYS", [](Node& n) { std::filesystem::remove(n.r.dir / "node2/pcboard.sys"); },
                  false, 53, 50, "cannot read the drop file {dir}/node2/PCBOARD.SYS" + kNoFile},
        FatalCase{"short_PCBOARD_SYS", [](Node& n) { n.r.put("node2/pcboard.sys", n.sys.b.substr(0, 100)); },
                  false, 62, 51,
                  "fatal error on {dir}/node2/pcboard.sys: expected a record of 128 bytes at byte 0, "
                  "found 100"},
        FatalCase{"no_PCBOARD_DAT", [](Node& n) { std::filesystem::remove(n.r.dir / "node2/pcboard.dat"); },
                  false, 53, 52, "fatal error on {dir}/node2/PCBOARD.DAT" + kNoFile},
        FatalCase{"no_PCBOARD_DAT_USERS_SYS",
                  [](Node& n) { std::filesystem::remove(n.r.dir / "node2/pcboard.dat"); }, true, 53, 52,
                  "fatal error on {dir}/node2/PCBOARD.DAT" + kNoFile},
        FatalCase{"118_lines", [](Node& n) {
                      n.r.put("node2/pcboard.dat", crlf(first_lines(pcboard_dat_lines(), 118)));
                  }, false, 62, 52,
                  "fatal error on {dir}/node2/pcboard.dat: line 119: expected the 119 lines of "
                  "PCBoard's configuration, found the end of the file"},
        FatalCase{"record_0", [](Node& n) {
                      // Record 0 would lie before the start of the file, so it is refused as a bad
                      // value at offset 23 of PCBOARD.SYS, before the user file is blamed.
                      n.sys.i16(23, 0);
                      n.r.put("node2/pcboard.sys", n.sys.b);
                  }, false, 63, 53,
                  "fatal error on {dir}/node2/pcboard.sys: offset 23: expected the caller's user "
                  "record number, 1 or more, found 0"},
        FatalCase{"record_past_the_end", [](Node& n) {
                      // The file holds four records, so record 5 would start at (5 - 1) * 400 =
                      // 1600, exactly at the end, where no bytes are found.
                      n.sys.i16(23, 5);
                      n.r.put("node2/pcboard.sys", n.sys.b);
                  }, true, 63, 53,
                  "fatal error on {dir}/cdrive/pcb/main/users: expected a record of 400 bytes at "
                  "byte 1600, found 0"},
        FatalCase{"last_record_cut_short", [](Node& n) {
                      // Record 4 starts at 1200, and a file cut to 1500 bytes has only 300 of its
                      // 400. A partial record is refused and not filled up.
                      n.r.put("cdrive/pcb/main/users", user_file(n.user).substr(0, 1500));
                      n.sys.i16(23, 4);
                      n.r.put("node2/pcboard.sys", n.sys.b);
                  }, false, 63, 53,
                  "fatal error on {dir}/cdrive/pcb/main/users: expected a record of 400 bytes at "
                  "byte 1200, found 300"},
        FatalCase{"no_user_file", [](Node& n) { std::filesystem::remove(n.r.dir / "cdrive/pcb/main/users"); },
                  false, 53, 53, "fatal error on {dir}/cdrive/pcb/main/USERS" + kNoFile},
        FatalCase{"no_user_directory", [](Node& n) { std::filesystem::remove_all(n.r.dir / "cdrive/pcb/main"); },
                  false, 76, 53, "fatal error on {dir}/cdrive/pcb/MAIN/USERS" + kNoFile},
        FatalCase{"no_USERS_SYS", [](Node& n) { std::filesystem::remove(n.r.dir / "node2/users.sys"); },
                  true, 53, 54, "fatal error on {dir}/node2/USERS.SYS" + kNoFile},
        FatalCase{"short_USERS_SYS", [](Node& n) {
                      n.r.put("node2/users.sys", users_sys(1499).b.substr(0, 200));
                  }, true, 62, 54,
                  "fatal error on {dir}/node2/users.sys: expected a record of 258 bytes at byte 0, "
                  "found 200"},
        FatalCase{"version_1500_in_258_bytes", [](Node& n) {
                      // The version inside the file asks for 285 bytes, so a record complete by
                      // the older measure still counts as short.
                      n.r.put("node2/users.sys", users_sys(1500).b.substr(0, 258));
                  }, true, 62, 54,
                  "fatal error on {dir}/node2/users.sys: expected a record of 285 bytes at byte 0, "
                  "found 258"}),
    [](const ::testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.what); });

TEST(PcboardFailures, LevelOrPageLengthThatDoNotFitWriteNothing) {
    struct Case {
        int32_t level;
        int16_t lines;
    };

    for (bool type2 : {false, true}) {
        // In the user record both values take one byte, at offsets 107 and 110, so 0 to 255 is the
        // range that fits. The cases lie just outside it at either end, one value at a time.
        for (Case c : {Case{256, 23}, Case{-1, 23}, Case{20, 256}, Case{20, -1}}) {
            Node n;
            n.install(type2);
            type2 ? read_users_sys(n.r.door) : read_pcboard_sys(n.r.door);
            std::string sys = n.r.get("node2/pcboard.sys"), users = n.users(),
                        us = n.r.get("node2/users.sys");
            // The run's other changes are applied first, so that a writer which saved one file
            // before checking the level would leave a visible difference. The check therefore has
            // to come before the first write. In a type 1 run there is no USERS.SYS, and both
            // reads of it give an empty text.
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
    // The format is chosen from the path's text alone; no such files exist here.
    const DropFormat* one = choose_drop_format("C:\\PCB\\NODE2\\PCBOARD.SYS");
    const DropFormat* two = choose_drop_format("C:\\PCB\\NODE2\\USERS.SYS");
    // Stops the test before a null pointer is used, in case a name is not recognised.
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
    // The files go in through the test machine's directory because no door exists yet; run_door
    // creates the run later. The machine belongs to the caller, which reads the files back after
    // the door has ended.
    auto put = [&](const std::string& rel, std::string_view bytes) { put_file(tm.dir, rel, bytes); };
    tm.env["GATEWICK_DRIVE_C"] = tm.dir + "/cdrive";
    put("node2/pcboard.sys", pcboard_sys().b);
    put("node2/pcboard.dat", crlf(pcboard_dat_lines()));
    put("cdrive/pcb/main/users", user_file(user_record(13)));
    if (type2) put("node2/users.sys", users_sys(1500).b);
    // Here the drop file is named by the first line of the configuration file and not set on the
    // door, so the choice of format by name is part of the run.
    put("GLIMMER.CFG", crlf({type2 ? "node2\\users.sys" : "node2\\pcboard.sys", "Glimmer BBS",
                             "Jane", "Sysop"}));
    tm.args = {"GLIMMER.CFG"};
    // Each pair is a key and the second of the run at which it is pressed. All of them come before
    // the caller's Q at 280 seconds, so their effects are in place when the files are written.
    const std::pair<uint8_t, double> keys[] = {
        {0x48, 60}, {0x48, 61}, {0x4D, 62}, {0x3D, 63}, {0x41, 64}, {0x3E, 65}, {0x31, 66}};
    for (auto [scan, at] : keys) tm.sysop_presses(test::pc_key(scan), at);
    tm.caller_sends("Q\r", 280);
    return test::run_door(tm, [](Door& d) {
        door_start(d);
        // Waiting for this input is what lets the run last until 280 seconds, 4:40 after the
        // start. The files are complete only after door_exit, so the three calls must keep this
        // order.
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
    // An empty log shows that the run did not pass through the fatal report on its way out.
    EXPECT_EQ(tm.read_file("GATEWK.ERR"), "");
}

TEST(PcboardWholeRun, UsersSysComesBackWithTheRunsFigures) {
    test::TestMachine tm(DateTime{2026, 12, 21, 10, 30, 0, 0});
    test::RunResult r = whole_run(tm, true);
    ASSERT_TRUE(r.ended);
    Image sys = pcboard_sys();
    // The figures are those of the type 1 run, but offset 80 keeps its "  12", since a type 2 run
    // does not write it.
    sys.text(2, "-1").text(4, " 0").text(6, "-1").text(8, "N").i16(54, 34).i16(109, 91);
    EXPECT_EQ(tm.read_file("node2/pcboard.sys"), sys.b);
    Image user = user_record(13);
    // Expert mode turns from N to Y although nobody changed it during the run: USERS.SYS has it on
    // at offset 140, and the writer carries that into the user file.
    user.text(98, "Y").byte(107, 21);
    EXPECT_EQ(tm.read_file("cdrive/pcb/main/users"), user_file(user));
    Image us = users_sys(1500);
    // The time used drops from 15 to 5 for the ten minutes given; the minutes spent in the door do
    // not count here. The exit time is cut to the minute, 10:34 for 10:34:40.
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
    // 0xF0 is the bar's usual 0x70 with the top bit set, the blink bit of a text-mode attribute. A
    // door.sys run with a flag and a PCBoard run without one must both leave a plain blank, so
    // neither the type nor the flag is enough alone.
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
        // 630 is 10:30 in minutes after midnight, matching the machine's clock; less the logon
        // minute 600 it gives the 30 checked at columns 71 to 73.
        d.door_start_minute = 630;
        d.minutes_remaining = 85;
        d.cursor_row = 1;
        d.cursor_column = 1;
        draw_status_bar(d);
        EXPECT_EQ(r.screen.at(24, 74).ch, c.ch) << c.type << c.flag;
        EXPECT_EQ(r.screen.at(24, 74).attr, c.attr) << c.type << c.flag;
        // The neighbouring columns are checked as well, so that a flag drawn one place off or a
        // blink that runs on into the logon time is noticed.
        EXPECT_EQ(r.screen.row_text(24, 75, 79), "10:00");
        EXPECT_EQ(r.screen.at(24, 75).attr, 0x70);
        EXPECT_EQ(r.screen.row_text(24, 71, 73), " 30");  // 10:00 to 10:30
    }
}

}  // namespace
}  // namespace gw
