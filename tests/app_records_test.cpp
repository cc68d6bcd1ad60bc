// PLAYERS.DAT: lookup and saving of the callers' last-read records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/app_state.h"
#include "dropfiles_fixture.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

std::string record(std::string name, std::string last, std::string date = "01-02-1995") {
    name.resize(30, ' ');
    last.resize(3, ' ');
    return name + last + date;
}

// Records 1 .. n, each of a different caller, none of them named like a test's caller.
std::string filler(int n, int from = 1) {
    std::string out;
    out.reserve(static_cast<size_t>(n) * 43);
    for (int i = from; i < from + n; ++i) out += record("FILLER " + std::to_string(i), "1");
    return out;
}

struct Records : ::testing::Test {
    TestMachine tm;
    Door door{tm.machine};
    BillboardState bb;

    void SetUp() override { bb.players_path = "PLAYERS.DAT"; }
    void find(const std::string& user) {
        door.user_name = user;
        find_caller_record(door, bb);
    }
    void save(int16_t last_read) {
        bb.last_read = last_read;
        save_caller_record(door, bb);
    }
    std::string players() const { return tm.read_file("PLAYERS.DAT"); }
};

TEST_F(Records, MatchIgnoresCaseAndOuterBlanks) {
    tm.write_file("PLAYERS.DAT", record("someone else", "2") + record("  john doe", "7"));
    find("JOHN DOE ");
    EXPECT_TRUE(bb.record_found);
    EXPECT_EQ(bb.record_number, 2);
    EXPECT_EQ(bb.last_read_text, "7  ");
    EXPECT_EQ(bb.stored_name, std::string("  john doe").append(20, ' '));
    save(9);
    EXPECT_EQ(players(), record("someone else", "2") + record("  john doe", "9", "12-21-1996"));
}

TEST_F(Records, FirstOfTwoEqualNamesIsUsedAndTheSecondNeverTouched) {
    std::string second = record("JOHN DOE", "4");
    tm.write_file("PLAYERS.DAT", record("John Doe", "3") + second);
    find("john doe");
    EXPECT_EQ(bb.record_number, 1);
    save(12);
    EXPECT_EQ(players(), record("John Doe", "12", "12-21-1996") + second);
}

TEST_F(Records, NewCallerStartsAtZeroAndIsAppendedOnce) {
    tm.write_file("PLAYERS.DAT", record("OTHER", "5"));  // 43 bytes, one record
    find("New Caller");
    EXPECT_FALSE(bb.record_found);
    EXPECT_EQ(bb.last_read_text, "0");
    EXPECT_EQ(bb.record_number, 2);
    EXPECT_EQ(bb.stored_name, "New Caller");
    save(3);
    save(5);  // a second viewing in the same run rewrites the same record
    EXPECT_EQ(players(), record("OTHER", "5") + record("New Caller", "5", "12-21-1996"));
}

TEST_F(Records, MissingFileIsCreatedEmptyAndNothingWrittenUntilSaved) {
    find("SysOp");
    EXPECT_TRUE(tm.exists("PLAYERS.DAT"));
    EXPECT_EQ(players(), "");
    EXPECT_EQ(bb.record_number, 1);
}

TEST_F(Records, IncompleteTailIsIgnoredAndOverwritten) {
    tm.write_file("PLAYERS.DAT", record("OTHER", "5") + "JOHN DO");
    find("JOHN DOE");
    EXPECT_FALSE(bb.record_found);
    EXPECT_EQ(bb.record_number, 2);
    save(1);
    EXPECT_EQ(players(), record("OTHER", "5") + record("JOHN DOE", "1", "12-21-1996"));
}

TEST_F(Records, NameLongerThanThirtyIsCutAndNeverMatchesAgain) {
    std::string longname = "Bartholomew Fitzgerald-Smythe III";  // 33 characters
    find(longname);
    save(2);
    EXPECT_EQ(players(), record(longname.substr(0, 30), "2", "12-21-1996"));
    BillboardState next;  // the next visit
    next.players_path = "PLAYERS.DAT";
    bb = next;
    find(longname);
    EXPECT_FALSE(bb.record_found);
    save(4);
    EXPECT_EQ(players().size(), 86u);
}

TEST_F(Records, LastReadFieldIsDigitsPaddedOrCutToThree) {
    struct Case {
        int16_t last_read;
        const char* field;
    };
    for (Case c : {Case{0, "0  "}, Case{5, "5  "}, Case{42, "42 "}, Case{100, "100"}, Case{1234, "123"}}) {
        tm.write_file("PLAYERS.DAT", "");
        bb = BillboardState{};
        bb.players_path = "PLAYERS.DAT";
        find("SysOp");
        save(c.last_read);
        EXPECT_EQ(players().substr(30, 3), c.field) << c.last_read;
    }
}

