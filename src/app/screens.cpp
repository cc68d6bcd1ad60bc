// The fixed screens: title, main menu, view box, instructions, company box, goodbye.
// The drawings are tables of rows; each row is a margin and runs of one colour pair,
// written in UTF-8 here and sent as code page 437 with their own colour sequences.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "door/prompts.h"
#include "output/display.h"
#include "platform/cp437.h"

namespace gw {
namespace {

// One run of characters in one colour pair (PC colour numbers), repeated `times`.
struct Run {
    // The text is UTF-8, so its byte count is not its width on screen. A count of zero or less
    // draws nothing, because the repeat loop in art_text then never runs.
    Run(int f, int b, std::string_view text, int n = 1) : fg(f), bg(b), utf8(text), times(n) {}
    int fg;
    int bg;
    std::string utf8;  // owned: some runs are built on the fly
    int times;
};

// Nothing checks the width of a row. The row builders rely on their runs adding up to the frame's
// width; one column too many or too few moves the right-hand edge and the shadow out of line.
struct ArtRow {
    int16_t row;
    int margin;  // columns skipped with a cursor-forward sequence before the first run
    std::vector<Run> runs;
};

// The colour sequence of a run; "0;" first so no blink or bold of the previous run
// carries over on the caller's terminal.
std::string sgr(int fg, int bg) {
    // PC colours count blue as 1 and red as 4, ANSI the other way round, and cyan and yellow swap
    // 3 and 6 likewise. The table turns one order into the other.
    static const char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    std::string s = "\x1b[0;";
    // Colours 8 to 15 are the bold forms of 0 to 7. Colour 9 on 7 becomes ESC[0;1;34;47m.
    if (fg > 7) s += "1;";
    s += '3';
    s += kAnsiDigit[fg & 7];
    s += ";4";
    // Only the low three bits of the background count, so a bright background falls back to its
    // dark partner.
    s += kAnsiDigit[bg & 7];
    s += 'm';
    return s;
}

std::string art_text(const ArtRow& r) {
    std::string out;
    // Moving the cursor instead of sending blanks leaves the skipped columns as they were, which
    // lets a box lie over an earlier drawing. A margin of 0 must send nothing, since terminals
    // commonly take a count of 0 as one step.
    if (r.margin > 0) out += "\x1b[" + std::to_string(r.margin) + "C";
    // No colour is -1, so the first run of each row always sends its sequence and no row depends
    // on the colours the row before it ended with.
    int fg = -1, bg = -1;
    for (const Run& run : r.runs) {
        if (run.fg != fg || run.bg != bg) {
            out += sgr(run.fg, run.bg);
            fg = run.fg;
            bg = run.bg;
        }
        // Converted before it is repeated, and apart from the escape sequences, so those go out
        // untouched.
        std::string bytes = cp437(run.utf8);
        for (int i = 0; i < run.times; ++i) out += bytes;
    }
    return out;
}

// Sends the rows in table order, one show_text call each. The fg and bg here are only the base
// colours handed along; the runs set their own through art_text.
void draw(Door& door, const std::vector<ArtRow>& rows, int16_t fg = 4, int16_t bg = 7) {
    for (const ArtRow& r : rows) show_text(door, art_text(r), {.fg = fg, .bg = bg, .row = r.row, .newline = true});
}

// A text of `width` columns with `text` centred (extra blank on the right).
std::string centred(std::string_view text, int width) {
    // Counts bytes as columns, so the text must be plain ASCII. "Company Information" has 19
    // characters, so a width of 30 leaves 11 blanks: 5 on the left and 6 on the right. Text wider
    // than the field comes back uncut and would push the frame's right side outwards.
    int pad = width - static_cast<int>(text.size());
    if (pad < 0) pad = 0;
    return std::string(pad / 2, ' ') + std::string(text) + std::string(pad - pad / 2, ' ');
}

// ---------------------------------------------------------------------------------
// Title screen: outer frame columns 10..71, inner box 15..66 (interior 16..65).

constexpr int kBlue = 9, kWhite = 7, kBright = 15, kBlack = 0;

// Tall letters for ANSI, small ones for GLIMMERBOARDS (three rows each).
struct Glyph {
    char letter;
    // Within a glyph all three rows must be equally wide, with blanks where needed, or the letters
    // after it would not line up from row to row. Different glyphs may differ in width.
    std::string_view rows[3];
};
const Glyph kTallLetters[] = {
    {'A', {"╔═══╗", "╠═══╣", "╩   ╩"}},
    {'N', {"╔╗  ╦", "║╚╗ ║", "╩ ╚═╝"}},
    {'S', {"╔════", "╚═══╗", "════╝"}},
    {'I', {"╦", "║", "╩"}},
};
// GLIMMERBOARDS takes 36 columns of letters and 12 of gaps. With a blank on either side that fills
// the 50-column interior exactly, so a wider letter would need room from elsewhere.
const Glyph kSmallLetters[] = {
    {'G', {"╔═╗", "║ ╦", "╚═╝"}}, {'L', {"╦ ", "║ ", "╩═"}},  {'I', {"╦", "║", "╩"}},
    {'M', {"╔╦╗", "║║║", "╩ ╩"}}, {'E', {"╔══", "╠═ ", "╚══"}}, {'R', {"╦═╗", "╠╦╝", "╩╚═"}},
    {'B', {"╦═╗", "╠═╣", "╩═╝"}}, {'O', {"╔═╗", "║ ║", "╚═╝"}}, {'A', {"╔═╗", "╠═╣", "╩ ╩"}},
    {'D', {"╦═╗", "║ ║", "╩═╝"}}, {'S', {"╔══", "╚═╗", "══╝"}},
};

// Builds one of the three text rows of a word; the caller asks for row 0, 1 and 2 in turn and
// stacks them.
template <size_t N>
std::string word_row(const Glyph (&font)[N], std::string_view word, int row, std::string_view gap) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        // A letter without a glyph in the font adds nothing but is still followed by its gap.
        for (const Glyph& g : font)
            if (g.letter == word[i]) out += g.rows[row];
        if (i + 1 < word.size()) out += gap;
    }
    return out;
}

