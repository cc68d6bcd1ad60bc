// The caller hangs up at every stage of a visit; and a caller's line noise (flow
// control bytes, telnet commands, garbage) never becomes keys or ends the door.
#include <gtest/gtest.h>

#include <random>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"

namespace gw::test {
namespace {

using namespace std::string_literals;

bool in_viewer(const VtermCaller& t) {
    return t.find_col(22, "Command: [") == 1 && t.find_col(22, "[N]ext  [P]rior  [Q]uit") == 55;
}

// The door ended as after a lost carrier: exit code 0, no farewell, DOOR.SYS written
// back, caller records as they were, nothing left running.
void expect_carrier_lost_ending(DoorProcess& door, const NodeDir& dir, const RemoteCaller& c,
                                const std::string& players_before) {
    ASSERT_TRUE(door.wait(20000)) << "door still running; stderr: " << door.stderr_text();
    EXPECT_TRUE(door.exited_normally_with(0)) << door.exit_status();
    EXPECT_TRUE(dir.door_sys_written_back()) << dir.door_sys();
    EXPECT_EQ(dir.door_sys_line(1), "COM1:");
    EXPECT_EQ(dir.players_bytes(), players_before);
    EXPECT_EQ(c.term.received().find("Thank you for using"), std::string::npos);
    EXPECT_TRUE(door.session_gone());
}

enum class Stage { Probe, TitlePrompt, MidScreen, Viewer, Farewell };

struct StageCase {
    Stage stage;
    const char* name;
};

// A screen far larger than a socket buffer, sent in one piece (it saves the cursor),
// so the door is still sending it when the caller hangs up.
std::string huge_screen() {
    std::string s;
    for (int line = 0; line < 10; ++line) {
        s += "\x1b[s";
        for (int i = 0; i < 12000; ++i) s += "\x1b[1;3" + std::to_string(1 + i % 7) + "m\xdb";
        s += "\r\n";
    }
    return s;
}

class CarrierLoss : public ::testing::TestWithParam<StageCase> {};

TEST_P(CarrierLoss, EndsTheRunCleanly) {
    NodeDir dir;
    const Stage stage = GetParam().stage;
    std::string screen = huge_screen();
    if (stage == Stage::MidScreen) spit(dir.first_gallery_screen(), screen);
    std::string players_before = dir.players_bytes();
    InheritedSocket line;
    ASSERT_TRUE(line.opened());
    DoorProcess door(dir, {{"GATEWICK_COM1", "fd:5"}}, line.door_on_fd5());
    RemoteCaller c(line.hand_over());

    ASSERT_TRUE(c.wait_bytes("\x1b[6n")) << door.stderr_text();
    if (stage == Stage::Probe) {
        c.hang_up();
        expect_carrier_lost_ending(door, dir, c, players_before);
        return;
    }
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text();
    if (stage == Stage::TitlePrompt) {
        c.hang_up();
        expect_carrier_lost_ending(door, dir, c, players_before);
        return;
    }
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
    if (stage == Stage::Farewell) {
        c.send("Q");
        ASSERT_TRUE(c.wait_for([](const VtermCaller& t) {
            return t.find_row("[V]iew") == 0 && t.find_row("Press (ENTER) to Continue") == 23;
        })) << c.term.screen_text();
        // XOFF holds the door's output where it is, then ENTER lets it leave: it is
        // sending the farewell (or the clearing before it) when the line drops.
        c.send("\x13\r");
        usleep(300000);
        c.hang_up();
        expect_carrier_lost_ending(door, dir, c, players_before);
        return;
    }
    c.send("V");
    ASSERT_TRUE(c.wait_text("[B]eginning"));
    size_t mark = c.received_size();
    c.send("B");
    if (stage == Stage::MidScreen) {
        ASSERT_TRUE(c.wait_bytes("\x1b[s", mark));
        c.hang_up();
        EXPECT_LT(c.received_size() - mark, screen.size() / 2) << "screen was not cut off";
        expect_carrier_lost_ending(door, dir, c, players_before);
        return;
    }
    ASSERT_TRUE(c.wait_for(in_viewer)) << c.term.screen_text();
    c.hang_up();
    expect_carrier_lost_ending(door, dir, c, players_before);
}

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(EveryStage, CarrierLoss,
                         ::testing::Values(StageCase{Stage::Probe, "Probe"},
                                           StageCase{Stage::TitlePrompt, "TitlePrompt"},
                                           StageCase{Stage::MidScreen, "MidScreen"},
                                           StageCase{Stage::Viewer, "Viewer"},
                                           StageCase{Stage::Farewell, "Farewell"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller on the door's controlling terminal hangs up: SIGHUP and the terminal's
// hang-up both count as the carrier gone.
TEST(CarrierLossStdio, TerminalHangupAtTheTitlePrompt) {
    NodeDir dir;
    std::string players_before = dir.players_bytes();
    CallerPty pty;
    ASSERT_TRUE(pty.opened());
    DoorProcess door(dir, {}, pty.door_stdio());
    RemoteCaller c(pty.hand_over());
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();
    c.hang_up();
    expect_carrier_lost_ending(door, dir, c, players_before);
}

// Drops telnet commands and escape sequences, leaving the text a caller would read.
std::string visible_text(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == 255 && i + 1 < s.size()) {
            auto cmd = static_cast<unsigned char>(s[i + 1]);
            if (cmd >= 251 && cmd <= 254) i += 2;
            else ++i;
            continue;
        }
        if (b == 27 && i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !(s[i] >= '@' && s[i] <= '~')) ++i;
            continue;
        }
        if (b >= 32) out += s[i];
    }
    return out;
}

TEST(LineNoise, NeverBecomesKeysNorEndsTheDoor) {
    NodeDir dir;
    DoorProcess door(dir, {{"GATEWICK_COM1", "listen:127.0.0.1:0"}}, {});
    const int port = announced_port([&door] { return door.stderr_text(); });
    ASSERT_GT(port, 0) << door.stderr_text();
    int fd = connect_loopback(port);
    ASSERT_GE(fd, 0) << door.stderr_text();
    RemoteCaller c(fd);
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << door.stderr_text();

    // Bursts of random bytes at the title prompt (which shows nothing it reads).
    std::mt19937 rng(20261222);
    for (int burst = 0; burst < 20; ++burst) {
        std::string junk(512, '\0');
        for (auto& ch : junk) {
            do ch = static_cast<char>(rng() & 0xff);
            while (ch == '\r' || ch == '\n');
        }
        c.send(junk);
        c.wait_for([](const VtermCaller&) { return false; }, 20);
    }
    // End whatever subnegotiation or flow stop the junk left, then ENTER.
    c.send("\xff\xf0\xff\xf0\x11");
    c.wait_for([](const VtermCaller&) { return false; }, 200);
    c.send("\r");
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text() << door.stderr_text();
    EXPECT_EQ(c.term.char_at(16, 51), ' ');

    // At the menu every key is echoed: noise without keys must leave no trace.
    std::string noise;
    for (int i = 0; i < 50; ++i) {
        noise += "\x13\x11";                                     // XOFF, XON
        noise += "\xff\xf1\xff\xf6\xff\xf9";                      // NOP, AYT, GA
        noise += "\xff\xfd" "Q" "\xff\xfb" "V" "\xff\xfe" "M";    // DO Q, WILL V, DONT M
        noise += "\xff\xfa\x18\x00" "VMICQ" "\xff\xf0"s;  // TTYPE IS "VMICQ"
        noise += "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;  // NAWS 80x25
    }
    size_t mark = c.received_size();
    c.send(noise);
    c.send("x");  // not a menu key: only echoed
    ASSERT_TRUE(c.wait_for([](const VtermCaller& t) { return t.char_at(16, 51) == 'x'; }))
        << c.term.screen_text();
    EXPECT_EQ(visible_text(c.term.received().substr(mark)), "x");
    EXPECT_TRUE(door.running());

    c.send("Q");
    ASSERT_TRUE(c.wait_text("Thank you for playing!"));
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue"));
    c.send("\r");
    EXPECT_TRUE(c.wait_text("Thank you for using ANSI Glimmerboards"));
    ASSERT_TRUE(door.wait(20000));
    EXPECT_TRUE(door.exited_normally_with(0));
    EXPECT_TRUE(door.session_gone());
}

}  // namespace
}  // namespace gw::test
