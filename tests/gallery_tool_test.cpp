// The sysop's gallery tool, run as built on good and broken galleries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <ansilove.h>
#include <gd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_state.h"
#include "app/gallery_catalog.h"
#include "platform/text_lines.h"
#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace {

namespace fs = std::filesystem;

// Runs the built gallery tool as a child process, through a shell, against a throwaway directory,
// and judges it from outside by its exit status, its printed text and the files it leaves. A test
// typically writes screens and a catalogue, calls `run`, then searches `out`, which holds the text
// of the latest run alone. The statuses expected are 0 for success, 1 for a refusal or a problem
// found, and 2 for a usage error. Later tests decode the PNG previews with gd and measure pixels.
// The last one plays the same screen through the real door to a terminal emulator and requires an
// identical picture.
struct Tool : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal. If it fails, the fatal assertion in SetUp makes gtest skip the
        // test body.
        char tmpl[] = "/tmp/gallery-tool-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool can look at it. Binary mode keeps CR, LF and Ctrl-Z as given.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, just like an empty one. Tests that must tell the
    // two apart ask `fs::exists`.
    std::string read(const std::string& name) {
        std::ifstream f(dir / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs the tool; returns its exit status, output in `out`.
    int run(const std::string& args) { return run_in(dir, args); }
    // The directory is quoted but `args` goes to the shell as it stands, so it splits into words
    // and a test can quote a name itself, as in `add 'A B'`. `--dir` comes first, so a usage case
    // that passes another `--dir` is giving a second one. Standard error is folded into the same
    // pipe, so `out` holds both streams.
    int run_in(const fs::path& where, const std::string& args) {
        std::string cmd = std::string(GW_GALLERY_TOOL) + " --dir '" + where.string() + "' " + args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        out.clear();
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe
        // while pclose waits for it. A child that did not exit normally gives -1, which matches no
        // status the tests expect.
        int status = ::pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Writes `lines` identical bright green rows. With `cr` false they end in a bare LF, which the
    // tool reports as a warning and not as a problem.
    void screen(const std::string& name, int lines, bool cr = true) {
        std::string s;
        for (int i = 0; i < lines; ++i) s += "\x1b[1;32mrow" + std::string(cr ? "\r\n" : "\n");
        write(name, s);
    }
    std::string out;
};

// Builds one catalogue record: 100 slots of 8 bytes, blank-padded to 800. {"ONE", "two"} gives
// "ONE" and 5 blanks, "two" and 5 blanks, then 784 more blanks. An empty string makes a blank
// slot, which is how a test plants a gap, and anything past 8 characters is cut.
std::string catalogue(std::initializer_list<const char*> slots) {
    std::string c;
    for (const char* s : slots) {
        std::string slot = s;
        slot.resize(8, ' ');
        c += slot;
    }
    c.resize(800, ' ');
    return c;
}

// `two.ans` is stored as `two`: the extension goes, the typed case stays, and the file is still
// found as TWO.ANS. Duplicates are also matched without regard to case, so `one` is refused
// because ONE is there.
TEST_F(Tool, AddWritesThePackedCatalogueAndRefusesDuplicatesAndBadNames) {
    screen("ONE.ANS", 3);
    screen("TWO.ANS", 3);
    EXPECT_EQ(run("add ONE two.ans"), 0) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"ONE", "two"}));
    EXPECT_EQ(run("add one"), 1);
    EXPECT_NE(out.find("already"), std::string::npos);
    EXPECT_EQ(run("add TOOLONGNAME"), 1);
    EXPECT_EQ(run("add 'A B'"), 1);
    EXPECT_EQ(run("add A.B"), 1);
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"ONE", "two"}));  // untouched by the refusals
    // The catalogue's own name has no dot in front, so this search hits only a leftover whose name
    // contains ".ANSIINFO".
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".ANSIINFO"), std::string::npos) << "temporary file left";
}

// Removal ignores case, and C moves up into B's slot so that no gap is left. An unknown name gives
// status 1 and leaves the file as it was.
TEST_F(Tool, RemovePacksTheRest) {
    write("ANSIINFO.DAT", catalogue({"A", "B", "C"}));
    EXPECT_EQ(run("remove b"), 0) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "C"}));
    EXPECT_EQ(run("remove Z"), 1);
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "C"}));
}

// 250 names in three records (the door shows the first 100): a rewrite keeps every
// name it was not told to take out, or refuses.
TEST_F(Tool, RemoveNeverDropsNamesItWasNotGiven) {
    // 250 slots take 2000 bytes, and blanks fill them up to 2400, three whole records.
    std::string cat;
    for (int i = 0; i < 250; ++i) {
        std::string slot = "N" + std::to_string(i);
        slot.resize(8, ' ');
        cat += slot;
    }
    cat.resize(3 * 800, ' ');
    write("ANSIINFO.DAT", cat);

    EXPECT_EQ(run("remove N0"), 1) << out;
    EXPECT_NE(out.find("ANSIINFO.DAT holds 250 names and would keep 249"), std::string::npos) << out;
    // Without N0 the first 100 names left are N1 to N100, so one record would lose N101 to N249,
    // which is 149 names.
    EXPECT_NE(out.find("writing it would drop 149 names (N101 to N249), which you did not name; nothing removed"),
              std::string::npos) << out;
    // Comparing inside EXPECT_TRUE keeps a failure down to the short message instead of printing
    // two 2400-byte strings.
    EXPECT_TRUE(read("ANSIINFO.DAT") == cat) << "the catalogue changed";
    // `--force` lifts the checks on a screen, not the limit of 100 names.
    EXPECT_EQ(run("add --force MORE"), 1) << out;
    EXPECT_NE(out.find("full"), std::string::npos) << out;
    EXPECT_TRUE(read("ANSIINFO.DAT") == cat) << "the catalogue changed";

    // Down to 100, names beyond the first record among them: the rest stay in order.
    std::string args = "remove N249";
    // Together with N249 this takes out 150 names and leaves N149 to N248, exactly 100. All of
    // them come from the second and third records, so the test fails if the tool reads only the
    // first.
    for (int i = 0; i < 149; ++i) args += " N" + std::to_string(i);
    EXPECT_EQ(run(args), 0) << out;
    std::vector<std::string> expected;
    for (int i = 149; i < 249; ++i) expected.push_back("N" + std::to_string(i));
    EXPECT_TRUE(read("ANSIINFO.DAT") == gw::catalogue_record(expected)) << gw::catalogue_names(read("ANSIINFO.DAT")).front();
}