// One row of the title's frame around an interior of 50 columns.
ArtRow title_row(int16_t row, std::vector<Run> interior) {
    // Frame, shading and edge take 6 columns on each side, so an interior of 50 gives the 62
    // columns from 10 to 71. The left edge is bright and the right one black, which makes the
    // inner box look raised.
    std::vector<Run> runs = {{kBlue, kBlack, "║"}, {1, kBlack, "░", 4}, {kBright, kWhite, "│"}};
    runs.insert(runs.end(), interior.begin(), interior.end());
    runs.push_back({kBlack, kWhite, "│"});
    runs.push_back({1, kBlack, "░", 4});
    runs.push_back({kBlue, kBlack, "║"});
    return {row, 9, runs};
}

std::vector<ArtRow> title_rows() {
    // Entries 0 to 2 hold ANSI and 3 to 5 GLIMMERBOARDS; the loops below index them by that order.
    // Only the logo is kept between calls, and the rows around it are built again each time.
    static std::vector<std::string> logo;  // the logo's rows, built once
    if (logo.empty()) {
        for (int r = 0; r < 3; ++r) logo.push_back(word_row(kTallLetters, "ANSI", r, " "));
        for (int r = 0; r < 3; ++r) logo.push_back(word_row(kSmallLetters, "GLIMMERBOARDS", r, " "));
    }
    static const std::string_view kDash[3] = {"─", "═", "─"};
    std::vector<ArtRow> rows;
    rows.push_back({1, 9, {{kBlue, kBlack, "╔"}, {kBlue, kBlack, "═", 60}, {kBlue, kBlack, "╗"}}});
    rows.push_back({2, 9, {{kBlue, kBlack, "║"}, {1, kBlack, "░", 4}, {kBright, kWhite, "┌"},
                           {kBright, kWhite, "─", 50}, {kBlack, kWhite, "┐"}, {1, kBlack, "░", 4},
                           {kBlue, kBlack, "║"}}});
    // ANSI is 19 columns wide: three letters of 5, one of 1 and three gaps. Blanks and dashes make
    // up the rest of the 50: 1 + 13 + 1 + 19 + 1 + 14 + 1.
    for (int r = 0; r < 3; ++r)  // ANSI between bright cyan dashes
        rows.push_back(title_row(static_cast<int16_t>(3 + r),
                                 {{0, kWhite, " "}, {11, kWhite, kDash[r], 13}, {0, kWhite, " "},
                                  {4, kWhite, logo[r]}, {0, kWhite, " "}, {11, kWhite, kDash[r], 14},
                                  {0, kWhite, " "}}));
    for (int r = 0; r < 3; ++r)  // GLIMMERBOARDS in small letters
        rows.push_back(title_row(static_cast<int16_t>(6 + r),
                                 {{0, kWhite, " "}, {5, kWhite, logo[3 + r]}, {0, kWhite, " "}}));
    rows.push_back(title_row(9, {{0, kWhite, " ", 50}}));
    // The version text is 15 columns wide, so the shading is split 17 and 16 to reach 50 with the
    // two blanks. A longer version text must take its columns from the shading.
    rows.push_back(title_row(10, {{0, kWhite, " "}, {kBright, kWhite, "▒", 17},
                                  {14, kBlack, "  Version 2.1  "}, {kBright, kWhite, "▒", 16},
                                  {0, kWhite, " "}}));
    rows.push_back({11, 9, {{kBlue, kBlack, "║"}, {1, kBlack, "░", 4}, {kBright, kWhite, "└"},
                            {kBlack, kWhite, "─", 50}, {kBlack, kWhite, "┘"}, {1, kBlack, "░", 4},
                            {kBlue, kBlack, "║"}}});
    rows.push_back({12, 9, {{kBlue, kBlack, "╚"}, {kBlue, kBlack, "═", 60}, {kBlue, kBlack, "╝"}}});
    return rows;
}

