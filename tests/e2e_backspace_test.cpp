// Backspace as today's terminals send it: an xterm-class caller (libvterm decoding UTF-8,
// its keyboard sending DEL for Backspace) erases with it at the viewer's prompt and in a
// chat with the sysop, with the built door on an inherited socket.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

using Key = VtermCaller::Key;
using Decodes = VtermCaller::Decodes;

constexpr unsigned char kDelGlyph = 0x7F;  // ⌂, what a DEL taken as a character shows

bool shows_del_glyph(const VtermCaller& t) {
    return t.screen_text().find(static_cast<char>(kDelGlyph)) != std::string::npos;
}

// The caller's terminal sends DEL for its Backspace key (xterm's default).
TEST(CallerBackspace, TheTerminalSendsDel) {
    VtermCaller term(25, 80, Decodes::kUtf8);
    EXPECT_EQ(term.key(Key::kBackspace), "\x7f");
}

// The built door with an xterm-class caller on an inherited socket, gone on to the main
// menu; with watched, the sysop watches on a terminal of its own, read as the caller's is.
struct XtermCall {
    NodeDir dir;
    SysopConsole sysop;
    InheritedSocket line;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<RemoteCaller> caller, view;

    XtermCall(bool watched, int pictures) {
        if (pictures > 0) dir.gallery_of_pictures(pictures);
        std::map<std::string, std::string> env = {{"GATEWICK_COM1", "fd:5"}};
        if (watched) env["GATEWICK_CONSOLE"] = sysop.device();
        door = std::make_unique<DoorProcess>(dir, env, line.door_on_fd5());
        caller = std::make_unique<RemoteCaller>(line.hand_over(), true, Decodes::kUtf8);
        if (watched) view = std::make_unique<RemoteCaller>(dup(sysop.pty.master), true, Decodes::kUtf8);
    }
    void to_the_main_menu() {
        ASSERT_TRUE(caller->wait_for(at_title_prompt)) << caller->term.screen_text() << door->stderr_text();
        caller->press(Key::kEnter);
        ASSERT_TRUE(caller->wait_for(at_main_menu)) << caller->term.screen_text();
    }
    void end() {
        caller->hang_up();
        EXPECT_TRUE(door->wait(10000));
    }
};

// At the viewer's command prompt, which waits for ENTER: X, Backspace, Q, ENTER leaves
// the viewer. Taken as a character, DEL would fill the one place, Q would be refused and
// the prompt would ask again.
TEST(CallerBackspace, ErasesAtThePrompt) {
    XtermCall call(false, 2);
    ASSERT_NO_FATAL_FAILURE(call.to_the_main_menu());
    RemoteCaller& c = *call.caller;
    const VtermCaller& t = c.term;
    c.type("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << t.screen_text();
    c.type("B");
    ASSERT_TRUE(c.wait_text("[N]ext  [P]rior  [Q]uit")) << t.screen_text();
    ASSERT_TRUE(c.wait_for([](const VtermCaller& v) { return v.cursor_row() == 22 && v.cursor_col() == 11; }))
        << t.cursor_row() << "," << t.cursor_col();
    c.type("X");
    ASSERT_TRUE(c.wait_for([](const VtermCaller& v) { return v.char_at(22, 11) == 'X'; })) << t.row_text(22);
    c.press(Key::kBackspace);
    ASSERT_TRUE(c.wait_for([](const VtermCaller& v) { return v.char_at(22, 11) == ' ' && v.cursor_col() == 11; }))
        << t.row_text(22);
    c.type("Q");
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_for(at_main_menu)) << t.screen_text();
    EXPECT_FALSE(shows_del_glyph(t)) << t.screen_text();
    call.end();
}

// In a chat: "helo", two Backspaces, "lo there" is "helo there" on both screens.
TEST(CallerBackspace, ErasesInAChat) {
    XtermCall call(true, 0);
    ASSERT_TRUE(call.sysop.pty.opened());
    ASSERT_NO_FATAL_FAILURE(call.to_the_main_menu());
    RemoteCaller& c = *call.caller;
    const VtermCaller& t = c.term;
    call.sysop.press("\x1b[21~");  // F10
    ASSERT_TRUE(c.wait_text("Sysop CHAT active at")) << t.screen_text();
    c.type("helo");
    ASSERT_TRUE(c.wait_text("helo")) << t.screen_text();
    c.press(Key::kBackspace);
    c.press(Key::kBackspace);
    c.type("lo there");
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_text("helo there")) << t.screen_text();
    EXPECT_EQ(t.row_text(t.find_row("helo there")), "helo there");
    EXPECT_FALSE(shows_del_glyph(t)) << t.screen_text();
    ASSERT_TRUE(call.view->wait_text("helo there")) << call.view->term.screen_text();
    EXPECT_FALSE(shows_del_glyph(call.view->term)) << call.view->term.screen_text();
    call.end();
}

}  // namespace
}  // namespace gw::test
