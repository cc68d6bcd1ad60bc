// A PLAYERS.DAT of any size, with the built door: a 1 GB file (sparse, so it costs the
// test no disk) is read through to its last record in bounded memory. And a file the
// sysop changes while a caller is in the door: the caller's save goes where the
// caller's record is now, never over another caller's or past the end.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int64_t kLimitKb = 10 * 1024;

// The caller reaches the main menu, views the gallery since the last read screen and
// goes back to the menu, which saves the record; `meanwhile` runs at the main menu,
// after the look-up and before the save. Returns the door's peak memory after the save.
int64_t visit_with(NodeDir& dir, const std::string& expect_screen, const std::function<void()>& meanwhile) {
    InheritedSocket line;
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
    RemoteCaller c(line.hand_over());
    EXPECT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    EXPECT_TRUE(c.wait_for(at_main_menu, 60000)) << c.term.screen_text() << door.stderr_text();
    meanwhile();
    c.send("V");
    EXPECT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.send("S");
    EXPECT_TRUE(c.wait_text(expect_screen)) << c.term.screen_text();
    EXPECT_TRUE(c.wait_text("[N]ext  [P]rior  [Q]uit")) << c.term.screen_text();
    c.send("Q\r");
    EXPECT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text() << door.stderr_text();
    const int64_t peak = peak_resident_kb(door.pid());
    c.hang_up();
    EXPECT_TRUE(door.wait(20000)) << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.stderr_text();
    return peak;
}
int64_t visit_since_last_read(NodeDir& dir, const std::string& expect_screen) {
    return visit_with(dir, expect_screen, [] {});
}

TEST(RecordsAtAnySize, OneGigabyteFileIsReadToItsLastRecordInBoundedMemory) {
    NodeDir dir;
    dir.gallery_of_pictures(4);
    const fs::path players = dir.players();
    const int64_t last = ((int64_t{1} << 30) / 43 - 1) * 43;  // the last whole record
    {
        std::fstream f(players, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        f.seekp(last);
        const std::string rec = NodeDir::record("JOHN CALLER", "2");
        f.write(rec.data(), static_cast<std::streamsize>(rec.size()));
    }
    ASSERT_EQ(::truncate(players.c_str(), int64_t{1} << 30), 0);  // an incomplete tail too

    // The sanitizers' own memory is no part of the door's: there the bound is on what
    // the large file adds to a visit with the demo's two records.
    int64_t base_kb = 0;
    if (kSanitized) {
        NodeDir small;
        small.gallery_of_pictures(4);
        base_kb = visit_since_last_read(small, "Picture 3");
        ASSERT_GT(base_kb, 0);
    }

    const int64_t peak_kb = visit_since_last_read(dir, "Picture 3");  // the record was found
    ASSERT_GT(peak_kb, 0);
    RecordProperty("peak_resident_kb", std::to_string(peak_kb));
    RecordProperty("base_resident_kb", std::to_string(base_kb));
    EXPECT_LT(peak_kb - base_kb, kLimitKb) << "peak resident " << peak_kb << " KiB";

    struct stat st {};
    ASSERT_EQ(::stat(players.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, int64_t{1} << 30);  // found and updated in place, nothing appended
    std::ifstream in(players, std::ios::binary);
    in.seekg(last);
    std::string rec(43, '\0');
    in.read(rec.data(), 43);
    EXPECT_EQ(rec.substr(0, 33), NodeDir::record("JOHN CALLER", "3").substr(0, 33));
}

// Each name in the file and how often it is there.
std::map<std::string, int> names_in(const std::string& file) {
    std::map<std::string, int> seen;
    for (size_t at = 0; at + 43 <= file.size(); at += 43) {
        std::string name = file.substr(at, 30);
        name.erase(name.find_last_not_of(' ') + 1);
        ++seen[name];
    }
    return seen;
}

// The sysop deletes record 3 in a copy and renames it over PLAYERS.DAT while the caller
// (record 4) is in the door: the caller's record is now the third, and the fourth is
// another caller's.
TEST(RecordsChangedMeanwhile, SysopsCopyRenamedOverTheFile) {
    NodeDir dir;
    dir.gallery_of_pictures(4);
    const std::vector<std::string> names = {"ADA", "BORIS", "CLARA", "JOHN CALLER", "ELLEN", "FRANK"};
    std::string before, copy;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string rec = NodeDir::record(names[i], i == 3 ? "2" : "1");
        before += rec;
        if (i != 2) copy += rec;
    }
    spit(dir.players(), before);
    ASSERT_NO_FATAL_FAILURE((void)visit_with(dir, "Picture 3", [&] {
        spit(dir.door / "PLAYERS.NEW", copy);
        ASSERT_EQ(std::rename((dir.door / "PLAYERS.NEW").c_str(), dir.players().c_str()), 0);
    }));
    const std::string after = dir.players_bytes();
    ASSERT_EQ(after.size(), copy.size()) << after;
    for (const auto& [name, n] : names_in(after)) EXPECT_EQ(n, 1) << name;
    EXPECT_EQ(names_in(after).size(), names.size() - 1);
    EXPECT_EQ(after.substr(0, 86), copy.substr(0, 86));
    EXPECT_EQ(after.substr(86, 33), NodeDir::record("JOHN CALLER", "3").substr(0, 33));
    EXPECT_EQ(after.substr(129), copy.substr(129));  // ELLEN and FRANK untouched
}

// The caller's record is one of the last of a million; the sysop trims the file to its
// first 100 records after the look-up. The save appends the caller as record 101: the
// file never grows with blank records up to where the record was.
TEST(RecordsChangedMeanwhile, FileTrimmedAfterTheLookUp) {
    NodeDir dir;
    dir.gallery_of_pictures(4);
    std::string first;
    for (int i = 1; i <= 100; ++i) first += NodeDir::record("CALLER " + std::to_string(i), "1");
    {
        // Sparse: the first 100 records, then the caller at record 999,999 of 1,000,000.
        std::fstream f(dir.players(), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        f.write(first.data(), static_cast<std::streamsize>(first.size()));
        f.seekp(999998 * 43);
        const std::string tail = NodeDir::record("JOHN CALLER", "2") + NodeDir::record("LAST CALLER", "1");
        f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    ASSERT_NO_FATAL_FAILURE(
        (void)visit_with(dir, "Picture 3", [&] { ASSERT_EQ(::truncate(dir.players().c_str(), 100 * 43), 0); }));
    const std::string after = dir.players_bytes();
    ASSERT_EQ(after.size(), 101u * 43) << "size " << after.size();
    EXPECT_EQ(after.find('\0'), std::string::npos);
    EXPECT_TRUE(after.substr(0, first.size()) == first);
    EXPECT_EQ(after.substr(100 * 43, 33), NodeDir::record("JOHN CALLER", "3").substr(0, 33));
}

}  // namespace
}  // namespace gw::test