TEST_F(Records, CallerAddedByAnotherNodeSinceStartUpIsUpdatedNotDuplicated) {
    find("JOHN DOE");  // no record yet: number 1
    // Meanwhile another node's caller and then this very caller on a third node save.
    tm.write_file("PLAYERS.DAT", record("OTHER", "5") + record("John Doe", "2"));
    save(7);
    EXPECT_EQ(players(), record("OTHER", "5") + record("John Doe", "7", "12-21-1996"));
}

TEST_F(Records, RecordAppendedByAnotherNodeIsNotOverwritten) {
    find("JOHN DOE");
    tm.write_file("PLAYERS.DAT", record("OTHER", "5"));
    save(7);
    EXPECT_EQ(players(), record("OTHER", "5") + record("JOHN DOE", "7", "12-21-1996"));
}

TEST_F(Records, MissingDirectoryIsPathNotFound) {
    bb.players_path = "NOSUCHDIR\\PLAYERS.DAT";
    door.user_name = "X";
    try {
        find_caller_record(door, bb);
        FAIL() << "no error";
    } catch (const DoorError& e) {
        EXPECT_EQ(e.code, 76);
    }
}

TEST_F(Records, PathPrefixIsFoundThroughDosNames) {
    ASSERT_EQ(::mkdir(tm.path("gallery").c_str(), 0755), 0);
    tm.write_file("gallery/players.dat", record("SYSOP", "3"));
    bb.players_path = "GALLERY\\PLAYERS.DAT";
    find("SysOp");
    EXPECT_TRUE(bb.record_found);
    EXPECT_EQ(bb.last_read_text, "3  ");
}

