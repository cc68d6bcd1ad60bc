// Whole runs of the two standard pauses, coloured and plain.
#include <gtest/gtest.h>

#include <string>

#include "door/prompts.h"
#include "door/start.h"
#include "output/display.h"
#include "support/door_setup.h"
#include "support/harness.h"

namespace gw::test {
namespace {

// Runs the two pauses through whole door sessions and checks what the caller was sent, what the
// screen shows and where the cursor ends. PromptRun starts the door, sets remote_ansi to pick the
// coloured or plain form, writes MARK at column 1 of the chosen row and notes the length of the
// sent stream just before it calls the prompt. The caller's keys must be queued before run().
// Afterwards sent() returns what went out from the prompt onwards, without the start-up output,
// and the cursor is the one copied straight after the prompt returned.
struct PromptRun {
    TestMachine tm;
    size_t sent_before = 0;
    int16_t row_after = 0, col_after = 0;

    RunResult run(bool ansi, int16_t row, void (*prompt)(Door&)) {
        return run_door(tm, [&, ansi, row, prompt](Door& d) {
            door_start(d);
            d.remote_ansi = ansi;
            show_text(d, "MARK", {.fg = 7, .row = row, .col = 1});
            sent_before = tm.line.sent.size();
            prompt(d);
            row_after = d.cursor_row;
            col_after = d.cursor_column;
        });
    }
    std::string sent() const { return sent_since(tm, sent_before); }
};

TEST(PromptEnter, ColouredFormOnRow23WipedAfterwards) {
    PromptRun p;
    dorinfo_caller(p.tm);
    p.tm.caller_sends("xyz\r", 1);
    auto r = p.run(true, 5, prompt_enter);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "xyz");  // typed invisibly
    EXPECT_FALSE(r.door->prompt_pending);
    const std::string sent = p.sent();
    // Column 26 is (80 - 27) / 2 rounded down.
    EXPECT_NE(sent.find("\x1b[23;26f"), std::string::npos);  // 27 characters, centred
    EXPECT_NE(sent.find(" Press ("), std::string::npos);
    EXPECT_NE(sent.find("ENTER"), std::string::npos);
    EXPECT_EQ(sent.find("xyz"), std::string::npos);
    EXPECT_EQ(count_of(sent, "\x1b[0K"), 2u);  // row 23 cleared before and after
    EXPECT_EQ(p.tm.screen.row_text(23), std::string(80, ' '));
    EXPECT_EQ(p.row_after, 5);
    // MARK fills columns 1 to 4, so the cursor stood at column 5 before the prompt and has to be
    // put back there.
    EXPECT_EQ(p.col_after, 5);
    EXPECT_EQ(p.tm.screen.row_text(5, 1, 4), "MARK");
}

TEST(PromptEnter, ColouredFormOnRow23ScrollsFirst) {
    PromptRun p;
    dorinfo_caller(p.tm);
    p.tm.caller_sends("\r", 1);
    auto r = p.run(true, 23, prompt_enter);
    ASSERT_FALSE(r.ended);
    const std::string sent = p.sent();
    const size_t line_end = sent.find("\r\n");
    const size_t prompt_at = sent.find("\x1b[23;26f");
    ASSERT_NE(line_end, std::string::npos);
    ASSERT_NE(prompt_at, std::string::npos);
    EXPECT_LT(line_end, prompt_at);
    // The line end sent on the bottom text row moves MARK to row 22, so wiping row 23 afterwards
    // cannot erase it. The cursor then returns to the start of the emptied row.
    EXPECT_EQ(p.tm.screen.row_text(22, 1, 4), "MARK");  // scrolled up by one
    EXPECT_EQ(p.tm.screen.row_text(23), std::string(80, ' '));
    EXPECT_EQ(p.row_after, 23);
    EXPECT_EQ(p.col_after, 1);
}

TEST(PromptEnter, PlainFormStaysInTheText) {
    PromptRun p;
    dorinfo_caller(p.tm);
    p.tm.caller_sends("\r", 1);
    auto r = p.run(false, 5, prompt_enter);
    ASSERT_FALSE(r.ended);
    // The whole text is compared, so the Enter key must send nothing back. After 27 blanks the
    // prompt covers columns 28 to 54.
    EXPECT_EQ(p.sent(), "\r\n" + std::string(27, ' ') + " Press (ENTER) to Continue ");
    EXPECT_EQ(r.door->input_text, "");
    EXPECT_EQ(p.row_after, 6);
    EXPECT_EQ(p.tm.screen.row_text(6, 28, 54), " Press (ENTER) to Continue ");
}

TEST(PromptEnter, MoreThanEightyCharactersRingTheBell) {
    PromptRun p;
    dorinfo_caller(p.tm);
    // The limit is 80 characters: of the 82 sent, the last two are refused, with one bell for
    // each.
    p.tm.caller_sends(std::string(82, 'k') + "\r", 1);
    auto r = p.run(false, 5, prompt_enter);
    EXPECT_EQ(r.door->input_text, std::string(80, 'k'));
    EXPECT_EQ(count_of(p.sent(), "\x07"), 2u);
}

TEST(PromptEnterOrExit, PlainFormLeavesTheKey) {
    PromptRun p;
    dorinfo_caller(p.tm);
    p.tm.caller_sends("e", 1);
    auto r = p.run(false, 5, prompt_enter_or_exit);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "e");
    // An exact match again: the "e" ends the pause without being echoed. Unlike the plain Enter
    // prompt, this one finishes with a line end.
    EXPECT_EQ(p.sent(),
              "\r\n" + std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit\r\n");
}

TEST(PromptEnterOrExit, ColouredFormEnterGivesEmpty) {
    PromptRun p;
    dorinfo_caller(p.tm);
    p.tm.caller_sends("\r", 1);
    auto r = p.run(true, 7, prompt_enter_or_exit);
    ASSERT_FALSE(r.ended);
    EXPECT_EQ(r.door->input_text, "");
    const std::string sent = p.sent();
    // " Press (ENTER) to Continue or (E) to Exit " is 42 characters: column 19.
    EXPECT_NE(sent.find("\x1b[23;19f"), std::string::npos);
    EXPECT_EQ(count_of(sent, "\x1b[0K"), 2u);
    EXPECT_EQ(p.tm.screen.row_text(23), std::string(80, ' '));
    EXPECT_EQ(p.row_after, 7);
    EXPECT_EQ(p.col_after, 5);
}

TEST(PromptEnterOrExit, OneKeyOnRow23ScrollsFirst) {
    PromptRun p;
    dorinfo_caller(p.tm);
    p.tm.caller_sends("Q", 1);
    auto r = p.run(true, 23, prompt_enter_or_exit);
    // The key comes back as typed, even though the prompt offers just Enter and E.
    EXPECT_EQ(r.door->input_text, "Q");
    EXPECT_EQ(p.tm.screen.row_text(22, 1, 4), "MARK");
    EXPECT_EQ(p.row_after, 23);
}

}  // namespace
}  // namespace gw::test
