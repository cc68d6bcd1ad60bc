/*
 * Plays the caller's side of a line in memory. Fed bytes lose XON, XOFF and NUL, pass the UTF-8
 * decoder if the charset asks for it, then the key-sequence decoder, and queue in incoming_ for
 * read_char. Sent text goes to sent, or to held_ while paused_ is set, until XON moves it over or
 * finish_output drops it.
 */
#include "serial/recording_line.h"

#include <algorithm>

namespace gw {

namespace {
constexpr unsigned char kXon = 17;
constexpr unsigned char kXoff = 19;
}  // namespace

void RecordingLine::feed(std::string_view bytes) {
    std::string keys;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b == kXoff) {
            paused_ = true;
        } else if (b == kXon) {
            paused_ = false;
            // Held text goes out before anything sent later, so sent keeps the order of the
            // send_text calls.
            sent += held_;
            held_.clear();
        } else if (b != 0) {  // NUL is no key, as on the real line
            keys += c;
        }
    }
    std::string decoded;
    if (charset() == CallerCharset::kUtf8) {
        utf8_keys_.decode(keys, decoded);
        keys.swap(decoded);
    }
    std::string typed;
    caller_keys_.feed(keys, typed, now_ms());
    incoming_.insert(incoming_.end(), typed.begin(), typed.end());
}

int64_t RecordingLine::input_due_ms() const {
    return caller_keys_.holding() ? caller_keys_.due_in_ms(now_ms()) : -1;
}

void RecordingLine::release_held() {
    if (!caller_keys_.holding()) return;
    std::string typed;
    if (caller_keys_.release(typed, now_ms())) incoming_.insert(incoming_.end(), typed.begin(), typed.end());
}

int64_t RecordingLine::output_held_ms() const {
    if (!open_ || held_.empty() || !clock_ms) return 0;
    return clock_ms() - held_since_ms_;
}

void RecordingLine::finish_output(int64_t max_ms) {
    ++finish_count;
    // Waits in steps of at most 100 ms: max_ms 250 gives 100, 100, 50. An XON fed during wait_ms
    // empties held_ and ends the loop early.
    for (int64_t waited = 0; open_ && !held_.empty() && carrier_ && wait_ms && waited < max_ms;
         waited += 100)
        wait_ms(std::min<int64_t>(100, max_ms - waited));
    dropped += held_;
    held_.clear();
}

void RecordingLine::open_port(int16_t port, int16_t& irq_or_status, int word_length, int parity,
                              int32_t speed, int handshake, bool fossil) {
    ++open_count;
    ops.emplace_back("open");
    last_open = {port, irq_or_status, word_length, parity, speed, handshake, fossil};
    // Cleared only after last_open has copied the value passed in; the early returns below then
    // leave 0 as the FOSSIL answer.
    if (fossil) irq_or_status = 0;
    open_ = false;
    if (port <= 0) return;
    // Stays open even without a carrier, since no_carrier and hung_up report a loss only on an
    // open port.
    open_ = true;
    if (open_fails) carrier_ = false;
    if (!carrier_) {
        raise_carrier_lost();
        return;
    }
    if (fossil) irq_or_status = fossil_answer;
}

void RecordingLine::close_port() {
    ++close_count;
    ops.emplace_back("close");
    open_ = false;
}

void RecordingLine::purge_input() {
    ++purge_count;
    ops.emplace_back("purge");
    // Lets the script deliver what is due first, so that those bytes are purged too.
    poll_script();
    incoming_.clear();
    caller_keys_.clear();
}

int RecordingLine::chars_waiting() {
    poll_script();
    if (!open_) return 0;
    release_held();
    if (!carrier_) {
        raise_carrier_lost();
        return 0;
    }
    return static_cast<int>(incoming_.size());
}

int RecordingLine::read_char() {
    poll_script();
    if (!open_) return 0;
    release_held();
    if (incoming_.empty()) return 0;
    const unsigned char b = incoming_.front();
    incoming_.pop_front();
    // A NUL with a byte behind it starts an extended key: NUL, 0x48 returns 0x4800. A NUL at the
    // end of the queue returns 0.
    if (b != 0 || incoming_.empty()) return b;
    const unsigned char scan = incoming_.front();  // an extended key: NUL + scan code
    incoming_.pop_front();
    return scan << 8;
}

void RecordingLine::send_text(std::string_view text) {
    if (!open_) return;
    if (!drop_carrier_on.empty() && text.find(drop_carrier_on) != std::string_view::npos)
        carrier_ = false;
    if (!carrier_) {
        raise_carrier_lost();
        return;
    }
    // Only the first held text sets the time: text held at 5000 and 5200 has an age of 300 at
    // 5300.
    if (paused_ && held_.empty()) held_since_ms_ = clock_ms ? clock_ms() : 0;
    std::string& to = paused_ ? held_ : sent;
    if (charset() == CallerCharset::kUtf8)
        append_utf8_for_caller(text, to);
    else
        to.append(text);
}

bool RecordingLine::no_carrier() {
    ++no_carrier_calls;
    ops.emplace_back("no_carrier");
    poll_script();
    return open_ && !carrier_;
}

void RecordingLine::shutdown() {
    ++shutdown_count;
    ops.emplace_back("shutdown");
    open_ = false;
}

}  // namespace gw
