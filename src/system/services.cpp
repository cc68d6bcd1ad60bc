// Small PC and DOS services on the machine stand-in.
#include "system/services.h"

#include "platform/run_signals.h"

#include <algorithm>
#include <cmath>

namespace gw {

namespace {

constexpr int kTicksPerSecond = 18;
// How often a key-interruptible wait looks at the keyboard: about one clock tick.
constexpr int64_t kKeySliceMs = 50;

// Milliseconds from now until 18 x n ticks have passed. The ticks run on the clock's
// monotonic scale; like the BIOS count, the first tick may be cut short by where we
// are inside it, every later one is whole.
int64_t wait_length_ms(const Clock& clock, int16_t n) {
    const double now = static_cast<double>(clock.monotonic_ms());
    const double tick_started = std::floor(now / kTickMs) * kTickMs;
    const double end = tick_started + kTicksPerSecond * n * kTickMs;
    return std::max<int64_t>(0, static_cast<int64_t>(std::ceil(end - now)));
}

}  // namespace

void wait_seconds(Pc& m, int16_t n) {
    if (n <= 0) return;
    // The caller and the sysop see what was drawn before the pause, not after it.
    m.present();
    const int64_t end = m.clock.monotonic_ms() + wait_length_ms(m.clock, n);
    // A caller who hangs up, or a request to stop, ends the pause: the door looks at once.
    for (int64_t left = end - m.clock.monotonic_ms(); left > 0 && !run_should_stop(m);
         left = end - m.clock.monotonic_ms())
        m.waiter.pause(left);
}

int64_t seconds_as_ticks_ms(int16_t n) {
    return static_cast<int64_t>(std::ceil(kTicksPerSecond * n * kTickMs));
}

bool run_should_stop(const Pc& m) {
    return m.line.hung_up() || stop_signal() != 0 || hangup_received();
}

void wait_seconds_or_key(Pc& m, int16_t n) {
    if (n <= 0) return;
    m.present();
    int64_t left = wait_length_ms(m.clock, n);
    if (!m.keyboard) {
        m.clock.sleep_ms(left);
        return;
    }
    while (left > 0 && !m.keyboard->key_waiting()) {
        const int64_t slice = std::min(left, kKeySliceMs);
        m.clock.sleep_ms(slice);
        left -= slice;
    }
}

void flush_keyboard(Pc& m) {
    if (!m.keyboard) return;
    // read_key takes an extended key (NUL + scan code) whole.
    while (m.keyboard->key_waiting())
        if (m.keyboard->read_key().empty()) break;
}

void get_dos_version(const Pc& m, int& major, int& minor) {
    if (m.dos_major == 0) {  // DOS 1 answers 0
        major = 1;
        minor = 0;
        return;
    }
    major = m.dos_major;
    minor = m.dos_minor;
}

void draw_banner(PcScreen& screen, std::string_view text, std::string_view fill, int row, int col,
                 uint8_t attribute) {
    if (text.empty()) return;
    const uint8_t fill_char = fill.empty() ? 219 : static_cast<uint8_t>(fill[0]);
    int last_row = 0, last_col = 0;
    for (int pixel_row = 0; pixel_row < 8; ++pixel_row) {
        const int r = row + pixel_row;
        int c = col;
        for (char ch : text) {
            const auto code = static_cast<uint8_t>(ch);
            // The font covers 0..127; other characters leave their 8 x 8 cells alone.
            const uint8_t bits = code < 128 ? kFont8x8[code][pixel_row] : 0;
            for (int bit = 7; bit >= 0; --bit, ++c) {
                if (!(bits >> bit & 1)) continue;
                if (r < 1 || r > PcScreen::kRows || c < 1 || c > PcScreen::kCols) continue;
                screen.put_cell(r, c, fill_char, attribute);
                last_row = r;
                last_col = c;
            }
        }
    }
    if (last_row) screen.set_cursor(last_row, last_col);
}

void local_backspace(PcScreen& screen, int16_t& row, int16_t& col) {
    int r = screen.cursor_row(), c = screen.cursor_col();
    if (c > 1) {
        --c;
    } else if (r > 1) {
        --r;
        c = PcScreen::kCols;
    }
    // Teletype output of a blank: the cell keeps its attribute, the cursor moves on
    // (never scrolling the screen for the erased cell).
    screen.put_cell(r, c, ' ', screen.at(r, c).attr);
    if (c < PcScreen::kCols)
        screen.set_cursor(r, c + 1);
    else
        screen.set_cursor(r + 1, 1);
    row = static_cast<int16_t>(r);
    col = static_cast<int16_t>(c);
}

void make_attribute(int16_t fg, int16_t bg, uint8_t& attribute) {
    // bg is not reduced to 0..7, so a background of 8..15 also sets the blink bit.
    attribute = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x0F) << 4) | ((fg & 0x10) ? 0x80 : 0));
}

void split_attribute(int16_t& fg, int16_t& bg, uint8_t attribute) {
    fg = static_cast<int16_t>((attribute & 0x0F) + ((attribute & 0x80) ? 16 : 0));
    bg = static_cast<int16_t>((attribute >> 4) & 0x07);
}

void save_screen(const PcScreen& screen, PcScreen::Cells& cells) { cells = screen.save(); }

}  // namespace gw
