#include "door/caller_wait.h"

#include <array>
#include <csignal>
#include <string>

#include "door/input.h"
#include "platform/run_signals.h"

namespace gw {

namespace {

constexpr int16_t kCtrlC = 3;
constexpr int16_t kF8 = 0x4200;
constexpr uint8_t kNoticeAttribute = 0x07;

// The notice on the row of the sysop's screen the cursor is on, and what that row held:
// it goes again once the wait is over, so nothing of it stays beside the caller's screen.
class ViewNotice {
public:
    explicit ViewNotice(Machine& m) : m_(m) {}

    void show(const std::string& text) {
        PcScreen& screen = m_.screen;
        take_off();
        row_ = screen.cursor_row();
        for (int col = 1; col <= PcScreen::kCols; ++col) {
            covered_[col - 1] = screen.at(row_, col);
            const auto ch = col <= static_cast<int>(text.size()) ? static_cast<uint8_t>(text[col - 1]) : ' ';
            screen.put_cell(row_, col, ch, kNoticeAttribute);
        }
        m_.refresh_view();
    }

    void take_off() {
        if (row_ == 0) return;
        for (int col = 1; col <= PcScreen::kCols; ++col)
            m_.screen.put_cell(row_, col, covered_[col - 1].ch, covered_[col - 1].attr);
        row_ = 0;
        m_.refresh_view();
    }

private:
    Machine& m_;
    int row_ = 0;
    std::array<Cell, PcScreen::kCols> covered_{};
};

// The watch is the line's only while open runs: it refers to this frame.
struct WaitGiven {
    SerialLine& line;
    ~WaitGiven() { line.set_line_wait({}); }
};

}  // namespace

int16_t open_watching_sysop(Door& door, const std::function<void()>& open) {
    Machine& m = door.machine;
    if (!m.keyboard && !m.view) {
        open();
        return 0;
    }
    ViewNotice notice(m);
    int16_t ended_by = 0;
    LineWait wait;
    // Without a view the line writes the notice to the diagnostics stream itself.
    if (m.view) wait.notice = [&notice](const std::string& text) { notice.show(text); };
    wait.add_fds = [&m](std::vector<pollfd>& fds) {
        if (m.keyboard && m.keyboard->poll_fd() >= 0) fds.push_back({m.keyboard->poll_fd(), POLLIN, 0});
        if (m.view && m.view->output_fd() >= 0) fds.push_back({m.view->output_fd(), POLLOUT, 0});
    };
    wait.give_up = [&m, &ended_by]() -> std::string {
        if (m.view) m.view->write_pending();
        while (m.keyboard && m.keyboard->key_waiting()) {
            const int16_t code = key_code(m.keyboard->read_key());
            // The sysop's terminal is raw, so its driver sends no SIGINT for Ctrl-C.
            if (code == kCtrlC) request_stop(SIGINT);
            if (code == kF8) {
                ended_by = kF8;
                return "the sysop ended the wait (F8)";
            }
        }
        return {};
    };
    {
        WaitGiven given{m.line};
        m.line.set_line_wait(std::move(wait));
        open();
    }
    notice.take_off();
    return ended_by;
}

}  // namespace gw