// A tail shorter than a record is ignored by the door; a rewrite that would lose a name
// written there refuses, one that would lose only an editor's line end does not.
TEST_F(Tool, RewriteKeepsANameInTheShortTail) {
    // The tail starts at byte 800 and is 8 bytes long, far short of a second record. The refusal
    // has to name NEWONE, so the sysop learns what would have been lost.
    write("ANSIINFO.DAT", catalogue({"A", "B"}) + "NEWONE  ");
    EXPECT_EQ(run("remove A"), 1) << out;
    EXPECT_NE(out.find("NEWONE"), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "B"}) + "NEWONE  ");
    write("ANSIINFO.DAT", catalogue({"A", "B"}) + "\r\n");
    EXPECT_EQ(run("remove A"), 0) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"B"}));
}

// What DOS editors and transfers leave after the last whole record (padding to a block
// with NULs or blanks, a Ctrl-Z, a line end) is no name: add and remove go ahead, and the
// rewritten catalogue is the records alone.
TEST_F(Tool, WhatAnEditorLeavesAfterTheRecordsIsNoName) {
    struct Case {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"nul padding to 1 KiB", std::string(224, '\0')},
        {"blank padding", std::string(40, ' ')},
        {"ctrl-z", "\x1a"},
        {"line end and ctrl-z", "\r\n\x1a"},
        {"nuls after a line end", "\r\n" + std::string(126, '\0')},
    };
    screen("C.ANS", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("ANSIINFO.DAT", catalogue({"A", "B"}) + c.tail);
        EXPECT_EQ(run("remove A"), 0) << out;
        EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"B"}));
        write("ANSIINFO.DAT", catalogue({"A", "B"}) + c.tail);
        EXPECT_EQ(run("add C"), 0) << out;
        EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "B", "C"}));
    }
}

// A name listed twice (check reports the repeat): each time remove is given the name one
// slot goes, the repeat first, and the tool says where the name is still listed; given
// twice, both go. Nothing else moves but up.
TEST_F(Tool, RemoveTakesOneSlotEachTimeTheNameIsGiven) {
    struct Case {
        const char* args;
        std::initializer_list<const char*> left;
        const char* still;  // what the tool says of the name still listed, or ""
    };
    const Case cases[] = {
        {"remove A", {"A", "B", "C"}, "A is still in slot 1 (it was listed more than once)"},
        {"remove a.ans", {"A", "B", "C"}, "A is still in slot 1 (it was listed more than once)"},
        {"remove A A", {"B", "C"}, ""},
        {"remove B", {"A", "A", "C"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        write("ANSIINFO.DAT", catalogue({"A", "B", "A", "C"}));
        EXPECT_EQ(run(c.args), 0) << out;
        EXPECT_EQ(read("ANSIINFO.DAT"), catalogue(c.left));
        if (*c.still) {
            EXPECT_NE(out.find(c.still), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("still"), std::string::npos) << out;
        }
    }
    write("ANSIINFO.DAT", catalogue({"A", "B", "A", "C"}));
    EXPECT_EQ(run("remove A A A"), 1) << out;  // a third A is not there: nothing removed
    EXPECT_NE(out.find("A is not in the catalogue"), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "B", "A", "C"}));
}

TEST_F(Tool, AtMostOneHundred) {
    // None of these files exists, so `--force` is needed to get them in. The 101st name must be
    // refused as full, although its file is missing too.
    std::string args = "add --force";
    for (int i = 0; i < 100; ++i) args += " N" + std::to_string(i);
    EXPECT_EQ(run(args), 0) << out;
    EXPECT_EQ(gw::catalogue_names(read("ANSIINFO.DAT")).size(), 100u);
    EXPECT_EQ(run("add ONEMORE"), 1);
    EXPECT_NE(out.find("full"), std::string::npos);
}

TEST_F(Tool, CheckPassesAGoodGallery) {
    // 19 lines is the longest screen accepted, so this one sits right on the limit.
    screen("ONE.ANS", 19);
    screen("TWO.ANS", 1);
    write("ANSIINFO.DAT", catalogue({"ONE", "TWO"}));
    EXPECT_EQ(run("check"), 0) << out;
    EXPECT_NE(out.find("0 problem(s)"), std::string::npos) << out;
}

TEST_F(Tool, CheckReportsEveryProblemOnItsOwnLine) {
    screen("LONG.ANS", 25);
    screen("LF.ANS", 5, false);
    // Each entry but LATE has its own fault. LONG has 25 lines against a limit of 19, hence 6 too
    // long. The empty third slot is reported at slot 4, the first name after the gap. LF gets a
    // warning only; the status of 1 comes from the problems.
    std::string cat = catalogue({"LONG", "GONE", "", "LATE", "A.B", "LF"});
    write("ANSIINFO.DAT", cat);
    screen("LATE.ANS", 2);
    EXPECT_EQ(run("check"), 1) << out;
    EXPECT_NE(out.find("problem: slot 1: LONG.ANS has 25 lines, 6 too long"), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 2: missing file GONE.ANS"), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 4: gap before LATE"), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 5: bad name"), std::string::npos) << out;
    EXPECT_NE(out.find("warning: slot 6: LF.ANS has LF-only line ends"), std::string::npos) << out;
}

