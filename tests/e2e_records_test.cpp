// A PLAYERS.DAT of any size, with the built door: a 1 GB file (sparse, so it costs the
// test no disk) is read through to its last record in bounded memory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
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
// goes back to the menu, which saves the record; returns the door's peak memory then.
int64_t visit_since_last_read(NodeDir& dir, const std::string& expect_screen) {
    InheritedSocket line;
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
    RemoteCaller c(line.hand_over());
    EXPECT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    EXPECT_TRUE(c.wait_for(at_main_menu, 60000)) << c.term.screen_text() << door.stderr_text();
    c.send("V");
    EXPECT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.send("S");
    EXPECT_TRUE(c.wait_text(expect_screen)) << c.term.screen_text();
    EXPECT_TRUE(c.wait_text("[N]ext  [P]rior  [Q]uit")) << c.term.screen_text();
    c.send("Q\r");
    EXPECT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    const int64_t peak = peak_resident_kb(door.pid());
    c.hang_up();
    EXPECT_TRUE(door.wait(20000)) << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.stderr_text();
    return peak;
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

}  // namespace
}  // namespace gw::test
