/*
 * Runs the bytes a door sends through libvterm and reads the resulting screen back as code page
 * 437 bytes and PC colour numbers. What libvterm sends back, answers to probes and key bytes
 * alike, arrives through one callback in replies_, so the keyboard methods must cut their own
 * bytes off its end. Text queries build on one another, from single cells to trimmed rows to
 * searches over the whole screen. Rows and columns lose their base of 1 just before libvterm is
 * asked.
 */
#include "support/vterm_caller.h"

#include <vterm.h>

#include "platform/cp437.h"

namespace gw::test {

namespace {

// ANSI colour order (red = 1) to the PC's (blue = 1).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// user is the address of replies_, handed over in the constructor, so the object must stay where
// it was built for as long as vt_ lives.
void collect_output(const char* s, size_t len, void* user) {
    static_cast<std::string*>(user)->append(s, len);
}

}  // namespace

VtermCaller::VtermCaller(int rows, int cols, Decodes decodes)
    : rows_(rows), cols_(cols), decodes_(decodes) {
    vt_ = vterm_new(rows, cols);
    // Needed for both kinds of terminal, since feed() turns code page 437 into UTF-8 before
    // libvterm sees it.
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, collect_output, &replies_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

// Frees screen_ too, which belongs to vt_.
VtermCaller::~VtermCaller() { vterm_free(vt_); }

void VtermCaller::feed(std::string_view bytes) {
    received_.append(bytes);
    if (decodes_ == Decodes::kUtf8) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        return;
    }
    // The terminal shows bytes 128-255 as PC glyphs; hand libvterm their UTF-8.
    std::string utf8;
    utf8.reserve(bytes.size() + 16);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        // ASCII passes unchanged, control bytes included, so escape sequences still reach the
        // parser whole.
        if (b < 0x80)
            utf8 += c;
        else
            utf8 += gw::kCp437Glyphs[b];
    }
    vterm_input_write(vt_, utf8.data(), utf8.size());
}

std::string VtermCaller::take_replies() {
    std::string out;
    out.swap(replies_);
    return out;
}

std::string VtermCaller::key(Key k, bool ctrl) {
    // Indexed by the value of Key, so the order here must match the enum's.
    static constexpr VTermKey kKeys[] = {
        VTERM_KEY_BACKSPACE, VTERM_KEY_ENTER, VTERM_KEY_ESCAPE, VTERM_KEY_UP, VTERM_KEY_DOWN,
        VTERM_KEY_LEFT, VTERM_KEY_RIGHT, VTERM_KEY_HOME, VTERM_KEY_END, VTERM_KEY_PAGEUP,
        VTERM_KEY_PAGEDOWN, VTERM_KEY_INS, VTERM_KEY_DEL, static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)),
        static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)),
    };
    // The keyboard answers through the output callback; keep it apart from the replies.
    const size_t before = replies_.size();
    vterm_keyboard_key(vt_, kKeys[static_cast<int>(k)], ctrl ? VTERM_MOD_CTRL : VTERM_MOD_NONE);
    std::string bytes = replies_.substr(before);
    // Cuts off the key's bytes and leaves earlier replies waiting: with a 6-byte cursor report
    // pending, before is 6 and the key's bytes start there.
    replies_.resize(before);
    return bytes;
}

std::string VtermCaller::typed(std::string_view text) {
    const size_t before = replies_.size();
    for (char c : text) vterm_keyboard_unichar(vt_, static_cast<unsigned char>(c), VTERM_MOD_NONE);
    std::string bytes = replies_.substr(before);
    replies_.resize(before);
    return bytes;
}

int VtermCaller::cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtermCaller::cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

namespace {

bool cell(VTermScreen* screen, int rows, int cols, int row, int col, VTermScreenCell& out) {
    if (row < 1 || row > rows || col < 1 || col > cols) return false;
    return vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &out) != 0;
}

}  // namespace

unsigned char VtermCaller::char_at(int row, int col) const {
    VTermScreenCell c;
    // The range check comes first because c stays unset when cell() fails; an outside position
    // reads as a blank.
    if (!cell(screen_, rows_, cols_, row, col, c) || c.chars[0] == 0) return ' ';
    if (c.chars[0] < 0x80) return static_cast<unsigned char>(c.chars[0]);
    int b = gw::unicode_to_cp437(static_cast<char32_t>(c.chars[0]));
    return b < 0 ? '?' : static_cast<unsigned char>(b);
}

int VtermCaller::fg_at(int row, int col) const {
    VTermScreenCell c;
    if (!cell(screen_, rows_, cols_, row, col, c)) return -1;
    int base = 7;
    if (VTERM_COLOR_IS_INDEXED(&c.fg)) {
        int idx = c.fg.indexed.idx;
        base = idx < 8 ? kAnsiToPc[idx] : kAnsiToPc[idx & 7] + 8;
    }
    // Bold brightens only the dark colours: ANSI 3 becomes 6, then 14 with bold, while ANSI 11 is
    // 14 already and stays so.
    if (c.attrs.bold && base < 8) base += 8;
    return base;
}

int VtermCaller::bg_at(int row, int col) const {
    VTermScreenCell c;
    if (!cell(screen_, rows_, cols_, row, col, c)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&c.bg)) return 0;
    // The mask drops brightness, so ANSI 4 and 12 both give 1.
    return kAnsiToPc[c.bg.indexed.idx & 7];
}

bool VtermCaller::blink_at(int row, int col) const {
    VTermScreenCell c;
    return cell(screen_, rows_, cols_, row, col, c) && c.attrs.blink;
}

// One byte per cell, so an offset in the string plus 1 is the screen column, which find_col()
// relies on. With trailing blanks gone, a search for "hi " fails where "hi" ends the row.
std::string VtermCaller::row_text(int row) const {
    std::string s;
    for (int col = 1; col <= cols_; ++col) s += static_cast<char>(char_at(row, col));
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

std::string VtermCaller::screen_text() const {
    std::string s;
    for (int row = 1; row <= rows_; ++row) {
        if (row > 1) s += '\n';
        s += row_text(row);
    }
    return s;
}

int VtermCaller::find_row(std::string_view text) const {
    for (int row = 1; row <= rows_; ++row)
        if (row_text(row).find(text) != std::string::npos) return row;
    return 0;
}

int VtermCaller::find_col(int row, std::string_view text) const {
    size_t at = row_text(row).find(text);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace gw::test