// ---------------------------------------------------------------------------------
// Main menu: frame columns 14..66; inner box 22..57 with its shadow in column 58.

ArtRow menu_row(int16_t row, std::vector<Run> box) {
    // The side pieces take 8 columns each, so the box passed in must be 37 wide to fill columns 14
    // to 66: 36 for the box itself and one for its shadow.
    std::vector<Run> runs = {{kBlue, kBlack, "├"}, {kBlue, kBlack, "─", 7}};
    runs.insert(runs.end(), box.begin(), box.end());
    runs.push_back({kBlue, kBlack, "─", 7});
    runs.push_back({kBlue, kBlack, "┤"});
    return {row, 13, runs};
}

// A body row of the inner box: 34 interior columns between the embossed sides.
ArtRow menu_body(int16_t row, std::vector<Run> interior) {
    std::vector<Run> box = {{kBright, kWhite, "│"}};
    box.insert(box.end(), interior.begin(), interior.end());
    box.push_back({kBlack, kWhite, "│"});
    box.push_back({8, kBlack, "█"});
    return menu_row(row, box);
}

// "[K]rest" at column 29 of a 34-column interior that starts at column 23.
ArtRow menu_item(int16_t row, std::string_view key, std::string_view rest) {
    // Counts the six leading blanks and the three columns of "[K]", so what is left of 34 pads the
    // row. "iew ANSI Glimmerboards" has 22 characters, which makes 31 used and 3 blanks. The rest
    // may have at most 25 characters; beyond that the padding stops at nothing and the right edge
    // moves.
    int used = 6 + 3 + static_cast<int>(rest.size());
    return menu_body(row, {{0, kWhite, " ", 6}, {4, kWhite, "["}, {11, kWhite, key}, {4, kWhite, "]"},
                           {14, kWhite, rest}, {0, kWhite, " ", 34 - used}});
}

