// The keys a caller's terminal sends as sequences (cursor keys, Home, End, Insert,
// Delete, Page Up/Down, F1-F12) become the PC's extended keys, NUL + scan code, as the
// sysop's keyboard's do; nothing of a sequence reaches the door as letters. Pure: bytes
// in, keys out, no clock and no I/O: the line says when nothing more came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gw {

class CallerKeyDecoder {
public:
    // The bytes a caller typed (after flow control and charset) appended to keys: plain
    // bytes as they are, a key sequence as NUL + its scan code, a cursor-position report
    // as its bytes (the ANSI probe reads it); an unknown sequence is dropped whole. The
    // start of a sequence that may still go on is held back; a sequence longer than any
    // key is dropped as it goes, so what is held stays small.
    void feed(std::string_view bytes, std::string& keys);
    // Nothing followed within the wait: what is held back goes out as typed (a lone ESC
    // is the ESC key).
    void flush(std::string& keys);
    // True while bytes are held back (or an overlong sequence is being dropped).
    bool holding() const { return held_len_ > 0 || dropping_; }
    void clear() {
        held_len_ = 0;
        dropping_ = false;
    }

    // The same with the wait kept, on the line's clock (milliseconds): feed at now_ms
    // starts the wait for what it holds back; release flushes once kEscWaitMs have passed
    // with nothing more (true when it did); due_in_ms is how long until then, -1 when
    // nothing is held.
    void feed(std::string_view bytes, std::string& keys, int64_t now_ms) {
        feed(bytes, keys);
        if (holding()) held_since_ms_ = now_ms;
    }
    bool release(std::string& keys, int64_t now_ms) {
        if (!holding() || due_in_ms(now_ms) > 0) return false;
        flush(keys);
        return true;
    }
    int64_t due_in_ms(int64_t now_ms) const {
        if (!holding()) return -1;
        const int64_t left = held_since_ms_ + kEscWaitMs - now_ms;
        return left > 0 ? left : 0;
    }

    // The longest sequence held back; a longer one is no key.
    static constexpr size_t kMaxHeld = 32;
    // How long the rest of a sequence may take: a terminal sends a key's sequence at once,
    // and a slow line (a modem at 2400 bit/s) brings its bytes within a few milliseconds.
    static constexpr int64_t kEscWaitMs = 100;

private:
    // Decodes from an ESC at text[0] (held bytes first); returns the bytes of text used,
    // or text.size() with the rest held back.
    size_t sequence(std::string_view text, std::string& keys);
    // Drops the rest of an overlong sequence; returns the bytes used.
    size_t drop_rest(std::string_view text);

    char held_[kMaxHeld] = {};
    size_t held_len_ = 0;
    bool dropping_ = false;  // inside an overlong sequence, until its final byte
    int64_t held_since_ms_ = 0;
};

}  // namespace gw