// A name that would climb out of the gallery directory is named as a bad name.
TEST_F(Tool, CheckNamesAPathOutOfTheDirectory) {
    // Both names are exactly 8 characters, so they fill their slots uncut and must be quoted back
    // whole. The second one covers the backslash as a separator.
    write("ANSIINFO.DAT", catalogue({"../OUTSI", "..\\OUTSI"}));
    EXPECT_EQ(run("check"), 1) << out;
    EXPECT_NE(out.find("problem: slot 1: bad name \"../OUTSI\""), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 2: bad name \"..\\OUTSI\""), std::string::npos) << out;
}

TEST_F(Tool, ListShowsStatusLinesAndSauce) {
    std::string art = "\x1b[1;31mart\r\n";
    // A SAUCE record has fixed fields: 7 bytes of identifier and version, then title (35), author
    // (20) and group (20). The blanks fill each field, for example 10 letters and 25 blanks for
    // the title. The rest of the 128 bytes stays zero.
    std::string sauce = "SAUCE00";
    sauce += std::string("Red Planet").append(25, ' ');
    sauce += std::string("Jane Artist").append(9, ' ');
    sauce += std::string("Mars Group").append(10, ' ');
    sauce.resize(128, '\0');
    write("RED.ANS", art + "\x1a" + sauce);
    screen("LONG.ANS", 20);
    write("ANSIINFO.DAT", catalogue({"RED", "LONG", "GONE"}));
    // `list` only describes, so it returns 0 even with a refused and a missing screen in the
    // catalogue, where `check` would return 1.
    EXPECT_EQ(run("list"), 0) << out;
    EXPECT_NE(out.find("\"Red Planet\" by Jane Artist / Mars Group"), std::string::npos) << out;
    EXPECT_NE(out.find("refused: 1 line(s) too long"), std::string::npos) << out;
    EXPECT_NE(out.find("missing file"), std::string::npos) << out;
    EXPECT_NE(out.find("3 screen(s)"), std::string::npos) << out;
}

TEST_F(Tool, HelpAndVersion) {
    // `add --help` must print the help and not complain about the missing NAME, so help goes
    // before the check of arguments.
    for (const char* args : {"--help", "-h", "add --help"}) {
        EXPECT_EQ(run(args), 0) << args;
        EXPECT_EQ(out.rfind("Usage: glimmer_gallery", 0), 0u) << args << ": " << out;
    }
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out, "glimmer_gallery (ANSI Glimmerboards) " + gw::trim_blanks(gw::kDoorVersion) + "\n");
}

// A usage error: one line saying what was wrong, then the hint; status 2.
struct UsageCase {
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
    // must be unique within its table. The same goes for the other case tables.
    const char* name;
    const char* args;
    const char* reason;
};

const UsageCase kUsageCases[] = {
    {"no_command", "", "no command given (list, check, add, remove, fix, preview or web)"},
    {"unknown_command", "frobnicate", "unknown command \"frobnicate\" (list, check, add, remove, fix, preview or web)"},
    {"add_without_a_name", "add", "add needs at least one NAME"},
    {"add_with_only_an_option", "add --force", "add needs at least one NAME"},
    {"remove_without_a_name", "remove", "remove needs at least one NAME"},
    {"fix_without_a_name", "fix", "fix needs at least one NAME"},
    {"dir_without_a_value", "--dir", "--dir needs a directory"},
    {"dir_with_an_empty_value", "--dir= list", "--dir needs a directory"},
    {"dir_that_is_no_directory", "--dir /nonexistent/gallery list", "--dir /nonexistent/gallery: not a directory"},
    {"preview_without_out", "preview", "preview needs --out OUTDIR"},
    {"out_without_a_value", "preview --out", "--out needs a directory"},
    {"unknown_option", "--frob list", "unknown option --frob"},
    {"option_of_another_command", "list --force", "--force is not an option of list"},
    {"names_for_list", "list ONE", "list takes no NAME (got ONE)"},
    {"names_for_check", "check ONE TWO", "check takes no NAME (got ONE)"},
    {"web_without_outdir", "web", "web needs OUTDIR"},
    {"web_with_two_outdirs", "web SITE OTHER", "web takes one OUTDIR (got OTHER too)"},
    {"config_without_a_value", "web --config", "--config needs a file"},
    {"config_of_another_command", "list --config X", "--config is not an option of list"},
};

