#include "platform/screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace gw {

namespace {

int clamp_row(int row) { return std::clamp(row, 1, PcScreen::kRows); }
int clamp_col(int col) { return std::clamp(col, 1, PcScreen::kCols); }

}  // namespace

PcScreen::PcScreen() = default;

Cell& PcScreen::at(int row, int col) { return cells_[(clamp_row(row) - 1) * kCols + (clamp_col(col) - 1)]; }

const Cell& PcScreen::at(int row, int col) const {
    return cells_[(clamp_row(row) - 1) * kCols + (clamp_col(col) - 1)];
}

void PcScreen::place_cursor(int row, int col, bool shown) {
    row_ = clamp_row(row);
    col_ = clamp_col(col);
    cursor_shown_ = shown;
    ++version_;
}

void PcScreen::show_cursor(bool shown) {
    cursor_shown_ = shown;
    ++version_;
}

void PcScreen::set_colour(int fg, int bg) {
    // Bits 0..3 foreground, 4..7 background, bit 7 also for a blinking foreground 16..31.
    attr_ = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x0F) << 4) | ((fg & 0x10) ? 0x80 : 0));
}

void PcScreen::set_cursor(int row, int col) {
    row_ = clamp_row(row);
    col_ = clamp_col(col);
    ++version_;
}

void PcScreen::write_glyph(uint8_t ch, uint8_t attr) {
    cells_[(row_ - 1) * kCols + (col_ - 1)] = Cell{ch, attr};
    ++version_;
    if (col_ < kCols) {
        ++col_;
    } else {
        col_ = 1;
        line_feed(attr);
    }
}

void PcScreen::write_glyphs(const uint8_t* chars, size_t n, uint8_t attr) {
    while (n > 0) {
        // What fits from the cursor to column 80; writing column 80 wraps as write_glyph does.
        const size_t room = static_cast<size_t>(kCols - col_ + 1);
        const size_t k = std::min(n, room);
        Cell* cell = &cells_[static_cast<size_t>((row_ - 1) * kCols + (col_ - 1))];
        for (size_t i = 0; i < k; ++i) cell[i] = Cell{chars[i], attr};
        chars += k;
        n -= k;
        if (k == room) {
            col_ = 1;
            line_feed(attr);
        } else {
            col_ += static_cast<int>(k);
        }
    }
    ++version_;
}

void PcScreen::write_text(std::string_view bytes) {
    for (char c : bytes) write_glyph(static_cast<uint8_t>(c), attr_);
}

void PcScreen::line_feed(uint8_t fill) {
    if (row_ == win_bottom_)
        scroll_window_up(fill);
    else if (row_ < kRows)
        ++row_;
    ++version_;
}

void PcScreen::put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    at(row, col) = Cell{ch, attr};
    ++version_;
}

void PcScreen::end_line() {
    col_ = 1;
    line_feed();
}

void PcScreen::clear_window() {
    std::fill(cells_.begin() + (win_top_ - 1) * kCols, cells_.begin() + win_bottom_ * kCols, Cell{' ', attr_});
    row_ = win_top_;
    col_ = 1;
    ++version_;
}

void PcScreen::clear_all(uint8_t attr) {
    cells_.fill(Cell{' ', attr});
    row_ = 1;
    col_ = 1;
    ++version_;
}

void PcScreen::set_window(int top, int bottom) {
    top = clamp_row(top);
    bottom = clamp_row(bottom);
    if (bottom < top) std::swap(top, bottom);
    win_top_ = top;
    win_bottom_ = bottom;
    ++version_;
}

void PcScreen::scroll_window_up(uint8_t fill_attr) {
    auto first = cells_.begin() + (win_top_ - 1) * kCols;
    auto end = cells_.begin() + win_bottom_ * kCols;
    std::copy(first + kCols, end, first);
    std::fill(end - kCols, end, Cell{' ', fill_attr});
    ++version_;
}

PcScreen::Cells PcScreen::save() const {
    Cells out{};
    for (size_t i = 0; i < cells_.size(); ++i)
        out[i] = static_cast<uint16_t>(cells_[i].ch | (cells_[i].attr << 8));
    return out;
}

std::string PcScreen::row_text(int row, int from, int to) const {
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
