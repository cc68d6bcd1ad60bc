/*
 * Queues changes to a text screen and replays them when the state is next read or the queue grows
 * past its limit. Outside a replay, a drawing operation clamps any coordinates and hands its
 * arguments to keep(); make_kept() later runs the records in order through make() and the do_
 * methods. During a replay settling_ is set and the same public operations act directly, so a
 * stream being replayed can draw through them. The current colour changes at once and is copied
 * into the records that need it.
 */
#include "platform/screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace gw {

namespace {

int clamp_row(int row) { return std::clamp(row, 1, PcScreen::kRows); }
int clamp_col(int col) { return std::clamp(col, 1, PcScreen::kCols); }

}  // namespace

PcScreen::PcScreen() = default;

PcScreen::PcScreen(const PcScreen& other) { *this = other; }

PcScreen& PcScreen::operator=(const PcScreen& other) {
    if (this == &other) return *this;
    // Both queues are emptied first: the source's pending changes must reach its cells before
    // these are copied, and this screen's own, left queued, would later be replayed over the copy.
    other.settle();
    settle();
    cells_ = other.cells_;
    row_ = other.row_;
    col_ = other.col_;
    cursor_shown_ = other.cursor_shown_;
    attr_ = other.attr_;
    win_top_ = other.win_top_;
    win_bottom_ = other.win_bottom_;
    bells_ = other.bells_;
    version_ = other.version_;
    return *this;
}

// A write through the reference lands after the changes queued so far but does not raise version_;
// touch() does that. Row 2, column 1 is index 80.
Cell& PcScreen::at(int row, int col) {
    settle();
    return cells_[(clamp_row(row) - 1) * kCols + (clamp_col(col) - 1)];
}

const Cell& PcScreen::at(int row, int col) const {
    settle();
    return cells_[(clamp_row(row) - 1) * kCols + (clamp_col(col) - 1)];
}

void PcScreen::keep(Op op, int a, int b, uint8_t attr, std::string_view bytes, ScreenStream* stream) {
    // An offset is recorded, not a pointer, because appending may move the buffer of kept_bytes_.
    const auto from = static_cast<uint32_t>(kept_bytes_.size());
    if (!bytes.empty()) kept_bytes_.append(bytes);
    // A stream's bytes right after its last ones join them.
    if (op == Op::kStream && !kept_.empty() && kept_.back().op == Op::kStream && kept_.back().stream == stream)
        kept_.back().size += static_cast<uint32_t>(bytes.size());
    else
        kept_.push_back(Change{op, attr, static_cast<int16_t>(a), static_cast<int16_t>(b), from,
                               static_cast<uint32_t>(bytes.size()), stream});
    // Records count too, so changes without bytes, such as line feeds, cannot pile up without
    // bound.
    if (kept_bytes_.size() + kept_.size() * sizeof(Change) > kKeptLimit) make_kept();
}

void PcScreen::make_kept() const {
    // Nothing here is const in fact: every member a change reaches is mutable.
    auto& self = const_cast<PcScreen&>(*this);
    // With this set, settle() does nothing and public operations skip keep(). A stream's apply()
    // calling them would otherwise start the replay again or add to kept_ while the loop walks it.
    settling_ = true;
    for (const Change& c : kept_) self.make(c);
    settling_ = false;
    kept_.clear();
    kept_bytes_.clear();
}

// Coordinates in a record were clamped when it was queued, so kPutCell can index cells_ straight
// away. In the two records that carry cursor visibility, attr holds it as 0 or 1.
void PcScreen::make(const Change& c) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(kept_bytes_.data()) + c.from;
    switch (c.op) {
    case Op::kPlaceCursor:
        do_place_cursor(c.a, c.b, c.attr != 0);
        break;
    case Op::kShowCursor:
        cursor_shown_ = c.attr != 0;
        ++version_;
        break;
    case Op::kGlyphs:
        do_write_glyphs(bytes, c.size, c.attr);
        break;
    case Op::kLineFeed:
        do_line_feed(c.attr);
        break;
    case Op::kPutCell:
        cells_[(c.a - 1) * kCols + (c.b - 1)] = Cell{bytes[0], c.attr};
        ++version_;
        break;
    case Op::kEndLine:
        col_ = 1;
        do_line_feed(c.attr);
        break;
    case Op::kClearWindow:
        do_clear_window(c.attr);
        break;
    case Op::kClearAll:
        do_clear_all(c.attr);
        break;
    case Op::kSetWindow:
        do_set_window(c.a, c.b);
        break;
    case Op::kScrollUp:
        do_scroll_window_up(c.attr);
        break;
    case Op::kBell:
        ++bells_;
        break;
    case Op::kSetCursor:
        do_set_cursor(c.a, c.b);
        break;
    case Op::kTouch:
        ++version_;
        break;
    case Op::kPutCells:
        do_put_cells(c.a, c.b, bytes, c.size, c.attr);
        break;
    case Op::kStream:
        c.stream->apply(std::string_view(reinterpret_cast<const char*>(bytes), c.size));
        break;
    }
}

