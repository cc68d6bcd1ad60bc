// The caller's terminal in end-to-end tests: a real terminal emulator (libvterm),
// 80 x 25, fed the bytes the door sent. By default bytes 128-255 are code page 437
// glyphs, as on a BBS terminal; a UTF-8 terminal (xterm-class) decodes UTF-8 instead. Rows and columns count from 1; colours are PC numbers (0-15 fg,
// 0-7 bg: 1 blue, 4 red, 14 yellow, ...).
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace gw::test {

class VtermCaller {
public:
    enum class Decodes { kCp437, kUtf8 };
    explicit VtermCaller(int rows = 25, int cols = 80, Decodes decodes = Decodes::kCp437);
    ~VtermCaller();
    VtermCaller(const VtermCaller&) = delete;
    VtermCaller& operator=(const VtermCaller&) = delete;

    // Feeds received bytes. Answers the terminal gives (the cursor report to ESC[6n)
    // collect until take_replies().
    void feed(std::string_view bytes);
    std::string take_replies();

    // What this terminal's keyboard sends for a key or for typed text, as an xterm-class
    // terminal sends it (Backspace is DEL, 127, unless the door asked for BS; the cursor
    // keys ESC [ A ..., F1 ESC O P, Page Up ESC [ 5 ~; with Ctrl, xterm's ESC [ 1 ; 5 C).
    enum class Key {
        kBackspace, kEnter, kEscape, kUp, kDown, kLeft, kRight, kHome, kEnd,
        kPageUp, kPageDown, kInsert, kDelete, kF1, kF5, kF12,
    };
    std::string key(Key k, bool ctrl = false);
    std::string typed(std::string_view text);
    // Bytes fed so far.
    const std::string& received() const { return received_; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int cursor_row() const;
    int cursor_col() const;

    // The code page 437 byte shown in a cell (blank 32).
    unsigned char char_at(int row, int col) const;
    int fg_at(int row, int col) const;
    int bg_at(int row, int col) const;
    bool blink_at(int row, int col) const;

    // The row's text (cp437 bytes), trailing blanks removed.
    std::string row_text(int row) const;
    // All rows, each trimmed, joined by '\n'.
    std::string screen_text() const;
    // The first row (from 1) whose text contains text, or 0.
    int find_row(std::string_view text) const;
    // The column (from 1) where text starts in row, or 0.
    int find_col(int row, std::string_view text) const;
    bool shows(std::string_view text) const { return find_row(text) != 0; }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    Decodes decodes_;
    std::string replies_;
    std::string received_;
};

}  // namespace gw::test