const std::vector<ArtRow>& main_menu_rows() {
    // Built on the first call and kept, so later calls return the same table by reference.
    static const std::vector<ArtRow> rows = [] {
        std::vector<ArtRow> r;
        r.push_back({4, 13, {{kBlue, kBlack, "┌"}, {kBlue, kBlack, "─", 51}, {kBlue, kBlack, "┐"}}});
        r.push_back({5, 13, {{kBlue, kBlack, "╞"}, {kBlue, kBlack, "═", 51}, {kBlue, kBlack, "╡"}}});
        // Half blocks give the box a thin upper rim, matched by the lower rim in row 18. The black
        // blank holds the shadow column open, as the shadow only starts a row further down.
        r.push_back(menu_row(6, {{kWhite, kBlack, "▄", 36}, {kBlack, kBlack, " "}}));
        r.push_back(menu_row(7, {{kBright, kWhite, "┌"}, {kBright, kWhite, "─", 34},
                                 {kBlack, kWhite, "┐"}, {8, kBlack, "▄"}}));
        r.push_back(menu_body(8, {{0, kWhite, " ", 9}, {kBlue, kWhite, "M a i n  M e n u"},
                                  {0, kWhite, " ", 9}}));
        r.push_back(menu_body(9, {{0, kWhite, " ", 34}}));
        r.push_back(menu_item(10, "V", "iew ANSI Glimmerboards"));
        r.push_back(menu_item(11, "M", "essage from the sysop"));
        r.push_back(menu_item(12, "I", "nstructions"));
        r.push_back(menu_item(13, "C", "ompany information"));
        r.push_back(menu_item(14, "Q", "uit back to the BBS"));
        r.push_back(menu_body(15, {{0, kWhite, " ", 34}}));
        // The columns add up as 6 + 21 + 3 + 4 = 34. The blank between the brackets falls in
        // column 51, so changing the wording moves the place for the answer.
        r.push_back(menu_body(16, {{0, kWhite, " ", 6}, {kBlack, kWhite, "Make your selection: "},
                                   {4, kWhite, "[ ]"}, {0, kWhite, " ", 4}}));
        r.push_back(menu_row(17, {{kBright, kWhite, "└"}, {kBlack, kWhite, "─", 34},
                                  {kBlack, kWhite, "┘"}, {8, kBlack, "█"}}));
        r.push_back(menu_row(18, {{kWhite, kBlack, "▀", 36}, {8, kBlack, "▀"}}));
        r.push_back({19, 13, {{kBlue, kBlack, "╞"}, {kBlue, kBlack, "═", 51}, {kBlue, kBlack, "╡"}}});
        r.push_back({20, 13, {{kBlue, kBlack, "└"}, {kBlue, kBlack, "─", 51}, {kBlue, kBlack, "┘"}}});
        return r;
    }();
    return rows;
}

// ---------------------------------------------------------------------------------
// View box: columns 1..18 over the main menu's left frame, joined to it by "──".

ArtRow view_body(int16_t row, std::vector<Run> interior) {
    // The interior must be 16 columns wide. The two dashes then land in columns 19 and 20 and meet
    // the last dash of the main menu's frame, which stays in column 21.
    std::vector<Run> runs = {{8, kWhite, "│"}};
    runs.insert(runs.end(), interior.begin(), interior.end());
    runs.push_back({kBright, kWhite, "│"});
    runs.push_back({kBlue, kBlack, "──"});
    return {row, 0, runs};
}

ArtRow view_item(int16_t row, std::string_view key, std::string_view rest) {
    // One blank and "[K]" come before the rest, which leaves room for 12 more characters in the
    // 16-column interior. "eginning" uses 8 of them and gets 4 blanks.
    int used = 1 + 3 + static_cast<int>(rest.size());
    return view_body(row, {{0, kWhite, " "}, {4, kWhite, "["}, {11, kWhite, key}, {4, kWhite, "]"},
                           {14, kWhite, rest}, {0, kWhite, " ", 16 - used}});
}