void PcScreen::write_stream(ScreenStream& stream, std::string_view bytes) {
    if (bytes.empty()) return;
    // A piece beyond what is kept goes onto the screen at once, without a copy.
    if (making() || bytes.size() > kKeptLimit / 2) {
        settle();
        stream.apply(bytes);
        return;
    }
    keep(Op::kStream, 0, 0, 0, bytes, &stream);
}

void PcScreen::place_cursor(int row, int col, bool shown) {
    if (making()) return do_place_cursor(row, col, shown);
    keep(Op::kPlaceCursor, clamp_row(row), clamp_col(col), shown ? 1 : 0);
}

void PcScreen::do_place_cursor(int row, int col, bool shown) {
    row_ = clamp_row(row);
    col_ = clamp_col(col);
    cursor_shown_ = shown;
    ++version_;
}

void PcScreen::show_cursor(bool shown) {
    if (making()) {
        cursor_shown_ = shown;
        ++version_;
        return;
    }
    keep(Op::kShowCursor, 0, 0, shown ? 1 : 0);
}

// Takes effect without queueing, as pending records hold their own attribute. For example, fg 30
// on bg 1 gives 14 | 0x10 | 0x80, which is 0x9E.
void PcScreen::set_colour(int fg, int bg) {
    // Bits 0..3 foreground, 4..7 background, bit 7 also for a blinking foreground 16..31.
    attr_ = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x0F) << 4) | ((fg & 0x10) ? 0x80 : 0));
}

void PcScreen::set_cursor(int row, int col) {
    if (making()) return do_set_cursor(row, col);
    keep(Op::kSetCursor, clamp_row(row), clamp_col(col));
}

void PcScreen::do_set_cursor(int row, int col) {
    row_ = clamp_row(row);
    col_ = clamp_col(col);
    ++version_;
}

void PcScreen::write_glyph(uint8_t ch, uint8_t attr) { write_glyphs(&ch, 1, attr); }

void PcScreen::write_glyphs(const uint8_t* chars, size_t n, uint8_t attr) {
    if (n == 0) return;
    if (making()) return do_write_glyphs(chars, n, attr);
    keep(Op::kGlyphs, 0, 0, attr, std::string_view(reinterpret_cast<const char*>(chars), n));
}

// Works a row at a time. With the cursor at column 78 and five glyphs, room is 3: three are
// written, the cursor wraps to column 1 of the next line, and the other two leave it at column 3.
void PcScreen::do_write_glyphs(const uint8_t* chars, size_t n, uint8_t attr) {
    while (n > 0) {
        // What fits from the cursor to column 80; writing column 80 wraps to the next row.
        const size_t room = static_cast<size_t>(kCols - col_ + 1);
        const size_t k = std::min(n, room);
        Cell* cell = &cells_[static_cast<size_t>((row_ - 1) * kCols + (col_ - 1))];
        for (size_t i = 0; i < k; ++i) cell[i] = Cell{chars[i], attr};
        chars += k;
        n -= k;
        // A run that ends exactly on column 80 wraps too, so col_ stays within 1..80 and room is
        // at least 1, which the loop needs to make progress.
        if (k == room) {
            col_ = 1;
            do_line_feed(attr);
        } else {
            col_ += static_cast<int>(k);
        }
    }
    ++version_;
}

void PcScreen::write_text(std::string_view bytes) {
    write_glyphs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), attr_);
}

void PcScreen::line_feed(uint8_t fill) {
    if (making()) return do_line_feed(fill);
    keep(Op::kLineFeed, 0, 0, fill);
}

// With a window of 1..23, row 23 scrolls and the cursor stays there, row 24 moves to 25, and row
// 25 stays put. The column is left alone; callers wanting column 1 set it first.
void PcScreen::do_line_feed(uint8_t fill) {
    if (row_ == win_bottom_)
        do_scroll_window_up(fill);
    else if (row_ < kRows)
        ++row_;
    ++version_;
}

void PcScreen::put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    const int r = clamp_row(row), c = clamp_col(col);
    if (making()) {
        cells_[(r - 1) * kCols + (c - 1)] = Cell{ch, attr};
        ++version_;
        return;
    }
    keep(Op::kPutCell, r, c, attr, std::string_view(reinterpret_cast<const char*>(&ch), 1));
}

