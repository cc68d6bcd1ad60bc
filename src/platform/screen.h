// The PC's 80 x 25 colour text screen: cells of character byte + attribute byte,
// a cursor, a current colour for the direct screen operations and a text window to
// which scrolling is confined. Rows and columns count from 1.
//
// Changes are kept, in order, and made when anything looks at the screen (or at
// settle()): a door sends the caller's bytes first and brings the sysop's copy up to
// date after them. Every look finds what making each change at once would have left.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gw {

// What interprets a byte stream onto the screen (the ANSI console): its bytes are kept
// among the direct operations and handed to apply in their turn. The screen's current
// colour is by then the one set last: a stream keeps colours of its own.
class ScreenStream {
public:
    virtual void apply(std::string_view bytes) = 0;

protected:
    ~ScreenStream() = default;
};

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};

class PcScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;
    using Cells = std::array<uint16_t, kRows * kCols>;  // low byte char, high byte attribute

    PcScreen();
    // A copy is of the screen as its changes leave it (the stream that would make some
    // of them belongs to the original).
    PcScreen(const PcScreen& other);
    PcScreen& operator=(const PcScreen& other);

    Cell& at(int row, int col);
    const Cell& at(int row, int col) const;

    // Direct screen operations.
    void place_cursor(int row, int col, bool shown = true);
    void show_cursor(bool shown);
    // fg 0..31 (16..31 blinking), bg 0..7. The current colour is taken at once: the
    // changes that write in it keep the colour they were given.
    void set_colour(int fg, int bg);
    void set_attribute(uint8_t attr) { attr_ = attr; }
    uint8_t attribute() const { return attr_; }
    // Writes bytes as glyphs at the cursor in the current colour; the cursor moves on,
    // wrapping at column 80 and scrolling inside the text window.
    void write_text(std::string_view bytes);
    // One glyph at the cursor in the given attribute, then the cursor moves on: as soon
    // as column 80 is written it goes to column 1 of the next row (DOS console wrap),
    // a scrolled-in row taking the glyph's attribute.
    void write_glyph(uint8_t ch, uint8_t attr);
    // The same for n glyphs in one attribute, a row's part at a time.
    void write_glyphs(const uint8_t* chars, size_t n, uint8_t attr);
    // Cursor one row down, same column; at the window's bottom the window scrolls up,
    // the new row filled in the current attribute (or fill). Below the window (rows
    // 24-25 while the window is 1..23) the cursor goes down to row 25, nothing scrolls.
    void line_feed() { line_feed(attr_); }
    void line_feed(uint8_t fill);
    // Writes one cell without moving the cursor (BIOS-style cell write).
    void put_cell(int row, int col, uint8_t ch, uint8_t attr);
    // The same for the cells of a row from col on, cut at column 80.
    void put_cells(int row, int col, std::string_view chars, uint8_t attr);
    // Cursor to column 1 of the next row of the window; scrolls at the window's bottom.
    void end_line();
    // Clears the text window in the current colour; cursor to the window's top left.
    void clear_window();
    // Clears the whole screen with the given attribute; cursor home.
    void clear_all(uint8_t attr);
    void set_window(int top, int bottom);
    int window_top() const {
        settle();
        return win_top_;
    }
    int window_bottom() const {
        settle();
        return win_bottom_;
    }
    void scroll_window_up(uint8_t fill_attr);

    void bell();
    int bells() const {
        settle();
        return bells_;
    }

    int cursor_row() const {
        settle();
        return row_;
    }
    int cursor_col() const {
        settle();
        return col_;
    }
    bool cursor_shown() const {
        settle();
        return cursor_shown_;
    }
    void set_cursor(int row, int col);  // raw move, clamped to the screen

    Cells save() const;
    // Every change bumps this, so a renderer can skip unchanged frames.
    uint64_t version() const {
        settle();
        return version_;
    }
    void touch();

    // Bytes for stream, kept in their place among the changes.
    void write_stream(ScreenStream& stream, std::string_view bytes);
    // Makes the changes kept so far.
    void settle() const {
        if (!kept_.empty() && !settling_) make_kept();
    }
    // Changes kept and not made yet.
    size_t changes_kept() const { return kept_.size(); }

    // The screen as 25 lines joined by '\n' (no '\n' after the last): cp437 bytes, each
    // line's trailing blanks removed unless trim is false (then 80 bytes a line).
    std::string dump_text(bool trim = true) const;
    // 25 lines of 80 attributes, two hex digits each ("07", "1F", ...), joined by '\n'.
    std::string dump_attrs() const;
    // dump_text in UTF-8 with the PC's glyphs, for people reading a test's output.
    std::string dump_utf8(bool trim = true) const;
    // One row's characters (cp437), columns from..to inclusive, nothing trimmed.
    std::string row_text(int row, int from = 1, int to = kCols) const;

private:
    enum class Op : uint8_t {
        kPlaceCursor, kShowCursor, kGlyphs, kLineFeed, kPutCell, kEndLine, kClearWindow,
        kClearAll, kSetWindow, kScrollUp, kBell, kSetCursor, kTouch, kStream, kPutCells,
    };
    // One kept change: its numbers, and its bytes as a piece of kept_bytes_.
    struct Change {
        Op op;
        uint8_t attr;
        int16_t a, b;
        uint32_t from, size;
        ScreenStream* stream;
    };
    // Kept changes beyond this (bytes and records) are made at once.
    static constexpr size_t kKeptLimit = 256 * 1024;

    void keep(Op op, int a = 0, int b = 0, uint8_t attr = 0, std::string_view bytes = {},
              ScreenStream* stream = nullptr);
    void make_kept() const;
    void make(const Change& c);
    void do_place_cursor(int row, int col, bool shown);
    void do_write_glyphs(const uint8_t* chars, size_t n, uint8_t attr);
    void do_line_feed(uint8_t fill);
    void do_clear_window(uint8_t attr);
    void do_clear_all(uint8_t attr);
    void do_set_window(int top, int bottom);
    void do_scroll_window_up(uint8_t fill_attr);
    void do_set_cursor(int row, int col);
    void do_put_cells(int row, int col, const uint8_t* chars, size_t n, uint8_t attr);
    // Whether a change is made now: while the kept ones are being made (the stream's
    // own changes among them).
    bool making() const { return settling_; }

    // A look makes the kept changes first, so the screen's state changes under const.
    mutable std::array<Cell, kRows * kCols> cells_{};
    mutable int row_ = 1, col_ = 1;
    mutable bool cursor_shown_ = true;
    uint8_t attr_ = 0x07;
    mutable int win_top_ = 1, win_bottom_ = kRows;
    mutable int bells_ = 0;
    mutable uint64_t version_ = 0;
    mutable std::vector<Change> kept_;
    mutable std::string kept_bytes_;
    mutable bool settling_ = false;
};

}  // namespace gw