// Tool brings the directory and `run`, WithParamInterface brings GetParam. Tool already derives
// from ::testing::Test, so the interface without a Test base is the one to add.
struct Usage : Tool, ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, OneLineSaysWhatWasWrongThenTheHint) {
    EXPECT_EQ(run(GetParam().args), 2);
    // The whole output is compared, so any extra line fails the test, whichever stream it was
    // printed on.
    EXPECT_EQ(out, std::string("glimmer_gallery: ") + GetParam().reason +
                       "\nTry 'glimmer_gallery --help' for more information.\n");
    // A usage error must be found before anything is written, even when the command was `add`.
    EXPECT_FALSE(fs::exists(dir / "ANSIINFO.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tool, AddRefusesAMissingOrTooLongScreenUnlessForced) {
    screen("ONE.ANS", 3);
    screen("EDGE.ANS", 19);  // the longest screen the door shows
    screen("LONG.ANS", 20);
    write("ANSIINFO.DAT", catalogue({"ONE"}));
    const std::string before = read("ANSIINFO.DAT");
    EXPECT_EQ(run("add GONE"), 1);
    EXPECT_NE(out.find("GONE.ANS does not exist"), std::string::npos) << out;
    // EDGE alone would pass, but it comes with LONG, so the command must check all its names
    // before it writes any.
    EXPECT_EQ(run("add EDGE LONG"), 1);  // one refusal adds none of them
    EXPECT_NE(out.find("LONG.ANS has 20 lines, 1 too long"), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), before);
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".ANSIINFO"), std::string::npos) << "temporary file left";

    EXPECT_EQ(run("add EDGE"), 0) << out;
    // With `--force` the same findings turn into warnings and the status is 0. The names go in
    // after the existing ones, in the order given.
    EXPECT_EQ(run("add --force GONE LONG"), 0) << out;
    EXPECT_NE(out.find("warning: GONE.ANS does not exist"), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"ONE", "EDGE", "GONE", "LONG"}));
}

// A PNG's width and height from its header (the IHDR chunk comes first).
std::array<int, 2> png_size(const fs::path& file) {
    // The first 24 bytes are enough: an 8-byte signature, the chunk length, the type "IHDR" at
    // offset 12, the width at 16 and the height at 20. A missing, short or foreign file gives {-1,
    // -1}, which fails any size comparison without stopping the test.
    std::ifstream f(file, std::ios::binary);
    unsigned char h[24] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    if (!f || std::string(reinterpret_cast<char*>(h) + 1, 3) != "PNG" || std::string(reinterpret_cast<char*>(h) + 12, 4) != "IHDR")
        return {-1, -1};
    // PNG numbers have the high byte first: 00 00 02 80 is 2 * 256 + 128 = 640. The buffer is
    // unsigned so that a byte such as 80 is not sign-extended.
    auto be32 = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return {be32(16), be32(20)};
}

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The mean colour of a w x h area at (x, y) of a picture; pixels beyond it count black.
Rgb mean_colour(gdImagePtr im, int x, int y, int w, int h) {
    Rgb m;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            // A skipped pixel still counts in `n` below, which is what makes it black. A preview
            // 80 pixels high averaged over 400 rows therefore comes out at a fifth of its own
            // brightness, like a short screen in a full-size cell.
            if (i >= gdImageSX(im) || j >= gdImageSY(im)) continue;
            const int c = gdImageGetTrueColorPixel(im, i, j);
            m.r += gdTrueColorGetRed(c);
            m.g += gdTrueColorGetGreen(c);
            m.b += gdTrueColorGetBlue(c);
        }
    const double n = static_cast<double>(w) * h;
    return {m.r / n, m.g / n, m.b / n};
}

// Sum of the differences per channel, from 0 for equal colours to 765 for black against white.
double distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

gdImagePtr load_png(const fs::path& file) {
    // Returns null if the file is missing or gd cannot decode it. Otherwise the caller owns the
    // picture and must pass it to gdImageDestroy.
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return nullptr;
    gdImagePtr im = gdImageCreateFromPng(f);
    std::fclose(f);
    return im;
}

// The contact sheet's cells: 320x200 thumbnails (half an 80x25 screen of 640x400), an
// 18-pixel label band under each, 10 pixels apart and around, four to a row.
constexpr int kCellW = 320, kCellH = 200, kLabel = 18, kGap = 10, kPerRow = 4;

TEST_F(Tool, PreviewDrawsEachDemoScreenAt80ColumnsAndASheetInCatalogueOrder) {
    // Works on a copy of the demo gallery, so the source tree stays untouched.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(GW_SOURCE_DIR) / "demo"))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    const std::vector<std::string> names = gw::catalogue_names(read("ANSIINFO.DAT"));
    // Stops here on another count, because the sheet size and the empty cells checked below are
    // worked out for six screens.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(run("preview --out '" + (dir / "out").string() + "'"), 0) << out;

    std::vector<Rgb> screens;
    for (const std::string& name : names) {
        const std::array<int, 2> size = png_size(dir / "out" / (name + ".png"));
        EXPECT_EQ(size[0], 640) << name;  // 80 columns of the 8-pixel-wide 80x25 font
        EXPECT_TRUE(size[1] >= 16 && size[1] <= 25 * 16 && size[1] % 16 == 0) << name << ": " << size[1];
        gdImagePtr im = load_png(dir / "out" / (name + ".png"));
        ASSERT_NE(im, nullptr) << name;
        // Averages over a full 640x400 screen whatever the picture's height, so the result
        // compares with a thumbnail cell of the same proportions.
        screens.push_back(mean_colour(im, 0, 0, 640, 400));
        gdImageDestroy(im);
    }

    const fs::path sheet_file = dir / "out" / "gallery.png";
    const std::array<int, 2> sheet_size = png_size(sheet_file);
    EXPECT_EQ(sheet_size[0], kGap + kPerRow * (kCellW + kGap));      // 1330: four to a row
    EXPECT_EQ(sheet_size[1], kGap + 2 * (kCellH + kLabel + kGap));   // 466: two rows for six
    gdImagePtr sheet = load_png(sheet_file);
    ASSERT_NE(sheet, nullptr);
    // The corner pixel lies in the outer gap, where nothing is drawn, so it gives the sheet's
    // background colour.
    const int background = gdImageGetTrueColorPixel(sheet, 0, 0);
    // Eight cells are two full rows, so the loop also visits the two left empty after six screens.
    // Cell 5 is column 1 of row 1: x = 10 + 330 = 340, y = 10 + 228 = 238.
    for (size_t i = 0; i < 8; ++i) {
        const int x = kGap + static_cast<int>(i % kPerRow) * (kCellW + kGap);
        const int y = kGap + static_cast<int>(i / kPerRow) * (kCellH + kLabel + kGap);
        int label_pixels = 0;
        for (int j = y + kCellH; j < y + kCellH + kLabel; ++j)
            for (int k = x; k < x + kCellW; ++k) label_pixels += gdImageGetTrueColorPixel(sheet, k, j) != background;
        if (i >= names.size()) {
            EXPECT_EQ(label_pixels, 0) << "cell " << i << " should be empty";
            EXPECT_EQ(gdImageGetTrueColorPixel(sheet, x + kCellW / 2, y + kCellH / 2), background);
            continue;
        }
        EXPECT_GT(label_pixels, 0) << "no label under " << names[i];
        // Each thumbnail looks like its own screen more than like any other one.
        const Rgb thumb = mean_colour(sheet, x, y, kCellW, kCellH);
        // Comparing each thumbnail with all the other screens catches a sheet drawn in the wrong
        // order, which the size checks would miss. It relies on the demo screens having different
        // mean colours.
        for (size_t s = 0; s < screens.size(); ++s) {
            if (s == i) continue;
            EXPECT_LT(distance(thumb, screens[i]), distance(thumb, screens[s])) << names[i] << " vs " << names[s];
        }
        EXPECT_LT(distance(thumb, screens[i]), 6.0) << names[i];
    }
    gdImageDestroy(sheet);
}