void PcScreen::put_cells(int row, int col, std::string_view chars, uint8_t attr) {
    // Without this test a start beyond the right edge would be clamped and overwrite column 80. A
    // start below 1 is moved to column 1 with no characters dropped for it.
    if (col > kCols || chars.empty()) return;
    const int r = clamp_row(row), c = clamp_col(col);
    // From column 78 at most 3 characters remain, so do_put_cells() cannot run into the next row.
    chars = chars.substr(0, static_cast<size_t>(kCols - c + 1));
    if (making()) return do_put_cells(r, c, reinterpret_cast<const uint8_t*>(chars.data()), chars.size(), attr);
    keep(Op::kPutCells, r, c, attr, chars);
}

void PcScreen::do_put_cells(int row, int col, const uint8_t* chars, size_t n, uint8_t attr) {
    Cell* cell = &cells_[static_cast<size_t>((row - 1) * kCols + (col - 1))];
    for (size_t i = 0; i < n; ++i) cell[i] = Cell{chars[i], attr};
    ++version_;
}

void PcScreen::end_line() {
    if (making()) {
        col_ = 1;
        return do_line_feed(attr_);
    }
    keep(Op::kEndLine, 0, 0, attr_);
}

void PcScreen::clear_window() {
    if (making()) return do_clear_window(attr_);
    keep(Op::kClearWindow, 0, 0, attr_);
}

void PcScreen::do_clear_window(uint8_t attr) {
    // Rows count from 1 and the end is exclusive: a window of 2..23 covers indexes 80 to 1839.
    std::fill(cells_.begin() + (win_top_ - 1) * kCols, cells_.begin() + win_bottom_ * kCols, Cell{' ', attr});
    row_ = win_top_;
    col_ = 1;
    ++version_;
}

void PcScreen::clear_all(uint8_t attr) {
    if (making()) return do_clear_all(attr);
    keep(Op::kClearAll, 0, 0, attr);
}

void PcScreen::do_clear_all(uint8_t attr) {
    cells_.fill(Cell{' ', attr});
    row_ = 1;
    col_ = 1;
    ++version_;
}

void PcScreen::set_window(int top, int bottom) {
    if (making()) return do_set_window(top, bottom);
    keep(Op::kSetWindow, clamp_row(top), clamp_row(bottom));
}

// Accepts the bounds in either order, so win_top_ <= win_bottom_ holds, as the clear and scroll
// ranges require. The cursor stays where it is, even if that is outside the new window.
void PcScreen::do_set_window(int top, int bottom) {
    top = clamp_row(top);
    bottom = clamp_row(bottom);
    if (bottom < top) std::swap(top, bottom);
    win_top_ = top;
    win_bottom_ = bottom;
    ++version_;
}

void PcScreen::scroll_window_up(uint8_t fill_attr) {
    if (making()) return do_scroll_window_up(fill_attr);
    keep(Op::kScrollUp, 0, 0, fill_attr);
}

void PcScreen::do_scroll_window_up(uint8_t fill_attr) {
    auto first = cells_.begin() + (win_top_ - 1) * kCols;
    auto end = cells_.begin() + win_bottom_ * kCols;
    // The ranges overlap, which std::copy allows here because the destination starts before the
    // source. In a one-row window nothing is copied and the row is just blanked.
    std::copy(first + kCols, end, first);
    std::fill(end - kCols, end, Cell{' ', fill_attr});
    ++version_;
}

// Counts without raising version_, so a ring alone does not look like a changed frame.
void PcScreen::bell() {
    if (making()) {
        ++bells_;
        return;
    }
    keep(Op::kBell);
}

void PcScreen::touch() {
    if (making()) {
        ++version_;
        return;
    }
    keep(Op::kTouch);
}

PcScreen::Cells PcScreen::save() const {
    settle();
    Cells out{};
    for (size_t i = 0; i < cells_.size(); ++i)
        out[i] = static_cast<uint16_t>(cells_[i].ch | (cells_[i].attr << 8));
    return out;
}

// Both ends are clamped, and a from beyond to gives an empty string.
std::string PcScreen::row_text(int row, int from, int to) const {
    settle();
    from = clamp_col(from);
    to = clamp_col(to);
    std::string out;
    for (int col = from; col <= to; ++col) out += static_cast<char>(at(row, col).ch);
    return out;
}

std::string PcScreen::dump_text(bool trim) const {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        std::string line = row_text(row);
        // On an all-blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        if (trim) line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        if (row < kRows) out += '\n';
    }
    return out;
}

std::string PcScreen::dump_attrs() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kRows * (kCols * 2 + 1));
    for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kCols; ++col) {
            const uint8_t a = at(row, col).attr;
            out += kHex[a >> 4];
            out += kHex[a & 15];
        }
        if (row < kRows) out += '\n';
    }
    return out;
}

std::string PcScreen::dump_utf8(bool trim) const {
    // Line by line, so that the '\n' between lines is not shown as the glyph of byte 10.
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        std::string line = row_text(row);
        if (trim) line.erase(line.find_last_not_of(' ') + 1);
        out += cp437_to_utf8(line);
        if (row < kRows) out += '\n';
    }
    return out;
}

}  // namespace gw
