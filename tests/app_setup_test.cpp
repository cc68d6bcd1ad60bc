// SETUP.DAT and the gallery catalogue ANSIINFO.DAT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/app_state.h"
#include "app/gallery_catalog.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// Feeds hand-made SETUP.DAT and ANSIINFO.DAT files to the door's readers and checks the players
// path, the error codes and the list of screen files they produce. The fixtures write a file into
// the test machine's directory, call the reader on the shared door and bb, and leave the result in
// bb for the test. One test may load several files in turn, so each load must replace what the one
// before it left in bb. Line counting is tested on plain strings, without a machine.
struct Setup : ::testing::Test {
    TestMachine tm;
    Door door{tm.machine};
    BillboardState bb;

    // Returns the code of the DoorError that read_setup throws, or 0 when it throws none; bb then
    // holds what was read.
    int16_t setup_error(const std::string& setup) {
        tm.write_file("SETUP.DAT", setup);
        try {
            read_setup(door, bb);
        } catch (const DoorError& e) {
            return e.code;
        }
        return 0;
    }
};

TEST_F(Setup, PrefixIsTrimmedAndPutDirectlyBeforeTheFileName) {
    ASSERT_EQ(::mkdir(tm.path("DOORS").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tm.path("DOORS/GALLERY").c_str(), 0755), 0);
    tm.env["GATEWICK_DRIVE_C"] = tm.dir;
    struct Case {
        const char* line1;
        const char* path;
    };
    // Blanks around the prefix go, but no backslash is added: without its last one, GALLERY runs
    // into the file name as GALLERYPLAYERS.DAT. An empty prefix leaves the bare name.
    for (Case c : {Case{"C:\\DOORS\\GALLERY\\", "C:\\DOORS\\GALLERY\\PLAYERS.DAT"},
                   Case{"C:\\DOORS\\GALLERY", "C:\\DOORS\\GALLERYPLAYERS.DAT"},
                   Case{"   C:\\DOORS\\   ", "C:\\DOORS\\PLAYERS.DAT"}, Case{"", "PLAYERS.DAT"}}) {
        EXPECT_EQ(setup_error(std::string(c.line1) + "\r\nx,\"y\"\r\nz\r\nignored\r\n"), 0) << c.line1;
        EXPECT_EQ(bb.players_path, c.path);
    }
}

TEST_F(Setup, FailuresCarryTheirCodes) {
    // Three lines are needed. Here the second CR LF ends line two and nothing follows it, so the
    // third read fails.
    EXPECT_EQ(setup_error("\r\n\r\n"), 62);     // two lines
    EXPECT_EQ(setup_error(""), 62);
    EXPECT_EQ(setup_error("\n\n"), 62);         // LF-only file of two lines
    EXPECT_EQ(setup_error("\r\n\r\nthird"), 0);  // a last line without its CR LF counts
    // A prefix naming no directory is left to the caller-record look-up.
    EXPECT_EQ(setup_error("NOWHERE\\\r\n\r\n\r\n"), 0);
    EXPECT_EQ(bb.players_path, "NOWHERE\\PLAYERS.DAT");
    ::unlink(tm.path("SETUP.DAT").c_str());
    // Calls read_setup directly, because setup_error would write the file again.
    try {
        read_setup(door, bb);
        FAIL();
    } catch (const DoorError& e) {
        EXPECT_EQ(e.code, 53);
    }
}

std::string slots(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* n : names) {
        std::string slot = n;
        // Pads a short name to the slot's 8 bytes; a longer one would be cut, so the slots after
        // it stay aligned.
        slot.resize(8, ' ');
        s += slot;
    }
    return s;
}

struct Gallery : Setup {
    void load(const std::string& bytes) {
        tm.write_file("ANSIINFO.DAT", bytes);
        load_gallery(door, bb);
    }
};

