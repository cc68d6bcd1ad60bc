// What the caller's terminal decodes, found out from outside: the real door on an
// inherited socket, the caller's terminal a libvterm that answers cursor reports
// truthfully, once decoding UTF-8 (xterm-class) and once one glyph per byte (ANSI-BBS).
#include <gtest/gtest.h>

#include <string>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

using Decodes = VtermCaller::Decodes;

// Title, main menu, and both pages of the sysop's message; what the wire carried.
std::string visit_to_the_second_page(RemoteCaller& c, DoorProcess& door) {
    const VtermCaller& t = c.term;
    EXPECT_TRUE(c.wait_text("Have something to advertise, put it in ANSI!"))
        << t.screen_text() << door.stderr_text();
    EXPECT_TRUE(c.wait_text("Press (ENTER) to Continue")) << t.screen_text();
    c.send("\r");
    EXPECT_TRUE(c.wait_text("Make your selection:")) << t.screen_text();
    c.send("M");
    EXPECT_TRUE(c.wait_text("or (E) to Exit")) << t.screen_text();
    c.send("\r");
    EXPECT_TRUE(c.wait_text("Wait a day or so.")) << t.screen_text();
    return t.received();
}

// The part of a run's wire bytes from the title on (the probe comes before it).
std::string from_the_title(const std::string& wire) {
    const size_t title = wire.find("\x1b[1;37;40m\x1b[2J");
    return title == std::string::npos ? std::string() : wire.substr(title);
}

TEST(CallerCharset, Utf8TerminalSeesTheArtAndAHomedCursor) {
    NodeDir dir;
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
    RemoteCaller c(line.hand_over(), true, Decodes::kUtf8);
    const VtermCaller& t = c.term;
    ASSERT_TRUE(c.wait_text("Have something to advertise, put it in ANSI!"))
        << t.screen_text() << door.stderr_text();
    // Box drawing and shading, not the Latin-1 letters of the raw bytes.
    EXPECT_EQ(t.char_at(1, 10), 0xC9);  // ╔
    EXPECT_EQ(t.char_at(1, 11), 0xCD);  // ═
    EXPECT_EQ(t.char_at(1, 71), 0xBB);  // ╗
    EXPECT_EQ(t.char_at(2, 11), 0xB0);  // ░
    EXPECT_GT(t.find_col(10, "\xB1\xB1\xB1"), 0) << t.row_text(10);  // ▒▒▒
    EXPECT_EQ(t.fg_at(1, 10), 9);
    const std::string wire = visit_to_the_second_page(c, door);
    // Page 2 of the sysop's message starts at the top: the clear homed the cursor.
    EXPECT_EQ(t.find_row("5. Wait a day or so."), 1) << t.screen_text();
    // Every byte after the probe was UTF-8 (libvterm shows U+FFFD for anything else).
    EXPECT_EQ(t.screen_text().find('?'), std::string::npos) << t.screen_text();
    const std::string title = from_the_title(wire);
    ASSERT_FALSE(title.empty());
    EXPECT_NE(title.find("\xe2\x95\x94"), std::string::npos);  // ╔ in UTF-8
    EXPECT_EQ(title.find("\xc9\xcd"), std::string::npos);      // not as cp437 bytes
    c.hang_up();
    EXPECT_TRUE(door.wait(10000));
}

TEST(CallerCharset, Cp437TerminalGetsTheBytesAsDrawn) {
    std::string probed, forced;
    for (const char* setting : {"auto", "cp437"}) {
        NodeDir dir;
        InheritedSocket line;
        ASSERT_TRUE(line.opened());
        DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}, {"GATEWICK_CHARSET", setting}},
                         line.door_on_fd5());
        RemoteCaller c(line.hand_over(), true, Decodes::kCp437);
        const std::string wire = visit_to_the_second_page(c, door);
        EXPECT_EQ(c.term.find_row("5. Wait a day or so."), 1) << c.term.screen_text();
        EXPECT_EQ(c.term.char_at(1, 1), '5');
        (std::string(setting) == "auto" ? probed : forced) = from_the_title(wire);
        // The probe's character is asked for only when the terminal is to be found out.
        EXPECT_EQ(wire.find("\xc3\xa9") != std::string::npos, std::string(setting) == "auto");
        c.hang_up();
        EXPECT_TRUE(door.wait(10000));
    }
    ASSERT_FALSE(probed.empty());
    EXPECT_NE(probed.find("\xc9\xcd\xcd"), std::string::npos);  // ╔══ as cp437 bytes
    EXPECT_EQ(probed, forced);
}

// A UTF-8 caller in a chat with the sysop: é comes from the terminal as two bytes and
// reaches the door as one key, its cp437 byte 130, which the line input leaves out as
// it leaves out every byte above 127; nothing of it shows, the rest of the line does.
TEST(CallerCharset, Utf8KeysInAChatAreOneKeyEach) {
    NodeDir dir;
    SysopConsole sysop;
    InheritedSocket line;
    ASSERT_TRUE(line.opened() && sysop.pty.opened());
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}, {"GATEWICK_CONSOLE", sysop.device()}},
                     line.door_on_fd5());
    RemoteCaller c(line.hand_over(), true, Decodes::kUtf8);
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    sysop.press("\x1b[21~");  // F10
    ASSERT_TRUE(c.wait_text("Sysop CHAT active at")) << c.term.screen_text();
    c.send("caf\xc3");
    c.send("\xa9 ok\r");
    ASSERT_TRUE(c.wait_text("caf ok")) << c.term.screen_text();
    EXPECT_EQ(c.term.find_row("caf ok"), 3);
    EXPECT_EQ(c.term.screen_text().find('?'), std::string::npos) << c.term.screen_text();
    c.hang_up();
    EXPECT_TRUE(door.wait(10000));
}

}  // namespace
}  // namespace gw::test
