// The caller's keys as today's terminals send them, end to end: an xterm-class caller
// (libvterm's keyboard, decoding UTF-8) on a loopback TCP connection the door inherits.
// A door that shows every key's code gets the PC's extended keys for the arrows,
// Home/End, Page Up/Down, Insert/Delete and F-keys; a lone ESC stays a key of its own;
// in glimmerboards the arrows page the viewer and do nothing at the main menu.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

using Key = VtermCaller::Key;
using Decodes = VtermCaller::Decodes;

std::string key_codes_door() {
#ifdef GW_KEY_CODES_DOOR
    return GW_KEY_CODES_DOOR;
#else
    return "key_codes_door";
#endif
}

// The door on the accepted end of a loopback TCP connection, as its descriptor 5.
struct TcpCall {
    NodeDir dir;
    int caller_end = -1, door_end = -1;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<RemoteCaller> caller;

    explicit TcpCall(const std::string& binary, int pictures = 0) {
        if (pictures > 0) dir.gallery_of_pictures(pictures);
        int port = 0;
        const int lfd = listen_loopback(port);
        caller_end = connect_loopback(port);
        door_end = accept(lfd, nullptr, nullptr);
        close(lfd);
        const int c = caller_end, d = door_end;
        door = std::make_unique<DoorProcess>(dir, std::map<std::string, std::string>{{"GATEWICK_COM1", "fd:5"}},
                                             [c, d] {
                                                 close(c);
                                                 dup2(d, 5);
                                             },
                                             std::vector<std::string>{"GW.CFG"}, binary);
        close(door_end);
        caller = std::make_unique<RemoteCaller>(caller_end, true, Decodes::kUtf8);
    }
    ~TcpCall() {
        caller->hang_up();
        door->wait(10000);
    }
    // Shows what arrives for ms milliseconds.
    void read_for(int ms) {
        caller->wait_for([](const VtermCaller&) { return false; }, ms);
    }
};

// Row 1 + n of the key door: the nth key's line.
bool shows_key(const VtermCaller& t, int n, const std::string& code) {
    return t.row_text(1 + n) == std::to_string(n) + ": " + code;
}

TEST(CallerKeysEndToEnd, ReachADoorAsExtendedKeys) {
    TcpCall call(key_codes_door());
    RemoteCaller& c = *call.caller;
    ASSERT_TRUE(c.wait_for([](const VtermCaller& t) { return t.row_text(1) == "Keys:" && t.cursor_col() == 7; }))
        << c.term.screen_text() << call.door->stderr_text();
    struct Press {
        Key key;
        bool ctrl;
        const char* code;
    };
    const Press presses[] = {
        {Key::kUp, false, "4800"},     {Key::kDown, false, "5000"},   {Key::kLeft, false, "4B00"},
        {Key::kRight, false, "4D00"},  {Key::kHome, false, "4700"},   {Key::kEnd, false, "4F00"},
        {Key::kPageUp, false, "4900"}, {Key::kPageDown, false, "5100"}, {Key::kInsert, false, "5200"},
        {Key::kDelete, false, "5300"}, {Key::kF1, false, "3B00"},     {Key::kF5, false, "3F00"},
        {Key::kF12, false, "8600"},    {Key::kRight, true, "4D00"},
    };
    int n = 0;
    for (const Press& p : presses) {
        c.press(p.key, p.ctrl);
        ++n;
        ASSERT_TRUE(c.wait_for([&](const VtermCaller& t) { return shows_key(t, n, p.code); }))
            << "key " << n << " (" << testing::PrintToString(c.term.key(p.key, p.ctrl)) << ")\n"
            << c.term.screen_text();
    }
    c.type("x");
    ++n;
    ASSERT_TRUE(c.wait_for([&](const VtermCaller& t) { return shows_key(t, n, "0078"); })) << c.term.screen_text();

    // A lone ESC stays a key of its own (get_input takes no control keys, so the door
    // shows nothing for it), and what the caller types after it is typed text, not the
    // rest of a sequence; an ESC with its sequence at once is the key.
    c.press(Key::kEscape);
    call.read_for(400);
    c.send("[B");
    n += 2;
    ASSERT_TRUE(c.wait_for([&](const VtermCaller& t) { return shows_key(t, n - 1, "005B") && shows_key(t, n, "0042"); }))
        << c.term.screen_text();
    c.press(Key::kDown);
    ++n;
    ASSERT_TRUE(c.wait_for([&](const VtermCaller& t) { return shows_key(t, n, "5000"); })) << c.term.screen_text();
    EXPECT_EQ(c.term.row_text(n + 2), "");  // nothing more came of them

    c.type("q");
    ASSERT_TRUE(call.door->wait(10000));
    EXPECT_TRUE(call.door->exited_normally_with(0));
}

// "N of 3" in the viewer's command row.
auto viewing = [](int screen) {
    return [screen](const VtermCaller& t) {
        return t.find_col(22, std::to_string(screen) + " of 3") == 28 && t.cursor_row() == 22 &&
               t.cursor_col() == 11;
    };
};

TEST(CallerKeysEndToEnd, GlimmerboardsPagesWithTheArrowsAndItsMenuIgnoresThem) {
    TcpCall call(door_binary(), 3);
    RemoteCaller& c = *call.caller;
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << call.door->stderr_text();
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();

    // The Right arrow at the main menu: nothing (it used to open Company Information).
    const size_t before = c.received_size();
    c.press(Key::kRight);
    c.press(Key::kDown);
    call.read_for(500);
    EXPECT_EQ(c.received_size(), before) << c.term.screen_text();
    EXPECT_FALSE(c.term.shows("Company Information"));

    c.type("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.type("B");
    ASSERT_TRUE(c.wait_for(viewing(1))) << c.term.screen_text();
    struct Step {
        Key key;
        int then;
    };
    for (const Step& s : {Step{Key::kRight, 2}, Step{Key::kPageDown, 3}, Step{Key::kLeft, 2},
                          Step{Key::kPageUp, 1}, Step{Key::kRight, 2}}) {
        c.press(s.key);
        ASSERT_TRUE(c.wait_for(viewing(s.then))) << "to " << s.then << "\n" << c.term.screen_text();
        ASSERT_TRUE(c.wait_text("Picture " + std::to_string(s.then))) << c.term.screen_text();
    }
    // Up does nothing here, and a lone ESC leaves nothing behind: N and ENTER page on.
    const size_t mark = c.received_size();
    c.press(Key::kUp);
    c.press(Key::kEscape);
    call.read_for(300);
    c.type("N");
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_for(viewing(3))) << c.term.screen_text();
    EXPECT_EQ(c.term.received().find('\a', mark), std::string::npos) << "a key was refused";

    ASSERT_EQ(quit_from_viewer(c), "");
    ASSERT_TRUE(call.door->wait(20000));
    EXPECT_TRUE(call.door->exited_normally_with(0));
    // The last screen reached is the caller's last read.
    EXPECT_NE(call.dir.players_bytes().find(NodeDir::record("JOHN CALLER", "3").substr(0, 33)),
              std::string::npos)
        << call.dir.players_bytes();
}

}  // namespace
}  // namespace gw::test