const std::vector<ArtRow>& view_menu_rows() {
    // The box covers rows 8 to 14, and the last entry redraws the menu frame in row 15 just below
    // it. erase_view_menu has the same rows written into its loop, so a change of height must be
    // made in both places.
    static const std::vector<ArtRow> rows = {
        {8, 0, {{8, kWhite, "┌"}, {8, kWhite, "─", 16}, {kBright, kWhite, "┐"}}},
        view_item(9, "B", "eginning"),
        view_item(10, "S", "ince"),
        view_item(11, "Q", "uit to MM"),
        view_body(12, {{0, kWhite, " ", 16}}),
        view_body(13, {{0, kWhite, " "}, {kBlack, kWhite, "Selection: "}, {4, kWhite, "[ ]"},
                       {0, kWhite, " "}}),
        {14, 0, {{8, kWhite, "└"}, {kBright, kWhite, "─", 16}, {kBright, kWhite, "┘"}, {kBlue, kBlack, "──"}}},
        {15, 13, {{kBlue, kBlack, "├"}, {kBlue, kBlack, "─", 6}}},
    };
    return rows;
}

// ---------------------------------------------------------------------------------
// Company information: columns 24..57, rows 5..17.

ArtRow company_row(int16_t row, std::vector<Run> box) {
    // The box passed in must be 32 columns wide: two edges and 30 between them. The half blocks
    // turn their white half towards it, which widens the panel by half a column on each side.
    std::vector<Run> runs = {{kWhite, kBlack, "▐"}};
    runs.insert(runs.end(), box.begin(), box.end());
    runs.push_back({kWhite, kBlack, "▌"});
    return {row, 23, runs};
}

ArtRow company_body(int16_t row, int fg, std::string_view text) {
    // Text may have at most 30 characters, and an empty one still paints a full row of 30 blanks.
    return company_row(row, {{kBright, kWhite, "│"}, {fg, kWhite, centred(text, 30)}, {kBlack, kWhite, "│"}});
}

const std::vector<ArtRow>& company_rows() {
    static const std::vector<ArtRow> rows = [] {
        std::vector<ArtRow> r;
        r.push_back(company_row(5, {{kBright, kWhite, "┌"}, {kBright, kWhite, "─", 30}, {kBlack, kWhite, "┐"}}));
        r.push_back(company_body(6, kBlue, "Company Information"));
        // The divider changes from bright to black in the middle, 15 columns each, to blend with
        // the bright left edge and the black right edge.
        r.push_back(company_row(7, {{kBright, kWhite, "├"}, {kBright, kWhite, "─", 15}, {kBlack, kWhite, "─", 15},
                                    {kBlack, kWhite, "┤"}}));
        r.push_back(company_body(8, 4, "ANSI Glimmerboards 2.1"));
        r.push_back(company_body(9, kBlack, "a gallery door for ANSI art"));
        r.push_back(company_body(10, kBlack, ""));
        r.push_back(company_body(11, kBlack, "Callers draw the screens;"));
        r.push_back(company_body(12, kBlack, "the sysop hangs them up with"));
        r.push_back(company_body(13, 1, "the glimmer_gallery tool."));
        r.push_back(company_body(14, kBlack, ""));
        r.push_back(company_body(15, kBlack, "Want your screen up here?"));
        r.push_back(company_body(16, 1, "See [M] at the main menu."));
        r.push_back(company_row(17, {{kBright, kWhite, "└"}, {kBlack, kWhite, "─", 30}, {kBlack, kWhite, "┘"}}));
        return r;
    }();
    return rows;
}

// ---------------------------------------------------------------------------------
// Goodbye: outer box 17..63 with a shadow in column 64 and row 17, inner box 23..57.

ArtRow goodbye_row(int16_t row, std::vector<Run> inside, bool shadow = true) {
    // The inside must be 45 columns wide, so that the edges fall in columns 17 and 63 and the
    // shadow in 64.
    std::vector<Run> runs = {{kBright, kWhite, "│"}};
    runs.insert(runs.end(), inside.begin(), inside.end());
    runs.push_back({kBlack, kWhite, "│"});
    if (shadow) runs.push_back({8, kBlack, "█"});
    return {row, 16, runs};
}

