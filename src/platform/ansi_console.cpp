#include "platform/ansi_console.h"

#include <algorithm>

namespace gw {

namespace {

constexpr uint8_t kEsc = 27;

// Bytes that act instead of showing as a glyph.
constexpr std::array<bool, 256> make_controls() {
    std::array<bool, 256> t{};
    // Control bytes not listed here, such as 1 or 24, are drawn as glyphs.
    for (uint8_t c : {7, 8, 9, 10, 13, 27}) t[c] = true;
    return t;
}
constexpr std::array<bool, 256> kControl = make_controls();

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// SGR as masks on the colour state packed in a word (fg in bits 0-2, bg in 3-5, then
// bold, blink, reverse, concealed): each value clears some bits and sets others, so a
// sequence of many values costs no branch per value.
constexpr uint16_t kFgBits = 0x07, kBgBits = 0x38, kBold = 0x40, kBlink = 0x80,
                   kReverse = 0x100, kConcealed = 0x200;
struct SgrMasks {
    uint16_t keep = 0xFFFF, set = 0;
};
constexpr int kSgrValues = 50;
constexpr std::array<SgrMasks, kSgrValues> make_sgr() {
    std::array<SgrMasks, kSgrValues> t{};
    t[0] = {0, 7};
    t[1] = {0xFFFF, kBold};
    t[5] = {0xFFFF, kBlink};
    t[7] = {0xFFFF, kReverse};
    t[8] = {0xFFFF, kConcealed};
    t[22] = {static_cast<uint16_t>(~kBold), 0};
    t[25] = {static_cast<uint16_t>(~kBlink), 0};
    t[27] = {static_cast<uint16_t>(~kReverse), 0};
    t[28] = {static_cast<uint16_t>(~kConcealed), 0};
    for (int i = 0; i < 8; ++i) {
        t[30 + i] = {static_cast<uint16_t>(~kFgBits), kAnsiToPc[i]};
        t[40 + i] = {static_cast<uint16_t>(~kBgBits), static_cast<uint16_t>(kAnsiToPc[i] << 3)};
    }
    t[39] = {static_cast<uint16_t>(~kFgBits), 7};
    t[49] = {static_cast<uint16_t>(~kBgBits), 0};
    return t;  // 4 (underline) and the rest: no form on a colour screen
}
constexpr std::array<SgrMasks, kSgrValues> kSgr = make_sgr();

// The PC attribute of every packed colour state.
constexpr std::array<uint8_t, 1024> make_attributes() {
    std::array<uint8_t, 1024> t{};
    for (unsigned state = 0; state < t.size(); ++state) {
        unsigned f = state & kFgBits, b = (state & kBgBits) >> 3;
        if (state & kReverse) {
            const unsigned x = f;
            f = b;
            b = x;
        }
        bool bright = (state & kBold) != 0;
        if (state & kConcealed) {  // drawn in the background colour: the cells are there, unseen
            f = b;
            bright = false;
        }
        t[state] = static_cast<uint8_t>(f | (bright ? 0x08 : 0) | (b << 4) | ((state & kBlink) ? 0x80 : 0));
    }
    return t;
}
constexpr std::array<uint8_t, 1024> kAttributeOf = make_attributes();

}  // namespace

void AnsiConsole::set_attribute(uint8_t a) {
    screen_.settle();
    sgr_ = static_cast<uint16_t>((a & 7) | ((a >> 4) & 7) << 3 | ((a & 0x08) ? kBold : 0) | ((a & 0x80) ? kBlink : 0));
    attr_ = a;
}

void AnsiConsole::reset() {
    screen_.settle();
    state_ = State::Text;
    set_attribute(0x07);
}

void AnsiConsole::apply(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        uint8_t c = *p++;
        switch (state_) {
        case State::Text:
            if (c == kEsc) {
                if (const uint8_t* after = whole_sequence(p, end)) {
                    p = after;
                } else {
                    state_ = State::Escape;
                }
            } else if (kControl[c]) {
                control(c);
            } else {
                // A run of glyphs goes onto the screen in one piece.
                const uint8_t* run = p - 1;
                while (p < end && !kControl[*p]) ++p;
                screen_.write_glyphs(run, static_cast<size_t>(p - run), attr_);
            }
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::Csi;
                nparams_ = 0;
                params_.fill(-1);
                private_ = bad_ = false;
            } else if (c == kEsc) {
                // a second ESC starts the sequence afresh
            } else if (c < 0x20) {
                state_ = State::Text;  // the lone ESC is dropped, the byte acts or shows
                apply(std::string_view(reinterpret_cast<const char*>(&c), 1));
            } else {
                state_ = State::Text;  // ESC + one byte: not a sequence this driver knows
            }
            break;
        case State::Csi:
            csi_byte(c);  // one whole_sequence left: private, malformed or cut by a write's end
            break;
        }
    }
}

// The common sequence, ESC [ numbers final, when it lies whole in the bytes at hand (p
// after the ESC): read in one go and acted on; the byte after it is returned. Anything
// else (a private or malformed sequence, one cut off by the end of the write) is left
// to the byte-by-byte reading: null.
const uint8_t* AnsiConsole::whole_sequence(const uint8_t* p, const uint8_t* end) {
    if (p == end || *p != '[') return nullptr;
    const uint8_t* q = p + 1;
    int n = 0;
    for (;;) {
        // One number (none: -1), then what ends it.
        int v = -1;
        if (q < end && static_cast<unsigned>(*q - '0') < 10) {
            v = *q++ - '0';
            while (q < end && static_cast<unsigned>(*q - '0') < 10) v = std::min(9999, v * 10 + (*q++ - '0'));
        }
        if (q == end) return nullptr;
        const uint8_t c = *q++;
        if (c == ';') {
            if (n == kMaxParams - 1) return nullptr;
            params_[n++] = v;
            continue;
        }
        if (c < 0x40 || c > 0x7E) return nullptr;
        if (n > 0 || v >= 0) params_[n++] = v;
        nparams_ = n;
        private_ = false;
        dispatch(c);
        return q;
    }
}