TEST_F(Tool, PreviewSkipsWhatCannotBeDrawnAndDrawsTheRest) {
    screen("ONE.ANS", 3);
    screen("TWO.ANS", 5);
    write("ANSIINFO.DAT", catalogue({"ONE", "GONE", "A.B", "TWO"}));
    // Status 1 reports that something was skipped, yet both good screens and the sheet must still
    // be written. This run also covers the `--out=` spelling.
    EXPECT_EQ(run("preview --out='" + (dir / "out").string() + "'"), 1) << out;
    EXPECT_NE(out.find("missing file GONE.ANS; skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("\"A.B\" is not a plain DOS file name"), std::string::npos) << out;
    EXPECT_EQ(png_size(dir / "out" / "ONE.png"), (std::array<int, 2>{640, 3 * 16}));
    EXPECT_EQ(png_size(dir / "out" / "TWO.png"), (std::array<int, 2>{640, 5 * 16}));
    EXPECT_FALSE(fs::exists(dir / "out" / "GONE.png"));
    // Skipped names take no cell and a row of fewer than four narrows the sheet: 10 + 2 * 330 =
    // 670 wide, 10 + 200 + 18 + 10 = 238 high.
    EXPECT_EQ(png_size(dir / "out" / "gallery.png"), (std::array<int, 2>{kGap + 2 * (kCellW + kGap), kGap + kCellH + kLabel + kGap}));

    // Named screens only, whether catalogued or not.
    screen("NEW.ANS", 2);
    // Clears the earlier pictures, or the ONE.png of the first run would still be there and fail
    // the last check.
    fs::remove_all(dir / "out");
    EXPECT_EQ(run("preview NEW two.ans --out '" + (dir / "out").string() + "'"), 0) << out;
    EXPECT_TRUE(fs::exists(dir / "out" / "NEW.png"));
    // The picture takes the name as typed, without its extension, although the file on disk is
    // TWO.ANS.
    EXPECT_TRUE(fs::exists(dir / "out" / "two.png"));
    EXPECT_FALSE(fs::exists(dir / "out" / "ONE.png"));
}

TEST_F(Tool, CatalogueOfSecondRecordIsAProblemAndAddRepacksIt) {
    // A names-only rewrite can pull B forward because the three names fit one record; compare the
    // refusal when 250 do not.
    write("ANSIINFO.DAT", catalogue({"A"}) + catalogue({"B"}));
    screen("A.ANS", 1);
    screen("B.ANS", 1);
    EXPECT_EQ(run("check"), 1);
    EXPECT_NE(out.find("second record"), std::string::npos) << out;
    screen("C.ANS", 1);
    EXPECT_EQ(run("add C"), 0);
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "B", "C"}));
}

// What check and add find in a screen's bytes as they are on disk (after a Ctrl-Z,
// where a SAUCE record starts, nothing counts).
struct ScreenCase {
    const char* name;
    std::string bytes;
    // Matched as the start of what follows the file name, so `check` and `add` must word a finding
    // alike.
    std::string finding;  // what is said after the file's name; empty: nothing
};

// Bare LFs alone are "LF-only"; mixed with CR LF they are counted one by one. The CP437 frame must
// not pass for UTF-8: its first byte C9 would need a continuation byte from 80 to BF, but CD
// follows. The case with a Ctrl-Z has a bare LF and a UTF-8 character after it, and neither may be
// reported.
const ScreenCase kScreenCases[] = {
    {"cr_lf", "\x1b[1;32mrow\r\nrow\r\n", ""},
    {"cr_only", "row\rrow\r", ""},  // the door sends CR LF after each line
    {"cp437_art", "\xC9\xCD\xBB\r\n\xC8\xCD\xBC\r\n", ""},
    {"sauce_after_ctrl_z", "row\r\n\x1aSAUCE00\n\xE2\x95\x94", ""},
    {"lf_only", "row\nrow\n", "has LF-only line ends: a caller's terminal draws its rows as a staircase"},
    {"stray_lf", "row\r\nrow\nrow\r\n",
     "has 1 LF without a CR before it: a caller's terminal goes down a row there without going back to column 1"},
    {"byte_order_mark", "\xEF\xBB\xBFrow\r\n",
     "starts with a UTF-8 byte-order mark (EF BB BF): a CP437 caller sees it as \xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90"},
    {"utf8", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n",
     "is UTF-8 (as a UTF-8 editor saves it): a CP437 caller sees each of its 3 character(s) outside ASCII "
     "(such as \xE2\x95\x94) as two or three others"},
    {"utf8_without_a_glyph", "\xE2\x82\xAC 5\r\n",
     "is UTF-8 (as a UTF-8 editor saves it): a CP437 caller sees each of its 1 character(s) outside ASCII "
     "(such as \xE2\x82\xAC) as two or three others; 1 of them (such as \xE2\x82\xAC) have no CP437 glyph"},
};