// A row through the inner box: 5 blanks, the 35-column inner box, 5 blanks.
ArtRow goodbye_inner(int16_t row, std::vector<Run> inner) {
    // Five blanks on each side of the 35-column inner box make up the 45 that goodbye_row needs.
    std::vector<Run> inside = {{0, kWhite, " ", 5}};
    inside.insert(inside.end(), inner.begin(), inner.end());
    inside.push_back({0, kWhite, " ", 5});
    return goodbye_row(row, inside);
}

ArtRow goodbye_text(int16_t row, int fg, std::string_view text) {
    // The edge colours are the reverse of the outer box, black on the left and bright on the
    // right, so the inner box looks sunken. The text may have at most 33 characters.
    return goodbye_inner(row, {{kBlack, kWhite, "║"}, {fg, kWhite, centred(text, 33)}, {kBright, kWhite, "║"}});
}

const std::vector<ArtRow>& goodbye_rows() {
    static const std::vector<ArtRow> rows = [] {
        std::vector<ArtRow> r;
        // Written out instead of going through goodbye_row because the top row has no shadow; the
        // shadow begins one row lower.
        r.push_back({7, 16, {{kBright, kWhite, "┌"}, {kBright, kWhite, "─", 45}, {kBlack, kWhite, "┐"}}});
        r.push_back(goodbye_inner(8, {{kBlack, kWhite, "╔"}, {kBlack, kWhite, "═", 33}, {kBright, kWhite, "╗"}}));
        r.push_back(goodbye_text(9, 14, "Thank you for playing!"));
        r.push_back(goodbye_text(10, 4, ""));
        r.push_back(goodbye_text(11, 4, "New screens go up whenever"));
        r.push_back(goodbye_text(12, 4, "callers send in their ANSI art."));
        r.push_back(goodbye_text(13, 4, ""));
        r.push_back(goodbye_inner(14, {{kBlack, kWhite, "╚"}, {kBright, kWhite, "═", 33}, {kBright, kWhite, "╝"}}));
        // The text has 40 characters, so centring it in 45 leaves 2 blanks before it and 3 after.
        r.push_back(goodbye_row(15, {{1, kWhite, centred("ANSI Glimmerboards 2.1 - a Gatewick door", 45)}}));
        r.push_back({16, 16, {{kBright, kWhite, "└"}, {kBlack, kWhite, "─", 45}, {kBlack, kWhite, "┘"},
                              {8, kBlack, "█"}}});
        return r;
    }();
    return rows;
}

// ---------------------------------------------------------------------------------
// Instructions: plain lines, padded so each overwrites its whole width.

struct TextRow {
    int16_t row;
    int16_t fg;
    int16_t col;
    std::string_view text;
    // Columns to fill, counted from col. It only ever lengthens a line; a text already longer is
    // sent whole.
    int width;
};

const TextRow kPage1[] = {
    {1, 13, 27, "I n s t r u c t i o n s", 23},
    {3, 14, 1, "What is ANSI Glimmerboards?:", 28},
    {4, 7, 1, "     ANSI Glimmerboards is a program that lets you advertise or say anything you", 80},
    {5, 7, 1, "want using an ANSI screen.  Other users will access the door and view your ANSI", 80},
    {6, 7, 1, "screens.  You can advertise your BBS or an item you are selling.", 80},
    {8, 14, 1, "View ANSI's:", 12},
    {9, 7, 1, "     This allows you to view other users ANSI's.  You will see another menu", 79},
    {10, 7, 1, "come up.  You have three options:  You can view the ANSI's from the beginning,", 79},
    {11, 7, 1, "starting from ANSI one, you can view the ANSI's from the last ANSI you read,", 79},
    {12, 7, 1, "or you can quit back to the Main Menu.   Once viewing the ANSI's you will see a", 79},
    {13, 7, 1, "command line, by entering N for Next you move forward through the ANSI's, by", 79},
    {14, 7, 1, "entering P for Prior you more backward through the ANSI's and by entering Q,", 79},
    {15, 7, 1, "sends you back to the Main Menu.", 76},
    {17, 14, 1, "Uploading your ANSI:", 20},
    {18, 7, 1, "    In order to get your ANSI's displayed, select Message from the sysop, from", 80},
    {19, 7, 1, "the Main Menu.  There you will find detailed instructions left by your sysop.", 80},
    {20, 7, 1, "When creating an ANSI, it can be 80 characters across and 20 lines down.", 80},
};

