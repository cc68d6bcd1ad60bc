// The sysop's gallery tool, run as built on good and broken galleries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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

namespace {

namespace fs = std::filesystem;

struct Tool : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/gallery-tool-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) {
        std::ifstream f(dir / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs the tool; returns its exit status, output in `out`.
    int run(const std::string& args) {
        std::string cmd = std::string(GW_GALLERY_TOOL) + " --dir '" + dir.string() + "' " + args + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        out.clear();
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = ::pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void screen(const std::string& name, int lines, bool cr = true) {
        std::string s;
        for (int i = 0; i < lines; ++i) s += "\x1b[1;32mrow" + std::string(cr ? "\r\n" : "\n");
        write(name, s);
    }
    std::string out;
};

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
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".ANSIINFO"), std::string::npos) << "temporary file left";
}

TEST_F(Tool, RemovePacksTheRest) {
    write("ANSIINFO.DAT", catalogue({"A", "B", "C"}));
    EXPECT_EQ(run("remove b"), 0) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "C"}));
    EXPECT_EQ(run("remove Z"), 1);
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "C"}));
}

TEST_F(Tool, AtMostOneHundred) {
    std::string args = "add --force";
    for (int i = 0; i < 100; ++i) args += " N" + std::to_string(i);
    EXPECT_EQ(run(args), 0) << out;
    EXPECT_EQ(gw::catalogue_names(read("ANSIINFO.DAT")).size(), 100u);
    EXPECT_EQ(run("add ONEMORE"), 1);
    EXPECT_NE(out.find("full"), std::string::npos);
}

TEST_F(Tool, CheckPassesAGoodGallery) {
    screen("ONE.ANS", 19);
    screen("TWO.ANS", 1);
    write("ANSIINFO.DAT", catalogue({"ONE", "TWO"}));
    EXPECT_EQ(run("check"), 0) << out;
    EXPECT_NE(out.find("0 problem(s)"), std::string::npos) << out;
}

TEST_F(Tool, CheckReportsEveryProblemOnItsOwnLine) {
    screen("LONG.ANS", 25);
    screen("LF.ANS", 5, false);
    std::string cat = catalogue({"LONG", "GONE", "", "LATE", "A.B", "LF"});
    write("ANSIINFO.DAT", cat);
    screen("LATE.ANS", 2);
    EXPECT_EQ(run("check"), 1) << out;
    EXPECT_NE(out.find("problem: slot 1: LONG.ANS has 25 lines, 6 too long"), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 2: missing file GONE.ANS"), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 4: gap before LATE"), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 5: bad name"), std::string::npos) << out;
    EXPECT_NE(out.find("warning: slot 6: LF.ANS has no CR line ends"), std::string::npos) << out;
}

// A name that would climb out of the gallery directory is named as a bad name.
TEST_F(Tool, CheckNamesAPathOutOfTheDirectory) {
    write("ANSIINFO.DAT", catalogue({"../OUTSI", "..\\OUTSI"}));
    EXPECT_EQ(run("check"), 1) << out;
    EXPECT_NE(out.find("problem: slot 1: bad name \"../OUTSI\""), std::string::npos) << out;
    EXPECT_NE(out.find("problem: slot 2: bad name \"..\\OUTSI\""), std::string::npos) << out;
}

TEST_F(Tool, ListShowsStatusLinesAndSauce) {
    std::string art = "\x1b[1;31mart\r\n";
    std::string sauce = "SAUCE00";
    sauce += std::string("Red Planet").append(25, ' ');
    sauce += std::string("Jane Artist").append(9, ' ');
    sauce += std::string("Mars Group").append(10, ' ');
    sauce.resize(128, '\0');
    write("RED.ANS", art + "\x1a" + sauce);
    screen("LONG.ANS", 20);
    write("ANSIINFO.DAT", catalogue({"RED", "LONG", "GONE"}));
    EXPECT_EQ(run("list"), 0) << out;
    EXPECT_NE(out.find("\"Red Planet\" by Jane Artist / Mars Group"), std::string::npos) << out;
    EXPECT_NE(out.find("refused: 1 line(s) too long"), std::string::npos) << out;
    EXPECT_NE(out.find("missing file"), std::string::npos) << out;
    EXPECT_NE(out.find("3 screen(s)"), std::string::npos) << out;
}

TEST_F(Tool, HelpAndUsage) {
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(out.find("Usage: glimmer_gallery"), std::string::npos);
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(out, "glimmer_gallery (ANSI Glimmerboards) " + gw::trim_blanks(gw::kDoorVersion) + "\n");
    EXPECT_EQ(run("frobnicate"), 2);
    EXPECT_EQ(run("preview"), 2) << "preview without --out";
    EXPECT_EQ(run("list --force"), 2);
}