struct Screen : Tool, ::testing::WithParamInterface<ScreenCase> {};

TEST_P(Screen, CheckWarnsAndAddRefusesUnlessForced) {
    const ScreenCase& c = GetParam();
    write("X.ANS", c.bytes);
    write("ANSIINFO.DAT", catalogue({"X"}));
    // These findings are warnings, so `check` still returns 0. The same findings make `add`
    // refuse.
    EXPECT_EQ(run("check"), 0) << out;
    if (c.finding.empty()) {
        EXPECT_EQ(out.find("warning:"), std::string::npos) << out;
    } else {
        EXPECT_NE(out.find("warning: slot 1: X.ANS " + c.finding), std::string::npos) << out;
    }

    // Without a catalogue `add` has to create one, so a refusal can be proved by the file not
    // being there.
    fs::remove(dir / "ANSIINFO.DAT");
    if (c.finding.empty()) {
        EXPECT_EQ(run("add X"), 0) << out;
        return;
    }
    EXPECT_EQ(run("add X"), 1) << out;
    EXPECT_NE(out.find("glimmer_gallery: X.ANS " + c.finding), std::string::npos) << out;
    EXPECT_NE(out.find("; nothing added ("), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "ANSIINFO.DAT"));
    EXPECT_EQ(run("add --force X"), 0) << out;
    EXPECT_NE(out.find("glimmer_gallery: warning: X.ANS " + c.finding), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"X"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Screen, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// fix: CR LF for every LF without a CR, UTF-8 into CP437 where every character has a
// glyph a caller's terminal draws, the byte-order mark gone; what follows a Ctrl-Z
// stays byte for byte. The old file is kept as X.ANS.bak.
struct FixCase {
    const char* name;
    std::string before;
    std::string after;
    // 1 means that some UTF-8 had to stay. Other repairs may still have been made to the file.
    int status;
    std::string says;
};

// In "lf_only" the LF after the Ctrl-Z is neither changed nor counted, so 2 line ends are
// reported, not 3. The euro sign keeps the file in UTF-8, yet its line end is still repaired and
// the status is 1. In "byte_order_mark" the literal is split before the A, because A is a hex
// digit and would otherwise be read as part of the \xBF escape.
const FixCase kFixCases[] = {
    {"lf_only", "\x1b[1;33mA\nB\n\x1aSAUCE00\n\xE2", "\x1b[1;33mA\r\nB\r\n\x1aSAUCE00\n\xE2", 0,
     "X.ANS: 2 line end(s) made CR LF"},
    {"stray_lf", "A\r\nB\nC", "A\r\nB\r\nC", 0, "X.ANS: 1 line end(s) made CR LF"},
    {"byte_order_mark_and_utf8", "\xEF\xBB\xBF\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n", "\xC9\xCD\xBB\r\n", 0,
     "X.ANS: byte-order mark taken out, 3 character(s) turned from UTF-8 into CP437"},
    {"utf8_with_lf", "\xE2\x96\x88\xE2\x96\x88\n", "\xDB\xDB\r\n", 0,
     "X.ANS: 1 line end(s) made CR LF, 2 character(s) turned from UTF-8 into CP437"},
    {"byte_order_mark", "\xEF\xBB\xBF" "A\r\n", "A\r\n", 0, "X.ANS: byte-order mark taken out"},
    {"utf8_without_a_glyph", "\xE2\x82\xAC 5\n", "\xE2\x82\xAC 5\r\n", 1,
     "X.ANS stays UTF-8: 1 character(s) (such as \xE2\x82\xAC) have no CP437 glyph"},
    // The CP437 byte of a musical note is CR: a terminal would act on it, not draw it.
    {"utf8_glyph_of_a_control", "\xE2\x99\xAA\r\n", "\xE2\x99\xAA\r\n", 1,
     "X.ANS stays UTF-8: 1 character(s) (such as \xE2\x99\xAA) have no CP437 glyph"},
    {"nothing_to_fix", "A\r\nB\r\n", "A\r\nB\r\n", 0, "X.ANS: nothing to fix"},
    {"cr_only", "A\rB\r", "A\rB\r", 0, "X.ANS: nothing to fix"},
};

struct Fix : Tool, ::testing::WithParamInterface<FixCase> {};

TEST_P(Fix, RewritesTheScreenAndKeepsTheOldOne) {
    const FixCase& c = GetParam();
    write("X.ANS", c.before);
    // Given in lower case on purpose: the messages and the backup must use the name on disk,
    // X.ANS.
    EXPECT_EQ(run("fix x.ans"), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(read("X.ANS"), c.after);
    // A backup is made only when the bytes change, so a run with nothing to fix leaves no
    // X.ANS.bak, and neither does one that could not convert its only fault.
    if (c.after != c.before) {
        EXPECT_EQ(read("X.ANS.bak"), c.before);
        EXPECT_NE(out.find("the old file is X.ANS.bak"), std::string::npos) << out;
    } else {
        EXPECT_FALSE(fs::exists(dir / "X.ANS.bak"));
    }
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Fix, ::testing::ValuesIn(kFixCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tool, FixRefusesAMissingScreenAndABadName) {
    EXPECT_EQ(run("fix GONE"), 1) << out;
    EXPECT_NE(out.find("GONE.ANS does not exist"), std::string::npos) << out;
    EXPECT_EQ(run("fix ../X"), 1) << out;
    EXPECT_NE(out.find("bad name \"../X\""), std::string::npos) << out;
}

// The catalogue says fullrow, the directory holds FULLROW.ANS: the door opens that file,
// and the tool names it so.
TEST_F(Tool, ListAndCheckNameTheRealFile) {
    screen("FULLROW.ANS", 20);
    write("ANSIINFO.DAT", catalogue({"fullrow"}));
    EXPECT_EQ(run("list"), 0) << out;
    EXPECT_NE(out.find(" fullrow  FULLROW.ANS "), std::string::npos) << out;
    // Guards against a name glued together from the catalogue's spelling and ".ANS", which is no
    // file in the directory.
    EXPECT_EQ(out.find("fullrow.ANS"), std::string::npos) << out;
    EXPECT_EQ(run("check"), 1) << out;
    EXPECT_NE(out.find("slot 1: FULLROW.ANS has 20 lines"), std::string::npos) << out;
}

// Whether a cell (row, column from 1) of a preview has any pixel that is not black.
bool inked(gdImagePtr im, int row, int col) {
    // A cell is 8 pixels wide and 16 high, so row 2, column 3 covers y 16 to 31 and x 16 to 23.
    // The mask drops gd's alpha bits, which are no part of the colour.
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (col - 1) * 8; x < col * 8; ++x)
            if ((gdImageGetTrueColorPixel(im, x, y) & 0xFFFFFF) != 0) return true;
    return false;
}

// Line ends as a caller's terminal takes them from the door: an LF goes down a row and
// keeps the column; a line the file ends with CR alone gets CR LF from the door.
struct LineEndCase {
    const char* name;
    std::string bytes;
    int starts[3];  // the column each of the three rows starts in
};

// AB fills columns 1 and 2 and a bare LF leaves the cursor in column 3, where CD starts; EF then
// starts in column 5.
const LineEndCase kLineEndCases[] = {
    {"lf_only", "AB\nCD\nEF\n", {1, 3, 5}},
    {"cr_lf", "AB\r\nCD\r\nEF\r\n", {1, 1, 1}},
    {"cr_only", "AB\rCD\rEF\r", {1, 1, 1}},
};

struct LineEnds : Tool, ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, PreviewDrawsTheRowsWhereTheCallerSeesThem) {
    write("ROWS.ANS", GetParam().bytes);
    EXPECT_EQ(run("preview ROWS --out '" + (dir / "out").string() + "'"), 0) << out;
    gdImagePtr im = load_png(dir / "out" / "ROWS.png");
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(gdImageSY(im), 3 * 16);
    for (int row = 1; row <= 3; ++row) {
        const int start = GetParam().starts[row - 1];
        // Exactly two of the first eight cells must have ink. This catches a row drawn twice or in
        // the wrong column as well as a missing one.
        for (int col = 1; col <= 8; ++col)
            EXPECT_EQ(inked(im, row, col), col == start || col == start + 1) << row << "," << col;
    }
    gdImageDestroy(im);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEnds, ::testing::ValuesIn(kLineEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tool, ContactSheetMarksTheScreenTheViewerRefuses) {
    screen("ONE.ANS", 3);
    screen("LONG.ANS", 20);
    write("ANSIINFO.DAT", catalogue({"ONE", "LONG"}));
    EXPECT_EQ(run("preview --out '" + (dir / "out").string() + "'"), 0) << out;
    // 20 lines of 16 pixels make 320. The screen is drawn in spite of the refusal, and the status
    // stays 0.
    EXPECT_NE(out.find("LONG.ANS: " + (dir / "out" / "LONG.png").string() + ", 640x320 (the door refuses it: 1 line(s) too long)"),
              std::string::npos) << out;
    gdImagePtr sheet = load_png(dir / "out" / "gallery.png");
    ASSERT_NE(sheet, nullptr);
    // Red in the cell of the refused screen (its frame and label), none in the other.
    auto red_pixels = [&](int cell) {
        int n = 0;
        // The window takes in half a gap on every side of the cell, since the frame may lie
        // outside the thumbnail. Cell 0 covers x 5 to 334 and cell 1 covers 335 to 664, so
        // neighbours do not overlap.
        const int x0 = kGap + cell * (kCellW + kGap) - kGap / 2;
        for (int y = kGap / 2; y < kGap + kCellH + kLabel; ++y)
            for (int x = x0; x < x0 + kCellW + kGap; ++x) {
                const int c = gdImageGetTrueColorPixel(sheet, x, y);
                n += gdTrueColorGetRed(c) > 160 && gdTrueColorGetGreen(c) < 90 && gdTrueColorGetBlue(c) < 90;
            }
        return n;
    };
    EXPECT_EQ(red_pixels(0), 0);
    // 2 * (320 + 200) = 1040 is about the length of a one-pixel frame round the thumbnail, so a
    // red label alone should not be enough. The rows themselves are green and add nothing.
    EXPECT_GT(red_pixels(1), 2 * (kCellW + kCellH));
    gdImageDestroy(sheet);
}

// ---- the preview against the door --------------------------------------------------

// Rows 1..rows of the caller's terminal drawn as the preview draws a screen: the cells'
// glyphs and colours in the 80x25 font (a BIN picture), so the two compare pixel by pixel.
gdImagePtr draw_terminal(const gw::test::VtermCaller& t, int rows) {
    // Makes two bytes per cell, the character and then its PC attribute: foreground in the low
    // four bits, background above it, blink in the top bit. Foreground 13 on background 1 gives
    // 0x1D, and 0x9D when blinking.
    std::string cells;
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= 80; ++col) {
            cells += static_cast<char>(t.char_at(row, col));
            cells += static_cast<char>(t.fg_at(row, col) | t.bg_at(row, col) << 4 | (t.blink_at(row, col) ? 0x80 : 0));
        }
    ansilove_ctx ctx;
    ansilove_options options;
    if (ansilove_init(&ctx, &options) != 0) return nullptr;
    ctx.buffer = reinterpret_cast<uint8_t*>(cells.data());
    ctx.length = cells.size();
    options.columns = 80;
    options.font = ANSILOVE_FONT_CP437;
    // 8 gives glyphs 8 pixels wide, so 80 columns make 640 pixels like the preview; 9 would make
    // 720 and no comparison would be possible.
    options.bits = 8;
    gdImagePtr im = nullptr;
    if (ansilove_binary(&ctx, &options) == 0) im = gdImageCreateFromPngPtr(ctx.png.length, ctx.png.buffer);
    // The bytes belong to `cells`, so the context must let go of them before it is cleaned up. The
    // PNG is the library's own and goes with the context, which is why it was decoded first.
    ctx.buffer = nullptr;
    ansilove_clean(&ctx);
    return im;
}

// Pixels that differ between two pictures of one size (-1 for another size).
long pixels_apart(gdImagePtr a, gdImagePtr b) {
    if (gdImageSX(a) != gdImageSX(b) || gdImageSY(a) != gdImageSY(b)) return -1;
    long n = 0;
    for (int y = 0; y < gdImageSY(a); ++y)
        for (int x = 0; x < gdImageSX(a); ++x)
            n += (gdImageGetTrueColorPixel(a, x, y) & 0xFFFFFF) != (gdImageGetTrueColorPixel(b, x, y) & 0xFFFFFF);
    return n;
}

// The real door shows the catalogue's first screen to a caller on a socket (V, B); what
// the caller's terminal shows above the viewer's command line is the preview's picture.
void expect_door_draws(const gw::test::NodeDir& node, const fs::path& preview, int staircase_col) {
    using namespace gw::test;
    gdImagePtr want = load_png(preview);
    ASSERT_NE(want, nullptr) << preview;
    // The picture's height says how many terminal rows to compare, at 16 pixels a row.
    const int rows = gdImageSY(want) / 16;
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(node, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
    RemoteCaller c(line.hand_over());
    // Each key is sent only once the screen that takes it has appeared, so the outcome does not
    // depend on how fast the door starts or draws.
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    c.send("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.send("B");
    // " of " on row 22 belongs to the viewer's command line; waiting for it keeps the comparison
    // from starting on a half-drawn screen.
    ASSERT_TRUE(c.wait_for([](const VtermCaller& t) { return t.find_col(22, " of ") > 0; })) << c.term.screen_text();
    EXPECT_EQ(c.term.find_col(2, "CASE"), staircase_col) << c.term.screen_text();
    // The rows below the picture must be blank, or text the preview does not show would go
    // unnoticed.
    for (int row = rows + 1; row <= 20; ++row) EXPECT_EQ(c.term.row_text(row), "") << row;
    gdImagePtr seen = draw_terminal(c.term, rows);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(pixels_apart(seen, want), 0) << c.term.screen_text();
    gdImageDestroy(seen);
    gdImageDestroy(want);
    c.hang_up();
    EXPECT_TRUE(door.wait(10000));
}

TEST_F(Tool, AnLfOnlyScreenIsRefusedFixedAndDrawnByPreviewAsTheDoorSendsIt) {
    gw::test::NodeDir node;
    const fs::path out_dir = node.root / "out";
    // Three colours and two CP437 blocks make the pixel comparison cover attributes and high bytes
    // as well as positions. The last row resets its colours so that the blue background does not
    // spread.
    const std::string stairs = "\x1b[1;33mSTAIR\n\x1b[0;36mCASE \xDB\xDB\n\x1b[1;35;44mROWS\x1b[0m\n";
    gw::test::spit(node.door / "STAIRS.ANS", stairs);
    // Starting from an empty catalogue makes STAIRS the first screen, the one the viewer's B key
    // shows.
    gw::test::spit(node.door / "ANSIINFO.DAT", "");

    EXPECT_EQ(run_in(node.door, "add STAIRS"), 1) << out;
    EXPECT_NE(out.find("STAIRS.ANS has LF-only line ends"), std::string::npos) << out;
    EXPECT_EQ(run_in(node.door, "add --force STAIRS"), 0) << out;
    EXPECT_EQ(run_in(node.door, "preview --out '" + out_dir.string() + "'"), 0) << out;
    // STAIR fills columns 1 to 5, so after a bare LF the next row's CASE starts in column 6.
    expect_door_draws(node, out_dir / "STAIRS.png", 6);  // each row starts where the last ended

    EXPECT_EQ(run_in(node.door, "fix STAIRS"), 0) << out;
    EXPECT_EQ(gw::test::slurp(node.door / "STAIRS.ANS.bak"), stairs);
    EXPECT_EQ(run_in(node.door, "check"), 0) << out;
    EXPECT_EQ(out.find("warning:"), std::string::npos) << out;
    EXPECT_EQ(run_in(node.door, "preview --out '" + out_dir.string() + "'"), 0) << out;
    // After the fix CASE is back in column 1. The preview was drawn again just before, because the
    // picture from the first round still shows the staircase.
    expect_door_draws(node, out_dir / "STAIRS.png", 1);
}

}  // namespace