void AnsiConsole::control(uint8_t c) {
    const int row = screen_.cursor_row(), col = screen_.cursor_col();
    switch (c) {
    case 7:
        screen_.bell();
        break;
    case 8:
        if (col > 1) screen_.set_cursor(row, col - 1);
        break;
    case 9:
        // Tab stops are at columns 1, 9, 17 and so on: column 8 goes to 9, column 9 to 17, and
        // from 73 onward the cursor stops at 80.
        screen_.set_cursor(row, std::min(PcScreen::kCols, ((col - 1) / 8 + 1) * 8 + 1));
        break;
    case 10:
        screen_.line_feed(attr_);
        break;
    case 13:
        screen_.set_cursor(row, 1);
        break;
    case kEsc:
        state_ = State::Escape;
        break;
    default:
        break;
    }
}

void AnsiConsole::csi_byte(uint8_t c) {
    if (c >= '0' && c <= '9') {
        if (nparams_ == 0) nparams_ = 1;
        if (nparams_ <= kMaxParams) {
            int& v = params_[nparams_ - 1];
            v = std::min(9999, (v < 0 ? 0 : v) * 10 + (c - '0'));
        }
    } else if (c == ';') {
        if (nparams_ == 0) nparams_ = 1;
        if (nparams_ < kMaxParams + 1) ++nparams_;
    } else if (c == '?' || c == '=' || c == '<' || c == '>') {
        if (nparams_ == 0 && !private_)
            private_ = true;
        else
            bad_ = true;
    } else if (c >= 0x20 && c <= 0x3F) {
        bad_ = true;  // ':' sub-parameters and intermediate bytes: not for this driver
    } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::Text;
        if (!bad_) dispatch(c);
    } else if (c == kEsc) {
        state_ = State::Escape;  // the broken sequence is dropped, a new one begins
    } else {
        // Broken by a control or a glyph byte: the sequence is dropped, the byte acts or shows.
        state_ = State::Text;
        apply(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
}

int AnsiConsole::param(int i, int dflt) const {
    if (i >= nparams_ || i >= kMaxParams || params_[i] < 0) return dflt;
    return params_[i];
}

void AnsiConsole::dispatch(uint8_t final) {
    if (private_) return;  // ESC[?7h, ESC[=3h and the like: modes, accepted and ignored
    if (final == 'm') {  // the most of all, and it needs nothing of the cursor
        sgr();
        return;
    }
    if (final == 'H' || final == 'f') {
        screen_.set_cursor(std::max(1, param(0, 1)), std::max(1, param(1, 1)));
        return;
    }
    const int row = screen_.cursor_row(), col = screen_.cursor_col();
    const int top = screen_.window_top(), bottom = screen_.window_bottom();
    const int count = std::max(1, param(0, 1));
    switch (final) {
    case 'H':
    case 'f':
        screen_.set_cursor(std::max(1, param(0, 1)), std::max(1, param(1, 1)));
        break;
    case 'A':
        screen_.set_cursor(std::max(row >= top ? top : 1, row - count), col);
        break;
    case 'B':
        screen_.set_cursor(std::min(row <= bottom ? bottom : PcScreen::kRows, row + count), col);
        break;
    case 'C':
        screen_.set_cursor(row, std::min(PcScreen::kCols, col + count));
        break;
    case 'D':
        screen_.set_cursor(row, std::max(1, col - count));
        break;
    case 's':
        saved_row_ = row;
        saved_col_ = col;
        break;
    case 'u':
        screen_.set_cursor(saved_row_, saved_col_);
        break;
    case 'J':
        switch (param(0, 0)) {
        case 2:
            screen_.clear_all(attr_);
            break;
        case 0:
            for (int c = col; c <= PcScreen::kCols; ++c) screen_.put_cell(row, c, ' ', attr_);
            for (int r = row + 1; r <= PcScreen::kRows; ++r)
                for (int c = 1; c <= PcScreen::kCols; ++c) screen_.put_cell(r, c, ' ', attr_);
            break;
        case 1:
            for (int r = 1; r < row; ++r)
                for (int c = 1; c <= PcScreen::kCols; ++c) screen_.put_cell(r, c, ' ', attr_);
            for (int c = 1; c <= col; ++c) screen_.put_cell(row, c, ' ', attr_);
            break;
        default:
            break;
        }
        break;
    case 'K': {
        const int p = param(0, 0);
        if (p > 2) break;
        const int from = p == 0 ? col : 1;
        const int to = p == 1 ? col : PcScreen::kCols;
        for (int c = from; c <= to; ++c) screen_.put_cell(row, c, ' ', attr_);
        break;
    }
    case 'm':
        sgr();
        break;
    default:
        break;  // h, l, n and everything unknown: swallowed
    }
}

void AnsiConsole::sgr() {
    uint16_t state = sgr_;
    const int n = std::min(std::max(nparams_, 1), kMaxParams);
    for (int i = 0; i < n; ++i) {
        const int v = i < nparams_ && params_[i] >= 0 ? params_[i] : 0;
        const SgrMasks m = v < kSgrValues ? kSgr[static_cast<size_t>(v)] : SgrMasks{};
        state = static_cast<uint16_t>((state & m.keep) | m.set);
    }
    sgr_ = state;
    attr_ = kAttributeOf[state];
}

}  // namespace gw
