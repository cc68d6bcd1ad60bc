// The sysop's gallery tool, run as built on good and broken galleries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/gallery_catalog.h"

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
    std::string args = "add";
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
    EXPECT_EQ(run("frobnicate"), 2);
}

TEST_F(Tool, CatalogueOfSecondRecordIsAProblemAndAddRepacksIt) {
    write("ANSIINFO.DAT", catalogue({"A"}) + catalogue({"B"}));
    screen("A.ANS", 1);
    screen("B.ANS", 1);
    EXPECT_EQ(run("check"), 1);
    EXPECT_NE(out.find("second record"), std::string::npos) << out;
    EXPECT_EQ(run("add C"), 0);
    EXPECT_EQ(read("ANSIINFO.DAT"), catalogue({"A", "B", "C"}));
}

}  // namespace
