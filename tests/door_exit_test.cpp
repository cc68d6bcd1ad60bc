// Whole runs of the door's exit: farewell padding and centring, write-back, the
// unknown-type banner, the port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/exit.h"
#include "door/start.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// The pad is half of what the text leaves of 80 columns, with a half rounded to the even number
// and a minimum of 1. Length 25 gives 27.5 and so 28, length 27 gives 26.5 and so 26. Length 79
// gives 0.5, which rounds to 0 and is raised to 1.
TEST(DoorExit, PadRoundsHalvesToEven) {
    struct Case {
        size_t length, pad;
    };
    for (const Case c : {Case{25, 28}, Case{27, 26}, Case{26, 27}, Case{78, 1}, Case{80, 1},
                         Case{79, 1}, Case{20, 30}, Case{35, 22}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(farewell_pad_for(c.length), c.pad);
    }
}

// The fixed words are 20 characters long, so names of 5, 7 and 60 make lines of 25, 27 and 80 and
// pads of 28, 26 and 1.
struct FarewellCase {
    size_t name_length;
    size_t pad;  // before "Thank you for using "
};

TEST(DoorExit, PlainFarewellIsPaddedByTheRule) {
    for (const FarewellCase c : {FarewellCase{5, 28}, FarewellCase{7, 26}, FarewellCase{60, 1}}) {
        SCOPED_TRACE(c.name_length);
        TestMachine tm;
        dorinfo_caller(tm);
        const std::string name(c.name_length, 'N');
        size_t before = 0;
        auto r = run_door(tm, [&](Door& d) {
            d.program_name = name;
            door_start(d);
            // Marked between start and exit, so that the comparison covers just what the exit
            // sends.
            before = tm.line.sent.size();
            door_exit(d, ExitMode::kFarewell);
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exit_code, 0);
        // "Please wait while Test BBS RELOADS." is 35 long: pad 22.
        EXPECT_EQ(sent_since(tm, before),
                  "\r\n" + std::string(c.pad, ' ') + "Thank you for using " + name + "\r\n" +
                      "\r\n" + std::string(22, ' ') + "Please wait while Test BBS reloads." +
                      " \r\n");
        EXPECT_FALSE(tm.line.is_open());
        EXPECT_EQ(tm.line.shutdown_count, 1);
    }
}

TEST(DoorExit, ColouredFarewellIsCentred) {
    TestMachine tm;
    dorinfo_caller(tm);
    size_t before = 0;
    auto r = run_door(tm, [&](Door& d) {
        d.program_name = "Glimm";
        door_start(d);
        // Set after start-up, this switches the farewell from padding with blanks to placing the
        // text by cursor position.
        d.remote_ansi = true;
        before = tm.line.sent.size();
        door_exit(d, ExitMode::kFarewell);
    });
    ASSERT_TRUE(r.ended);
    const std::string sent = sent_since(tm, before);
    // 25 plain characters: column 27 (the remainder dropped), not the padded 29.
    EXPECT_NE(sent.find(";27f"), std::string::npos);
    EXPECT_NE(sent.find("Thank you for using "), std::string::npos);
    EXPECT_NE(sent.find("Glimm"), std::string::npos);
    EXPECT_NE(sent.find("Please wait while "), std::string::npos);
    EXPECT_EQ(sent.find('^'), std::string::npos);
    EXPECT_EQ(sent.find('|'), std::string::npos);
}

TEST(DoorExit, ModeNSaysNothingButWritesBack) {
    TestMachine tm;
    dorinfo_caller(tm);
    // The extra line is a marker: writing the drop file back replaces the whole content, so its
    // disappearance proves the write even though the caller sees nothing.
    tm.write_file("DORINFO1.DEF", tm.read_file("DORINFO1.DEF") + "EXTRA\r\n");
    size_t before = 0;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        before = tm.line.sent.size();
        door_exit(d, ExitMode::kNoFarewell);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(sent_since(tm, before), "");
    EXPECT_EQ(tm.read_file("DORINFO1.DEF").find("EXTRA"), std::string::npos);
    EXPECT_EQ(tm.line.close_count, 1);
}

TEST(DoorExit, UnknownTypeShowsTheBanner) {
    TestMachine tm;
    dorinfo_caller(tm);
    double at_exit = 0;
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        // Changed after start-up, because start-up needs a readable drop file. The exit then finds
        // a type it does not know.
        d.drop_file_type = 0;
        at_exit = tm.elapsed_seconds();
        door_exit(d, ExitMode::kNoFarewell);
    });
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tm.screen.row_text(20, 20, 46), "Error writing System File!!");
    EXPECT_NE(tm.screen.row_text(8).find('#'), std::string::npos);
    EXPECT_GE(tm.screen.bells(), 1);
    // The banner stays up for four seconds, measured from the call of the exit. The run still ends
    // with code 0 and the line is closed once.
    EXPECT_NEAR(tm.elapsed_seconds() - at_exit, 4.0, 0.1);
    EXPECT_EQ(tm.line.close_count, 1);
}

// Unlike type 0, these types are known but have no writer: the exit leaves the file alone and
// shows no banner. The marker line would vanish if the file were rewritten.
TEST(DoorExit, TypesWithoutWriterWriteNothing) {
    for (int16_t type : {int16_t{5}, int16_t{kGtuserBbs}}) {
        SCOPED_TRACE(type);
        TestMachine tm;
        dorinfo_caller(tm);
        const std::string before = tm.read_file("DORINFO1.DEF") + "EXTRA\r\n";
        tm.write_file("DORINFO1.DEF", before);
        auto r = run_door(tm, [&](Door& d) {
            door_start(d);
            d.drop_file_type = type;
            door_exit(d, ExitMode::kNoFarewell);
        });
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(tm.read_file("DORINFO1.DEF"), before);
        EXPECT_EQ(tm.screen.dump_text().find("Error writing"), std::string::npos);
    }
}

TEST(DoorExit, WriterFailureEndsInTheFatalReport) {
    TestMachine tm;
    dorinfo_caller(tm);
    auto r = run_door(tm, [&](Door& d) {
        door_start(d);
        std::filesystem::remove(tm.path("DORINFO1.DEF"));
        // A directory under the file's name makes opening it for writing fail whatever the user's
        // rights, which a read-only file would not do for root.
        std::filesystem::create_directory(tm.path("DORINFO1.DEF"));
        door_exit(d, ExitMode::kNoFarewell);
    });
    ASSERT_TRUE(r.ended);
    // A search backwards from position 0 can match only at the start, so this checks how the
    // report begins.
    EXPECT_EQ(tm.read_file("GATEWK.ERR").rfind("Gatewick: ERROR # ", 0), 0u);
}

}  // namespace
}  // namespace gw::test
