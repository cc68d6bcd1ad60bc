// PLAYERS.DAT: lookup and saving of the callers' last-read records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/app_state.h"
#include "support/harness.h"

namespace gw::test {
namespace {

std::string record(std::string name, std::string last, std::string date = "01-02-1995") {
    name.resize(30, ' ');
    last.resize(3, ' ');
    return name + last + date;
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
