// Whole visits of the billboard: a remote caller (DOOR.SYS, answering the ANSI query)
// or the sysop in LOCAL mode, from the title to the farewell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// The search resumes one byte after each hit, so overlapping occurrences are counted separately.
// The needle must not be part of a longer text that should not count: "This is screen 1" is also
// found in "This is screen 10".
size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Builds the 43 bytes of one PLAYERS.DAT record: name in 30, last read in 3, date in 10, the first
// two padded with blanks or cut. The default date is the one a save writes in these tests, so a
// record stored beforehand with 01-01-1996 shows by its date whether it was rewritten.
std::string record(std::string name, std::string last, std::string date = "12-21-1996") {
    name.resize(30, ' ');
    last.resize(3, ' ');
    return name + last + date;
}

// The position of each line is its meaning: the caller's name is the tenth line and graphics the
// twentieth, so a line added or dropped before them shifts every later field.
std::string door_sys(const std::string& graphics) {
    std::vector<std::string> lines = {
        "COM1:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "John Doe", "Springfield", "555-0100",
        "555-0101", "", "50", "12", "12/21/96", "3600", "60", graphics, "24", "N", "1", "1", "01/01/99",
        "1", "Z", "0", "0", "0", "1024", "01/01/70"};
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// One visit: the door directory, the caller's keys five seconds apart, the run.
struct Visit {
    TestMachine tm;
    bool remote;
    // Time in seconds of the last scheduled key. Tests add to it to place a hang-up or a stray key
    // relative to that key.
    double t = 1;

    // A remote visit gets a configuration and a DOOR.SYS, and unless answers_ansi is false the
    // terminal's cursor report arrives at 1 s. A local visit has neither file, and graphics and
    // answers_ansi have no effect on it.
    explicit Visit(bool remote_caller = true, const std::string& graphics = "GR", bool answers_ansi = true)
        : remote(remote_caller) {
        if (remote) {
            tm.args = {"GLIMMER.CFG"};
            tm.write_file("GLIMMER.CFG", "DOOR.SYS\r\nTest BBS\r\nTest\r\nSysop\r\n");
            tm.write_file("DOOR.SYS", door_sys(graphics));
            if (answers_ansi) tm.caller_sends("\x1b[5;1R", 1);
        } else {
            tm.args = {"LOCAL"};
        }
        // The first line is the directory prefix of the record file; left empty, it keeps
        // PLAYERS.DAT in the door's own directory. All three lines are needed, as a file of two
        // ends the run with error 62.
        tm.write_file("SETUP.DAT", "\r\nunused\r\nunused\r\n");
        // keys() adds five seconds before it sends, so the first key comes at 8 s, well after the
        // cursor report at 1 s.
        t = 3;
    }
    // Screens S1..Sn, each one line naming itself.
    void gallery(int n) {
        std::string cat;
        for (int i = 1; i <= n; ++i) {
            std::string name = "S" + std::to_string(i);
            tm.write_file(name + ".ANS", "\x1b[1;33mThis is screen " + std::to_string(i) + "\r\n");
            // Padding comes after the file name is built, since the catalogue wants eight
            // characters per entry while the file is plain S1.ANS.
            name.resize(8, ' ');
            cat += name;
        }
        // The catalogue has a fixed size of 100 entries of 8 bytes, the unused ones blank. An n
        // above 100 would have its last names cut off here.
        cat.resize(800, ' ');
        tm.write_file("ANSIINFO.DAT", cat);
    }
    void keys(std::initializer_list<std::string> ks) {
        // Each string is one burst: "N\r" brings the letter and its ENTER at the same moment, and
        // the next string follows five seconds later. For a remote caller an escape sequence
        // therefore arrives whole.
        for (const std::string& k : ks) {
            t += 5;
            if (remote) {
                tm.caller_sends(k, t);
            } else {
                // The local keyboard takes one key at a time, so a string is split into presses
                // that all share the same time.
                for (char c : k) tm.sysop_presses(std::string(1, c), t);
            }
        }
    }
    // A script that leaves the door waiting for a key fails here, whatever the test checks later.
    // Both checks are non-fatal, so the test still goes on to compare what was sent and saved.
    RunResult run() {
        RunResult r = run_door(tm);
        EXPECT_TRUE(r.ended);
        EXPECT_FALSE(r.timed_out);
        return r;
    }
    const std::string& sent() const { return tm.line.sent; }
    std::string players() const { return tm.read_file("PLAYERS.DAT"); }
};

// Sent once for each drawing of the main menu, so its count tells whether a command redrew the
// menu or left it standing.
const std::string kMenu = "M a i n  M e n u";

TEST(Visit, WholeVisitSavesTheRecordAndRedrawsTheMenu) {
    Visit v;
    v.gallery(5);
    // In order: ENTER leaves the title, V opens the view box, B starts at screen 1, N N P show 2,
    // 3 and 2 again, Q with ENTER leaves the viewer, Q leaves the menu, and ENTER confirms the
    // farewell.
    v.keys({"\r", "V", "B", "N\r", "N\r", "P\r", "Q\r", "Q", "\r"});
    RunResult r = v.run();
    const std::string& s = v.sent();
    EXPECT_TRUE(has(s, "Version 2.1"));
    EXPECT_TRUE(has(s, "  Have something to advertise, put it in ANSI!"));
    size_t s1 = s.find("This is screen 1"), s2 = s.find("This is screen 2"), s3 = s.find("This is screen 3");
    ASSERT_NE(s1, std::string::npos);
    EXPECT_LT(s1, s2);
    EXPECT_LT(s2, s3);
    EXPECT_EQ(count(s, "This is screen 2"), 2u);  // forward, then back
    EXPECT_FALSE(has(s, "This is screen 4"));
    EXPECT_TRUE(has(s, "2 of 5  "));
    EXPECT_EQ(count(s, kMenu), 2u);               // drawn again after the viewing
    EXPECT_TRUE(has(s, "Thank you for playing!"));
    EXPECT_EQ(v.players(), record("John Doe", "3"));
    EXPECT_FALSE(v.tm.exists("GATEWK.ERR"));
}

// A new caller, whom another node saves while this visit goes on, as the very next
// record after those the look-up read (the same caller on two nodes at once): the save
// finds that record and updates it, and the caller has one record, not two.
TEST(Visit, NewCallerSavedMeanwhileOnAnotherNodeKeepsOneRecord) {
    Visit v;
    v.gallery(5);
    // Three records make the look-up choose number 4 for the new caller, which is exactly where
    // the other node's append lands. A save that trusted that number blindly would not notice the
    // other record.
    const std::string others = record("MARY READER", "4") + record("JACK ROE", "1") + record("ANN POE", "2");
    v.tm.write_file("PLAYERS.DAT", others);
    v.keys({"\r", "V", "B", "N\r", "N\r", "P\r", "Q\r", "Q", "\r"});
    // The look-up is done once the title is left (8 s); the save comes at the end of the
    // viewing (38 s). Between them the other node appends its record.
    bool appended = false;
    v.tm.line.before_input = [&] {
        // The hook runs many times during a visit, and the flag limits the append to one. The
        // write comes before the due input is delivered, so the record is in the file before the
        // door sees the next key.
        if (!appended && v.tm.elapsed_seconds() >= 10) {
            // The temporary stream is closed at the end of this statement, which puts the record
            // on disk at once. Append mode keeps the three records already there.
            std::ofstream(v.tm.path("PLAYERS.DAT"), std::ios::binary | std::ios::app) << record("John Doe", "1");
            appended = true;
        }
        v.tm.deliver_due();
    };
    v.run();
    // Without this check the test could pass for nothing: had the other node never written, a
    // plain append by the door would leave the very same file.
    EXPECT_TRUE(appended);
    EXPECT_EQ(v.players(), others + record("John Doe", "3"));
}

TEST(Visit, LocalSysopVisitUsesTheKeyboardAndIsRecordedAsSysOp) {
    Visit v(false);
    v.gallery(2);
    // Lower-case commands must work like the upper-case ones used in the remote visits.
    v.keys({"\r", "v", "b", "n\r", "q\r", "q", "\r"});
    v.run();
    EXPECT_EQ(v.players(), record("SysOp", "2"));
    // In local mode nothing may go out on the line, not even the ANSI query.
    EXPECT_EQ(v.tm.line.sent, "");
}

TEST(Visit, SinceStartsAfterTheLastReadScreen) {
    struct Case {
        int gallery;
        const char* stored;
        int first;
    };
    // The first screen is the stored number plus one, held to the size of the gallery: 5 of 10
    // gives 6, but 5 of 4 gives 4, the last screen. A stored 0 and a caller without a record both
    // start at 1.
    for (Case c : {Case{10, "5", 6}, Case{4, "5", 4}, Case{10, "0", 1}, Case{10, nullptr, 1}}) {
        Visit v;
        v.gallery(c.gallery);
        if (c.stored) v.tm.write_file("PLAYERS.DAT", record("JOHN DOE", c.stored, "01-01-1996"));
        v.keys({"\r", "V", "S", "Q\r", "Q", "\r"});
        v.run();
        // The needle includes a NUL byte straight after the number, so a search for screen 1
        // cannot be satisfied by screen 10.
        std::string first = "This is screen " + std::to_string(c.first) + std::string(1, '\0');
        EXPECT_TRUE(has(v.sent(), first)) << c.gallery << " " << (c.stored ? c.stored : "new");
        // Only one screen may appear, which rules out a viewer that starts at 1 and pages ahead to
        // the right place.
        EXPECT_EQ(count(v.sent(), "This is screen "), 1u);
        EXPECT_TRUE(has(v.sent(), std::to_string(c.first) + " of " + std::to_string(c.gallery) + "  "));
    }
}

TEST(Visit, LastReadFollowsTheViewersCount) {
    struct Case {
        const char* what;
        int gallery;
        const char* stored;  // null: a new caller
        std::vector<std::string> keys;
        const char* saved;
    };
    // After B the saved value counts views, not the highest screen: B N N P N shows 1, 2, 3, 2, 3
    // and saves 4, one for the start and one for each N. Reaching the last screen sets it to the
    // gallery's size, so the third case saves 3 instead of 4. After S it is the highest screen
    // reached: from 6, N P N saves 7. A second viewing in the same run continues the count, from 2
    // to 3.
    const Case cases[] = {
        {"forward moves count, back does not lower", 10, nullptr, {"B", "N\r", "N\r", "P\r", "N\r", "Q\r"}, "4"},
        {"beginning ignores a higher record", 10, "9", {"B", "N\r", "N\r", "Q\r"}, "3"},
        {"the last screen sets the total", 3, nullptr, {"B", "N\r", "P\r", "N\r", "N\r", "Q\r"}, "3"},
        {"since keeps the highest screen reached", 10, "5", {"S", "N\r", "P\r", "N\r", "Q\r"}, "7"},
        {"since on the last screen", 6, "5", {"S", "Q\r"}, "6"},
        {"second viewing counts on", 10, nullptr, {"B", "N\r", "Q\r", "V", "B", "Q\r"}, "3"},
    };
    for (const Case& c : cases) {
        Visit v;
        v.gallery(c.gallery);
        if (c.stored) v.tm.write_file("PLAYERS.DAT", record("John Doe", c.stored, "01-01-1996"));
        v.keys({"\r", "V"});
        // keys() takes an initializer list, so the strings of a vector are passed one by one; the
        // five-second spacing stays the same.
        for (const std::string& k : c.keys) v.keys({k});
        v.keys({"Q", "\r"});
        v.run();
        EXPECT_EQ(v.players(), record("John Doe", c.saved)) << c.what;
    }
}

TEST(Visit, EmptyGalleryIsRefusedWithoutRedraw) {
    Visit v;
    // No key dismisses the notice: it goes away by itself within the five seconds before Q, which
    // the menu then takes.
    v.keys({"\r", "V", "Q", "\r"});
    v.run();
    EXPECT_TRUE(has(v.sent(), "Sorry!  No ANSI's to read."));
    EXPECT_EQ(count(v.sent(), kMenu), 1u);
    // The test wrote no catalogue, so the door itself must have created this empty one.
    EXPECT_TRUE(v.tm.exists("ANSIINFO.DAT"));
    EXPECT_EQ(v.tm.read_file("ANSIINFO.DAT"), "");
    EXPECT_EQ(v.players(), "");
}

TEST(Visit, KeysTypedDuringTheEmptyGalleryNoticeAreDiscarded) {
    Visit v;
    v.keys({"\r", "V"});
    // V was sent at v.t, so this C falls one second into the notice. Were it kept, the menu would
    // take it next and open the company screen.
    v.tm.caller_sends("C", v.t + 1);  // while the notice is up
    v.keys({"Q", "\r"});
    v.run();
    EXPECT_TRUE(has(v.sent(), "Sorry!  No ANSI's to read."));
    EXPECT_FALSE(has(v.sent(), "Company Information"));
    EXPECT_TRUE(has(v.sent(), "Thank you for playing!"));
}

TEST(Visit, HangingUpInTheViewerLeavesTheRecordAlone) {
    Visit v;
    v.gallery(5);
    v.tm.write_file("PLAYERS.DAT", record("John Doe", "1", "01-01-1996"));
    v.keys({"\r", "V", "B", "N\r", "N\r"});
    // The record is saved when the viewer is left with Q. Losing the carrier ends the run before
    // that point, so both the old number and the old date must survive.
    v.tm.caller_hangs_up(v.t + 5);
    v.run();
    EXPECT_TRUE(has(v.sent(), "This is screen 3"));
    EXPECT_EQ(v.players(), record("John Doe", "1", "01-01-1996"));
    EXPECT_FALSE(v.tm.exists("GATEWK.ERR"));
}

TEST(Visit, QuitInTheViewBoxErasesItWithoutRedraw) {
    Visit v;
    v.gallery(3);
    // The x is ignored by the view box, the first Q closes the box, and the second Q leaves the
    // main menu.
    v.keys({"\r", "V", "x", "Q", "Q", "\r"});
    v.run();
    // The needle starts after the B, so it matches even if colour codes stand between the
    // highlighted letter and the rest of the word.
    EXPECT_TRUE(has(v.sent(), "eginning"));
    EXPECT_EQ(count(v.sent(), kMenu), 1u);
    EXPECT_FALSE(has(v.sent(), "This is screen"));
    EXPECT_EQ(v.players(), "");
}

TEST(Visit, EndsOfTheGalleryGiveNoticesWithoutRedrawing) {
    Visit v;
    v.gallery(2);
    v.keys({"\r", "V", "B", "P\r", "N\r", "N\r", "Q\r", "Q", "\r"});
    v.run();
    const std::string& s = v.sent();
    EXPECT_TRUE(has(s, "Beginning of ANSI's!\x1b[0m\a"));
    EXPECT_TRUE(has(s, "End of ANSI's!\x1b[0m\a"));
    // P on screen 1 and N on screen 2 bring only a notice. Sending either screen again would raise
    // its count to 2.
    EXPECT_EQ(count(s, "This is screen 1"), 1u);
    EXPECT_EQ(count(s, "This is screen 2"), 1u);
    // "Beginning of ANSI's!" is 20 characters long, so a run of 20 blanks is what wipes it out
    // again.
    EXPECT_TRUE(has(s, std::string(20, ' ')));
}

// The caller hangs up half a second into a two-second notice: the door ends then,
// not when the notice would have been over.
TEST(Visit, HangUpDuringANoticeEndsTheRunAtOnce) {
    Visit v;
    v.gallery(1);
    v.keys({"\r", "V", "B", "N\r"});
    // The last N arrives at 23 s, so the caller is gone at 23.5 s, while the notice would stand
    // until 25 s.
    const double notice = v.t + 0.5;
    v.tm.caller_hangs_up(notice);
    RunResult r = v.run();
    EXPECT_TRUE(has(v.sent(), "End of ANSI's!"));
    // "End of ANSI's!" has 14 characters; blanking it would send 14 blanks and a colour reset,
    // which must not happen once the line is lost.
    EXPECT_FALSE(has(v.sent(), std::string(14, ' ') + "\x1b[0m"));  // never blanked
    EXPECT_NEAR(v.tm.elapsed_seconds(), notice, 0.1);
    // The message goes to the local screen, as the caller is gone. The board's name in it comes
    // from the second line of GLIMMER.CFG.
    EXPECT_EQ(v.tm.screen.row_text(10, 20, 52), "Carrier lost ... Loading Test BBS");
}

// Counted and shown from one read: a visit that shows a large screen reads its size
// once more than one that shows a tiny screen, not twice.
TEST(Visit, AScreenFileIsReadOnce) {
    auto bytes_read = [](const std::string& art) {
        Visit v;
        v.gallery(1);
        v.tm.write_file("S1.ANS", art);
        v.keys({"\r", "V", "B", "Q\r", "Q", "\r"});
        std::ifstream io("/proc/self/io");
        auto rchar = [] {
            // Linux keeps in rchar the bytes this process has passed through read calls, whether
            // or not the disk was touched, so a second read of a cached file still counts.
            std::ifstream in("/proc/self/io");
            std::string key;
            long value = 0;
            while (in >> key >> value)
                if (key == "rchar:") return value;
            return 0L;
        };
        // Taken after the visit's files are prepared, so that only the run itself and the check
        // after it lie between the two readings.
        const long before = rchar();
        v.run();
        EXPECT_TRUE(has(v.sent(), art.substr(0, 4)));
        return rchar() - before;
    };
    std::string big;
    // Nineteen rows is the most the viewer accepts, so the size has to come from the width: 19 x
    // 20,002 = 380,038 bytes.
    for (int row = 0; row < 19; ++row) big += std::string(20000, 'x') + "\r\n";
    // Subtracting the tiny visit cancels everything both runs read alike, such as the set-up,
    // record and catalogue files.
    const long extra = bytes_read(big) - bytes_read("tiny\r\n");
    // One read adds about 380,000 bytes and two about 760,000. The limits, 342,034 and 570,057,
    // leave room for small differences and still tell the two apart.
    EXPECT_GT(extra, static_cast<long>(big.size()) * 9 / 10);
    EXPECT_LT(extra, static_cast<long>(big.size()) * 3 / 2) << "the screen was read more than once";
}

TEST(Visit, OneScreenGalleryLeavesOnlyWithQuit) {
    Visit v;
    v.gallery(1);
    v.keys({"\r", "V", "B", "N\r", "P\r", "Q\r", "Q", "\r"});
    v.run();
    EXPECT_TRUE(has(v.sent(), "End of ANSI's!"));
    EXPECT_TRUE(has(v.sent(), "Beginning of ANSI's!"));
    // The refused N and P add nothing to the count, so the single screen shown leaves it at 1.
    EXPECT_EQ(v.players(), record("John Doe", "1"));
}

TEST(Visit, ScreensOfTwentyLinesOrMoreAreRefused) {
    struct Case {
        int lines;
        const char* message;  // null: shown
    };
    // The excess is counted from 19, the longest screen shown: 20 lines are 1 too long and 25 are
    // 6. An empty file is not an error.
    for (Case c : {Case{19, nullptr}, Case{20, "The ANSI S1.ANS is 1 line(s) too long."},
                   Case{25, "The ANSI S1.ANS is 6 line(s) too long."}, Case{0, nullptr}}) {
        Visit v;
        v.gallery(1);
        std::string screen;
        for (int i = 1; i <= c.lines; ++i) screen += "row " + std::to_string(i) + "\r\n";
        // Replaces the one-line screen gallery() wrote; the catalogue entry stays valid because
        // the name is the same.
        v.tm.write_file("S1.ANS", screen);
        v.keys({"\r", "V", "B", "Q\r", "Q", "\r"});
        v.run();
        const std::string& s = v.sent();
        // The command line is drawn for a refused screen too, so the caller can still page on or
        // quit.
        EXPECT_TRUE(has(s, "\x1b[1;37mCommand: \x1b[0;31m[ ]")) << c.lines;
        EXPECT_TRUE(has(s, "[N]ext  [P]rior  [Q]uit"));
        if (c.message) {
            EXPECT_TRUE(has(s, c.message)) << c.lines;
            EXPECT_TRUE(has(s, "Please write this information down and leave a message"));
            EXPECT_TRUE(has(s, "to the sysop notifying them of this error."));
            EXPECT_FALSE(has(s, "row 1\r"));
        } else {
            EXPECT_FALSE(has(s, "too long")) << c.lines;
            if (c.lines) {
                EXPECT_TRUE(has(s, "row 19")) << c.lines;
            }
        }
        EXPECT_EQ(v.players(), record("John Doe", "1"));  // a refused screen counts too
    }
}

TEST(Visit, MissingScreenFileEndsInTheFatalReportWithoutARecord) {
    Visit v;
    v.gallery(2);
    ::unlink(v.tm.path("S2.ANS").c_str());
    // The run ends at the N that asks for the missing S2.ANS. The keys after it are there so that
    // a door which carried on would reach the farewell and fail the last check.
    v.keys({"\r", "V", "B", "N\r", "Q\r", "Q", "\r"});
    v.run();
    EXPECT_TRUE(has(v.tm.read_file("GATEWK.ERR"), "Gatewick: ERROR #  53  in Line 0  ON 12-21-1996"));
    // Screen 1 was seen, but the failure comes before the viewer is left, so the new caller gets
    // no record.
    EXPECT_EQ(v.players(), "");
    EXPECT_FALSE(has(v.sent(), "Thank you for playing!"));
}

TEST(Visit, SysopsMessageOrItsAbsence) {
    {
        Visit v;
        v.tm.write_file("SYSOPMES.DOC", "Send your screens to the sysop.\r\n");
        v.keys({"\r", "M", "\r", "Q", "\r"});
        v.run();
        EXPECT_TRUE(has(v.sent(), "Send your screens to the sysop."));
        EXPECT_EQ(count(v.sent(), kMenu), 2u);
    }
    {
        Visit v;
        v.keys({"\r", "m", "\r", "Q", "\r"});
        v.run();
        EXPECT_TRUE(has(v.sent(), "File not found!"));
        size_t nf = v.sent().find("File not found!");
        // The search begins at the notice, because earlier screens also ask for ENTER. The prompt
        // has to come after the notice for the caller to have time to read it.
        EXPECT_NE(v.sent().find("ENTER", nf), std::string::npos);
        EXPECT_EQ(count(v.sent(), kMenu), 2u);
    }
}

TEST(Visit, InstructionsSecondPageUnlessE) {
    for (const char* answer : {"E", "e", "\r"}) {
        Visit v;
        v.keys({"\r", "I", answer});
        // Only a plain ENTER leads to the second page, which needs an ENTER of its own. After E
        // that extra key would go to the menu instead.
        if (std::string(answer) == "\r") v.keys({"\r"});
        v.keys({"Q", "\r"});
        v.run();
        EXPECT_TRUE(has(v.sent(), "What is ANSI Glimmerboards?:"));
        EXPECT_EQ(has(v.sent(), "For best results:"), std::string(answer) == "\r") << answer;
        EXPECT_EQ(count(v.sent(), kMenu), 2u);
    }
}

TEST(Visit, CompanyScreen) {
    Visit v;
    v.keys({"\r", "C", "\r", "Q", "\r"});
    v.run();
    EXPECT_TRUE(has(v.sent(), "Company Information"));
    EXPECT_EQ(count(v.sent(), kMenu), 2u);
}

TEST(Visit, AnsiQuestionYesColoursTheDoorAndRestoresTheFlag) {
    Visit v(true, "NG");
    v.gallery(1);
    // The y answers the ANSI question, which comes before the title; from the ENTER on, the script
    // is the usual one.
    v.keys({"y", "\r", "Q", "\r"});
    RunResult r = v.run();
    const std::string& s = v.sent();
    size_t q = s.find("Does your system support ANSI graphics?");
    ASSERT_NE(q, std::string::npos);
    EXPECT_TRUE(has(s, "Make your selection:  [ ]"));
    // The question itself goes out without colour, the door afterwards in colour.
    EXPECT_EQ(s.rfind("\x1b[0;37;40m", q), std::string::npos);
    EXPECT_TRUE(has(s, "\x1b[1;32;40m  Have something to advertise"));
    // The caller's yes holds for this visit only: the flag is back at its old value when the run
    // ends, and DOOR.SYS still says NG.
    EXPECT_FALSE(r.door->ansi_graphics);
    EXPECT_TRUE(has(v.tm.read_file("DOOR.SYS"), "\r\nNG\r\n"));
}

TEST(Visit, AnsiQuestionNoLeavesAtOnce) {
    Visit v(true, "NG");
    ::unlink(v.tm.path("SETUP.DAT").c_str());  // not read
    v.keys({"N"});
    v.run();
    EXPECT_TRUE(has(v.sent(), "Does your system support ANSI graphics?"));
    // A no ends the run before the title, so neither the set-up nor the records are opened.
    EXPECT_FALSE(has(v.sent(), "Have something to advertise"));
    EXPECT_FALSE(v.tm.exists("GATEWK.ERR"));
    EXPECT_FALSE(v.tm.exists("PLAYERS.DAT"));
}

TEST(Visit, SilentTerminalIsSentBackBeforeSetupIsRead) {
    Visit v(true, "GR", false);
    ::unlink(v.tm.path("SETUP.DAT").c_str());
    v.run();
    const std::string& s = v.sent();
    EXPECT_TRUE(has(s, "This door program requires ANSI.SYS compatibility."));
    EXPECT_TRUE(has(s, "Returning you back to the BBS..."));
    EXPECT_FALSE(has(s, "Have something"));
    // With SETUP.DAT deleted, any attempt to read it would have left an error report, so the
    // missing report shows that the terminal check comes first.
    EXPECT_FALSE(v.tm.exists("GATEWK.ERR"));
    EXPECT_FALSE(v.tm.exists("PLAYERS.DAT"));
}

TEST(Visit, SetupFailuresEndInTheFatalReport) {
    struct Case {
        const char* setup;  // null: no SETUP.DAT
        const char* line;
    };
    // A missing file gives error 53. A file of two lines runs out at the third and gives error 62.
    for (Case c : {Case{nullptr, "ERROR #  53  in Line 0 "}, Case{"\r\n\r\n", "ERROR #  62  in Line 0 "}}) {
        Visit v;
        if (c.setup)
            v.tm.write_file("SETUP.DAT", c.setup);
        else
            ::unlink(v.tm.path("SETUP.DAT").c_str());
        v.run();
        EXPECT_TRUE(has(v.tm.read_file("GATEWK.ERR"), c.line)) << c.line;
        EXPECT_FALSE(has(v.sent(), "Have something"));
    }
}

// A record directory that is not there is refused before the caller sees anything (not
// found out after the title), with the line saying how to make it; nothing is created.
TEST(Visit, MissingRecordDirectoryIsRefusedBeforeTheTitle) {
    Visit v;
    v.gallery(1);
    v.tm.write_file("SETUP.DAT", "NOSUCH\\\r\n\r\n\r\n");
    v.keys({"\r"});
    v.run();
    EXPECT_EQ(v.sent(), "");
    const std::string dir = v.tm.path("NOSUCH");
    const std::string told = v.tm.diagnostics.str();
    EXPECT_TRUE(told.starts_with("glimmerboards: cannot start: ")) << told;
    // The two checks leave out the account name, before this text and after the final chown,
    // because it depends on who runs the tests.
    EXPECT_TRUE(has(told, ", the user the door runs as, cannot create PLAYERS.DAT in " + dir +
                              " (No such file or directory); make the directory for that user: mkdir -p " +
                              dir + " && chown "))
        << told;
    EXPECT_FALSE(v.tm.exists("GATEWK.ERR"));
    EXPECT_FALSE(v.tm.exists("NOSUCH"));
}

TEST(Visit, NothingIsLookedUpBeforeTheTitleIsConfirmed) {
    Visit v;
    // This is 8 s, when the first key would otherwise have come, so the title is still waiting for
    // its ENTER.
    v.tm.caller_hangs_up(v.t + 5);  // at the title's ENTER prompt
    v.run();
    EXPECT_TRUE(has(v.sent(), "Have something to advertise"));
    // Looking up a caller creates PLAYERS.DAT even when there is nothing to find, so its absence
    // proves that no look-up took place.
    EXPECT_FALSE(v.tm.exists("PLAYERS.DAT"));
    EXPECT_FALSE(v.tm.exists("ANSIINFO.DAT"));
    EXPECT_FALSE(v.tm.exists("GATEWK.ERR"));
}

// The screens of a gallery Visit::gallery made, in the order the caller was shown them.
std::vector<int> screens_shown(const std::string& sent) {
    std::vector<int> shown;
    const std::string mark = "This is screen ";
    // atoi stops at the first character that is not a digit, so the whole number is read: screen
    // 10 comes back as 10, not 1.
    for (size_t p = sent.find(mark); p != std::string::npos; p = sent.find(mark, p + 1))
        shown.push_back(std::atoi(sent.c_str() + p + mark.size()));
    return shown;
}

// The caller's Right and Page Down page forward at once in the viewer, Left and Page Up
// back, as N and P with ENTER do (also at the ends of the gallery); the other extended
// keys do nothing there.
TEST(Visit, ArrowsPageTheViewer) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // after V B
        std::vector<int> shown;
        const char* saved;
        bool beginning_notice, end_notice;
    };
    // Saved values follow the same count as N and P: Right, Right, Left shows 1, 2, 3, 2 and saves
    // 3. In the last case the Q has no ENTER yet, so Right drops it and pages to screen 2; the
    // viewer stays open until the Q with ENTER sent below.
    const Case cases[] = {
        {"right and left", {"\x1b[C", "\x1b[C", "\x1b[D"}, {1, 2, 3, 2}, "3", false, false},
        {"page down and page up", {"\x1b[6~", "\x1b[5~"}, {1, 2, 1}, "2", false, false},
        {"application mode and modifiers", {"\x1bOC", "\x1b[1;5C", "\x1bOD"}, {1, 2, 3, 2}, "3", false, false},
        {"the ends of the gallery", {"\x1b[D", "\x1b[C", "\x1b[C", "\x1b[C"}, {1, 2, 3}, "3", true, true},
        {"other keys do nothing", {"\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F", "\x1bOP", "\x1b[2~"}, {1}, "1", false, false},
        {"a command typed, then an arrow", {"Q", "\x1b[C"}, {1, 2}, "2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Visit v;
        v.gallery(3);
        v.keys({"\r", "V", "B"});
        for (const std::string& k : c.keys) v.keys({k});
        v.keys({"Q\r", "Q", "\r"});
        v.run();
        EXPECT_EQ(screens_shown(v.sent()), c.shown);
        EXPECT_EQ(v.players(), record("John Doe", c.saved));
        EXPECT_EQ(has(v.sent(), "Beginning of ANSI's!"), c.beginning_notice);
        EXPECT_EQ(has(v.sent(), "End of ANSI's!"), c.end_notice);
        // An arrow never leaves a letter in the command's place.
        EXPECT_FALSE(has(v.sent(), "[A")) << "an arrow typed as letters";
    }
}

// The arrows at the main menu do nothing: the caller is sent exactly what a visit without
// them gets (the Right arrow, ESC [ C, used to open Company Information).
TEST(Visit, TheMainMenuIgnoresTheArrows) {
    Visit plain;
    plain.keys({"\r", "Q", "\r"});
    plain.run();
    Visit arrows;
    arrows.keys({"\r", "\x1b[C", "\x1b[D", "\x1b[A", "\x1b[B", "\x1bOC", "Q", "\r"});
    arrows.run();
    // Comparing everything sent also catches a stray echo, a bell or a cursor move, which a search
    // for one particular screen would miss.
    EXPECT_EQ(arrows.sent(), plain.sent());
}

TEST(Visit, UnknownMenuKeysOnlyEcho) {
    Visit v;
    // ENTER is among the unknown keys here: at the menu it neither picks an entry nor draws the
    // menu again.
    v.keys({"\r", "x", "\r", "7", "Q", "\r"});
    v.run();
    EXPECT_EQ(count(v.sent(), kMenu), 1u);
    EXPECT_TRUE(has(v.sent(), "Thank you for playing!"));
}

}  // namespace
}  // namespace gw::test