// The record's fields: where each lies, a sample value, what the look-up takes from it
// and what a save writes there. The sample is record 2, between two other callers', so
// a field that moves, or a record of another length, fails its own case.
struct FieldCase {
    const char* name;
    size_t offset;
    std::string stored;                          // in the file before the visit
    std::string (*taken)(const BillboardState&);  // what the look-up kept of it, if anything
    std::string written;                         // after a save of last read 12 on 12-21-1996
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

const FieldCase kFields[] = {
    {"name", 0, "  Ada Lovelace                ", [](const BillboardState& b) { return b.stored_name; },
     "  Ada Lovelace                "},
    {"last_read", 30, "7  ", [](const BillboardState& b) { return b.last_read_text; }, "12 "},
    {"date", 33, "03-04-1995", nullptr, "12-21-1996"},
};

struct RecordLayout : Records, ::testing::WithParamInterface<FieldCase> {};

TEST_P(RecordLayout, FieldIsReadAndWrittenAtItsOffset) {
    const FieldCase& c = GetParam();
    std::string sample;
    for (const FieldCase& f : kFields) sample += f.stored;
    ASSERT_EQ(sample.size(), 43u);
    const std::string before = record("GRACE HOPPER", "5"), after = record("ALAN TURING", "6");
    tm.write_file("PLAYERS.DAT", before + sample + after);

    find("ada lovelace");
    ASSERT_TRUE(bb.record_found);
    EXPECT_EQ(bb.record_number, 2);
    if (c.taken) {
        EXPECT_EQ(c.taken(bb), c.stored);
    }

    save(12);
    const std::string file = players();
    ASSERT_EQ(file.size(), 3u * 43);
    EXPECT_EQ(file.substr(43 + c.offset, c.written.size()), c.written);
    EXPECT_EQ(file.substr(0, 43), before);
    EXPECT_EQ(file.substr(86), after);
}

INSTANTIATE_TEST_SUITE_P(Fields, RecordLayout, ::testing::ValuesIn(kFields), droptest::CaseName());

// The name rule: both sides trimmed of blanks (and nothing else) and upper-cased in
// a-z only, then equal.
struct NameCase {
    const char* name;
    std::string field;  // padded with blanks to 30
    std::string user;
    bool matches;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

struct NameMatch : Records, ::testing::WithParamInterface<NameCase> {};

TEST_P(NameMatch, ComparesTrimmedUpperCasedNames) {
    const NameCase& c = GetParam();
    tm.write_file("PLAYERS.DAT", record("SOMEONE", "1") + record(c.field, "4"));
    find(c.user);
    EXPECT_EQ(bb.record_found, c.matches);
    EXPECT_EQ(bb.record_number, c.matches ? 2 : 3);
}

const std::string kThirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";

INSTANTIATE_TEST_SUITE_P(
    Cases, NameMatch,
    ::testing::Values(NameCase{"case_and_outer_blanks", "  john doe", "JOHN DOE ", true},
                      NameCase{"blanks_inside_count", "JOHN  DOE", "JOHN DOE", false},
                      NameCase{"record_name_longer", "JOHN DOES", "JOHN DOE", false},
                      NameCase{"record_name_shorter", "JOHN DO", "JOHN DOE", false},
                      NameCase{"whole_field", kThirty, "abcdefghijklmnopqrstuvwxyz1234", true},
                      NameCase{"caller_name_past_the_field", kThirty, kThirty + "5", false},
                      NameCase{"brackets_are_not_letters", "[JOHN]", "{john}", false},
                      NameCase{"backquote_is_not_at", "@X", "`x", false},
                      NameCase{"cp437_letters_kept", "\x81" "BER", "\x9a" "BER", false},
                      NameCase{"cp437_bytes_equal", "\x81" "ber", "\x81" "BER", true},
                      NameCase{"tab_is_not_a_blank", "\tJOHN", "JOHN", false},
                      NameCase{"blank_caller_blank_record", "", "   ", true},
                      NameCase{"blank_caller_named_record", "JOHN", "", false},
                      NameCase{"nul_bytes", std::string(30, '\0'), "JOHN", false}),
    droptest::CaseName());

// A file of many records is read in pieces: the caller is found wherever the record lies,
// the first of two always.
struct PlaceCase {
    const char* name;
    int number;  // of the caller's first record; a second one follows at the end
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

struct RecordPlace : Records, ::testing::WithParamInterface<PlaceCase> {};

constexpr int kManyRecords = 20000;  // 860,000 bytes

TEST_P(RecordPlace, CallerIsFoundWhereverTheRecordLies) {
    const int at = GetParam().number;
    std::string file = filler(at - 1) + record("mary reader", "9") + filler(kManyRecords - at - 1, at + 1);
    const std::string second = record("MARY READER", "3");
    file += second;
    tm.write_file("PLAYERS.DAT", file);
    find("Mary Reader");
    ASSERT_TRUE(bb.record_found);
    EXPECT_EQ(bb.record_number, at);
    EXPECT_EQ(bb.last_read_text, "9  ");
    save(10);
    std::string expected = file;
    expected.replace(static_cast<size_t>(at - 1) * 43, 43, record("mary reader", "10", "12-21-1996"));
    EXPECT_TRUE(players() == expected) << "a record other than number " << at << " was written";
}

INSTANTIATE_TEST_SUITE_P(Places, RecordPlace,
                         ::testing::Values(PlaceCase{"first", 1}, PlaceCase{"middle", 9999},
                                           PlaceCase{"last_of_a_piece", 6096},
                                           PlaceCase{"first_of_a_piece", 6097},
                                           PlaceCase{"next_to_last", kManyRecords - 1}),
                         droptest::CaseName());

TEST_F(Records, NewCallerAmongManyIsAppendedAfterTheLast) {
    const std::string file = filler(kManyRecords);
    tm.write_file("PLAYERS.DAT", file);
    find("Mary Reader");
    EXPECT_FALSE(bb.record_found);
    EXPECT_EQ(bb.record_number, kManyRecords + 1);
    save(2);
    EXPECT_TRUE(players() == file + record("Mary Reader", "2", "12-21-1996"));
}

// A new caller's save looks only at what other nodes added since the look-up: the
// records before it were read then, and a record's name never changes. (Here the test
// itself changes one, which no node does, to show which records the save reads.)
TEST_F(Records, NewCallersSaveReadsOnlyTheRecordsAddedSinceTheLookUp) {
    tm.write_file("PLAYERS.DAT", filler(3));
    find("JOHN DOE");
    ASSERT_EQ(bb.record_number, 4);
    std::string meanwhile = record("John Doe", "1") + filler(2, 2) + filler(2, 10);
    tm.write_file("PLAYERS.DAT", meanwhile);
    save(7);
    EXPECT_EQ(players(), meanwhile + record("JOHN DOE", "7", "12-21-1996"));
}

TEST_F(Records, CallerAddedByAnotherNodeLongAfterTheLookUpIsUpdated) {
    tm.write_file("PLAYERS.DAT", filler(1));
    find("JOHN DOE");
    // Many callers since, this one among them on another node, far into the new records.
    std::string meanwhile = filler(1) + filler(9000, 2) + record("john doe", "2") + filler(9000, 9002);
    tm.write_file("PLAYERS.DAT", meanwhile);
    save(7);
    std::string expected = meanwhile;
    expected.replace(9001 * 43, 43, record("john doe", "7", "12-21-1996"));
    EXPECT_TRUE(players() == expected);
    EXPECT_EQ(bb.record_number, 9002);
    EXPECT_EQ(bb.stored_name, std::string("john doe").append(22, ' '));
}

TEST_F(Records, FileCutShortSinceTheLookUpGetsTheNewCallerAtItsEnd) {
    tm.write_file("PLAYERS.DAT", filler(3));
    find("JOHN DOE");
    ASSERT_EQ(bb.record_number, 4);
    ASSERT_EQ(::truncate(tm.path("PLAYERS.DAT").c_str(), 43 + 20), 0);
    save(7);
    EXPECT_EQ(players(), filler(1) + record("JOHN DOE", "7", "12-21-1996"));
}

// A returning caller (record 2) whose file the sysop changed between the look-up and
// the save: the record is written where the caller is now, or appended, never over
// another caller's record or past the end.
struct Changed {
    const char* name;
    std::string meanwhile;  // the file at the save
    std::string after;      // the file after it
    bool rename_over;       // replaced by another file rather than rewritten in place
};
void PrintTo(const Changed& c, std::ostream* os) { *os << c.name; }

class RecordsChanged : public ::testing::TestWithParam<Changed> {};

TEST_P(RecordsChanged, SaveGoesWhereTheCallerIsNow) {
    const Changed& c = GetParam();
    TestMachine tm;
    Door door{tm.machine};
    BillboardState bb;
    bb.players_path = "PLAYERS.DAT";
    tm.write_file("PLAYERS.DAT", record("ADA", "1") + record("John Doe", "4") + record("BORIS", "1"));
    door.user_name = "JOHN DOE";
    find_caller_record(door, bb);
    ASSERT_EQ(bb.record_number, 2);
    if (c.rename_over) {
        tm.write_file("PLAYERS.NEW", c.meanwhile);
        ASSERT_EQ(std::rename(tm.path("PLAYERS.NEW").c_str(), tm.path("PLAYERS.DAT").c_str()), 0);
    } else {
        tm.write_file("PLAYERS.DAT", c.meanwhile);
    }
    bb.last_read = 6;
    save_caller_record(door, bb);
    EXPECT_EQ(tm.read_file("PLAYERS.DAT"), c.after);
    bb.last_read = 7;  // a second viewing in the same run: the same record
    save_caller_record(door, bb);
    std::string again = c.after;
    again.replace(again.find("6  12-21-1996"), 1, "7");
    EXPECT_EQ(tm.read_file("PLAYERS.DAT"), again);
}

const std::string kNew = "12-21-1996";
INSTANTIATE_TEST_SUITE_P(
    Meanwhile, RecordsChanged,
    ::testing::Values(
        Changed{"record_before_deleted_in_a_copy", record("John Doe", "4") + record("BORIS", "1"),
                record("John Doe", "6", kNew) + record("BORIS", "1"), true},
        Changed{"record_renamed_by_the_sysop",
                record("ADA", "1") + record("Jon Doe", "4") + record("BORIS", "1"),
                record("ADA", "1") + record("Jon Doe", "4") + record("BORIS", "1") + record("John Doe", "6", kNew),
                false},
        Changed{"cut_before_the_record", record("ADA", "1") + "John",
                record("ADA", "1") + record("John Doe", "6", kNew), false},
        Changed{"replaced_by_an_empty_file", "", record("John Doe", "6", kNew), true}),
    droptest::CaseName());

// The caller hangs up while the door reads a long PLAYERS.DAT: the run ends there, as
// on any lost carrier, and goes no further (no menu is drawn first).
TEST(RecordsWholeRun, HangUpWhileTheRecordsAreReadEndsTheRunThere) {
    TestMachine tm;
    dorinfo_caller(tm);
    tm.write_file("SETUP.DAT", "\r\nunused\r\nunused\r\n");
    const std::string records = filler(kManyRecords);
    tm.write_file("PLAYERS.DAT", records);
    tm.caller_sends("\x1b[5;1R", 1);
    tm.caller_sends("\r", 3);  // past the title: the look-up follows
    // The line is gone the next time the door asks about it once the ENTER is read.
    tm.line.before_input = [&tm] {
        tm.deliver_due();
        if (tm.events_left() == 0 && tm.line.pending() == 0) tm.line.drop_carrier();
    };
    RunResult r = run_door(tm);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.door->end_reason, "carrier lost");
    EXPECT_NE(tm.line.sent.find("Have something to advertise"), std::string::npos);
    EXPECT_EQ(tm.line.sent.find("M a i n  M e n u"), std::string::npos) << "the read went on";
    EXPECT_FALSE(tm.exists("GATEWK.ERR"));
    EXPECT_TRUE(tm.read_file("PLAYERS.DAT") == records);
}

TEST(LastReadValue, DigitsItStartsWithBlanksIgnored) {
    struct Case {
        const char* text;
        int16_t value;
    };
    for (Case c : {Case{"0", 0}, Case{"5  ", 5}, Case{" 12", 12}, Case{"1 2", 12}, Case{"", 0},
                   Case{"abc", 0}, Case{"7x", 7}, Case{"99999", 32767}})
        EXPECT_EQ(last_read_value(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace gw::test