TEST_F(Gallery, PackedCatalogueGivesSlotNAsScreenN) {
    std::string rec = slots({"ONE", "  AB", "THREE", "4", "FIVE", "SIX", "SEVEN"});
    // A record is 800 bytes, room for 100 slots of 8; the blank ones add no screen.
    rec.resize(800, ' ');
    load(rec);
    EXPECT_EQ(bb.screens_loaded, 7);
    EXPECT_EQ(bb.screen_files[1], "ONE.ANS");
    EXPECT_EQ(bb.screen_files[2], "AB.ANS");
    EXPECT_EQ(bb.screen_files[7], "SEVEN.ANS");
    EXPECT_EQ(bb.screen_files[8], "");
    // Screens are numbered from 1, so entry 0 stays empty.
    EXPECT_EQ(bb.screen_files[0], "");
}

TEST_F(Gallery, LengthDecidesTheRecordCount) {
    std::string rec = slots({"ONE"});
    // One byte short of a record: nothing is loaded, although the slot with ONE is complete.
    rec.resize(799, ' ');
    load(rec);
    EXPECT_EQ(bb.screens_loaded, 0);
    rec += " X";  // 801 bytes: the tail after the record is ignored
    load(rec);
    EXPECT_EQ(bb.screens_loaded, 1);
    EXPECT_EQ(bb.screen_files[1], "ONE.ANS");
}

TEST_F(Gallery, NulSlotIsNotEmpty) {
    // Built by hand because slots takes C strings, which end at the first NUL. Only blanks make a
    // slot empty, so eight NULs remain as a name.
    std::string rec(8, '\0');
    rec.resize(800, ' ');
    load(rec);
    EXPECT_EQ(bb.screens_loaded, 1);
    EXPECT_EQ(bb.screen_files[1], std::string(8, '\0') + ".ANS");
}

TEST_F(Gallery, GapsAndFurtherRecordsArePackedUpToOneHundred) {
    std::string first = slots({"A", "", "B"});
    first.resize(800, ' ');
    std::string second;
    // The temporary string behind c_str() lives until the end of the whole statement, so the
    // pointer is still valid while slots copies it.
    for (int i = 0; i < 100; ++i) second += slots({("N" + std::to_string(i)).c_str()});
    load(first + second);
    EXPECT_EQ(bb.screens_loaded, 100);
    EXPECT_EQ(bb.screen_files[1], "A.ANS");
    EXPECT_EQ(bb.screen_files[2], "B.ANS");
    EXPECT_EQ(bb.screen_files[3], "N0.ANS");
    // A and B take 1 and 2, leaving 98 places for N0 to N97; N98 and N99 are dropped.
    EXPECT_EQ(bb.screen_files[100], "N97.ANS");
    for (int n = 1; n <= 100; ++n) EXPECT_FALSE(bb.screen_files[static_cast<size_t>(n)].empty()) << n;
}

TEST_F(Gallery, MissingCatalogueIsCreatedEmpty) {
    load_gallery(door, bb);
    EXPECT_EQ(bb.screens_loaded, 0);
    EXPECT_TRUE(tm.exists("ANSIINFO.DAT"));
    EXPECT_EQ(tm.read_file("ANSIINFO.DAT"), "");
}

TEST(ScreenLines, CountedAsTheViewerReadsThem) {
    struct Case {
        std::string bytes;
        int lines;
    };
    // A CR ends a line with or without an LF, an LF alone does not, and an unfinished last line
    // counts. Nothing after the 0x1A byte is counted; its literal is split because B would
    // otherwise be read as another hex digit.
    for (const Case& c : {Case{"", 0}, Case{"A", 1}, Case{"A\r\n", 1}, Case{"A\r\nB", 2},
                          Case{"\r\n\r\n", 2}, Case{"A\nB\nC\n", 1}, Case{"A\r\n\x1a" "B\r\nC\r\n", 1},
                          Case{"A\rB\r", 2}})
        EXPECT_EQ(screen_line_count(c.bytes), c.lines) << c.bytes;
}

}  // namespace
}  // namespace gw::test