const TextRow kPage2[] = {
    {1, 13, 27, "I n s t r u c t i o n s", 23},
    {3, 14, 1, "For best results:", 17},
    {4, 7, 1, "     Use the ANSI screen editor called (The Draw) to create your ANSI screens.", 79},
    {5, 7, 1, "When you save your ANSI to disk, use the Alt-B command and follow (The Draws)", 79},
    {6, 7, 1, "instructions.  Make sure that you do not leave any blank lines at the end of", 79},
    {7, 7, 1, "your ANSI.", 79},
};

template <size_t N>
void show_page(Door& door, const TextRow (&page)[N]) {
    // The page is taken as an array reference, so its row count comes from the table itself and
    // lines can be added without changing a number here.
    for (const TextRow& t : page) {
        std::string text(t.text);
        // "sends you back to the Main Menu." has 32 characters and a width of 76, so 44 blanks
        // follow it. Bytes are counted as columns, which holds while the page texts stay plain
        // ASCII.
        if (static_cast<int>(text.size()) < t.width) text.resize(static_cast<size_t>(t.width), ' ');
        show_text(door, text, {.fg = t.fg, .bg = 0, .row = t.row, .col = t.col, .newline = true});
    }
}

}  // namespace

// The margins are skipped and not painted, so the screen has to be cleared first or old text would
// show beside the frame. The slogan goes in row 14, below the frame's last row, 12.
void show_title_screen(Door& door) {
    clear_screen(door, 0);
    draw(door, title_rows());
    show_text(door, "  Have something to advertise, put it in ANSI!",
              {.fg = 10, .bg = 0, .row = 14, .newline = true, .centre = true});
}

// Does not clear the screen first, so whatever stands outside the frame is left to the calling
// code.
void show_main_menu(Door& door) { draw(door, main_menu_rows()); }

void show_view_menu(Door& door) { draw(door, view_menu_rows()); }

// Puts back the main menu's left side where the view box lay, so the menu need not be drawn again.
// It only fits over the main menu, whose rows 8 to 15 all begin with this same piece.
void erase_view_menu(Door& door) {
    // The 13 blanks wipe columns 1 to 13, and the 8 frame characters restore columns 14 to 21. The
    // piece carries no colour sequence, so the colour passed below, 9 on 0, has to match the menu
    // frame.
    std::string piece = std::string(13, ' ') + cp437("├───────");
    for (int16_t row = 8; row <= 15; ++row)
        show_text(door, piece, {.fg = 9, .bg = 0, .row = row, .newline = true});
}

void show_instructions(Door& door) {
    clear_screen(door, 0);
    show_page(door, kPage1);
    prompt_enter_or_exit(door);
    // The prompt's answer is read from door.input_text, so this test must come before anything
    // else takes input. Either case of the letter leaves; every other answer, an empty one
    // included, goes on to the second page.
    if (upper_ascii(door.input_text) == "E") return;
    clear_screen(door, 0);
    show_page(door, kPage2);
    prompt_enter(door);
}

void show_company_screen(Door& door) { draw(door, company_rows()); }

void show_goodbye_screen(Door& door) {
    show_text(door, "ANSI Glimmerboards 2.1 - the gallery closes its doors for now",
              {.fg = 15, .bg = 0, .row = 4, .newline = true, .centre = true});
    // Box first, then the strip under it: 46 half blocks after a margin of 18 cover columns 19 to
    // 64. They start two columns in from the box's left edge and end beneath the side shadow.
    draw(door, goodbye_rows());
    // The lower shadow, on its own base colour.
    draw(door, {{17, 18, {{8, kBlack, "▀", 46}}}}, 8, 0);
}

}  // namespace gw