TEST_F(Tool, AddRefusesAMissingOrTooLongScreenUnlessForced) {
    screen("ONE.ANS", 3);
    screen("EDGE.ANS", 19);  // the longest screen the door shows
    screen("LONG.ANS", 20);
    write("ANSIINFO.DAT", catalogue({"ONE"}));
    const std::string before = read("ANSIINFO.DAT");
    EXPECT_EQ(run("add GONE"), 1);
    EXPECT_NE(out.find("GONE.ANS does not exist"), std::string::npos) << out;
    EXPECT_EQ(run("add EDGE LONG"), 1);  // one refusal adds none of them
    EXPECT_NE(out.find("LONG.ANS has 20 lines, 1 too long"), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), before);
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".ANSIINFO"), std::string::npos) << "temporary file left";

    EXPECT_EQ(run("add EDGE"), 0) << out;
    EXPECT_EQ(run("add --force GONE LONG"), 0) << out;
    EXPECT_NE(out.find("warning: GONE.ANS does not exist"), std::string::npos) << out;
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"ONE", "EDGE", "GONE", "LONG"}));
}

// A PNG's width and height from its header (the IHDR chunk comes first).
std::array<int, 2> png_size(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    unsigned char h[24] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    if (!f || std::string(reinterpret_cast<char*>(h) + 1, 3) != "PNG" || std::string(reinterpret_cast<char*>(h) + 12, 4) != "IHDR")
        return {-1, -1};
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
            if (i >= gdImageSX(im) || j >= gdImageSY(im)) continue;
            const int c = gdImageGetTrueColorPixel(im, i, j);
            m.r += gdTrueColorGetRed(c);
            m.g += gdTrueColorGetGreen(c);
            m.b += gdTrueColorGetBlue(c);
        }
    const double n = static_cast<double>(w) * h;
    return {m.r / n, m.g / n, m.b / n};
}

double distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

gdImagePtr load_png(const fs::path& file) {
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
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(GW_SOURCE_DIR) / "demo"))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    const std::vector<std::string> names = gw::catalogue_names(read("ANSIINFO.DAT"));
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(run("preview --out '" + (dir / "out").string() + "'"), 0) << out;

    std::vector<Rgb> screens;
    for (const std::string& name : names) {
        const std::array<int, 2> size = png_size(dir / "out" / (name + ".png"));
        EXPECT_EQ(size[0], 640) << name;  // 80 columns of the 8-pixel-wide 80x25 font
        EXPECT_TRUE(size[1] >= 16 && size[1] <= 25 * 16 && size[1] % 16 == 0) << name << ": " << size[1];
        gdImagePtr im = load_png(dir / "out" / (name + ".png"));
        ASSERT_NE(im, nullptr) << name;
        screens.push_back(mean_colour(im, 0, 0, 640, 400));
        gdImageDestroy(im);
    }

    const fs::path sheet_file = dir / "out" / "gallery.png";
    const std::array<int, 2> sheet_size = png_size(sheet_file);
    EXPECT_EQ(sheet_size[0], kGap + kPerRow * (kCellW + kGap));      // 1330: four to a row
    EXPECT_EQ(sheet_size[1], kGap + 2 * (kCellH + kLabel + kGap));   // 466: two rows for six
    gdImagePtr sheet = load_png(sheet_file);
    ASSERT_NE(sheet, nullptr);
    const int background = gdImageGetTrueColorPixel(sheet, 0, 0);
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
    EXPECT_EQ(run("preview --out='" + (dir / "out").string() + "'"), 1) << out;
    EXPECT_NE(out.find("missing file GONE.ANS; skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("\"A.B\" is not a plain DOS file name"), std::string::npos) << out;
    EXPECT_EQ(png_size(dir / "out" / "ONE.png"), (std::array<int, 2>{640, 3 * 16}));
    EXPECT_EQ(png_size(dir / "out" / "TWO.png"), (std::array<int, 2>{640, 5 * 16}));
    EXPECT_FALSE(fs::exists(dir / "out" / "GONE.png"));
    EXPECT_EQ(png_size(dir / "out" / "gallery.png"), (std::array<int, 2>{kGap + 2 * (kCellW + kGap), kGap + kCellH + kLabel + kGap}));

    // Named screens only, whether catalogued or not.
    screen("NEW.ANS", 2);
    fs::remove_all(dir / "out");
    EXPECT_EQ(run("preview NEW two.ans --out '" + (dir / "out").string() + "'"), 0) << out;
    EXPECT_TRUE(fs::exists(dir / "out" / "NEW.png"));
    EXPECT_TRUE(fs::exists(dir / "out" / "two.png"));
    EXPECT_FALSE(fs::exists(dir / "out" / "ONE.png"));
}

TEST_F(Tool, CatalogueOfSecondRecordIsAProblemAndAddRepacksIt) {
    write("ANSIINFO.DAT", catalogue({"A"}) + catalogue({"B"}));
    screen("A.ANS", 1);
    screen("B.ANS", 1);
    EXPECT_EQ(run("check"), 1);
    EXPECT_NE(out.find("second record"), std::string::npos) << out;
    screen("C.ANS", 1);
    EXPECT_EQ(run("add C"), 0);
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "B", "C"}));
}

}  // namespace
