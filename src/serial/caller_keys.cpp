/*
 * Splits the caller's bytes into plain runs and escape sequences, keeping state between calls so a
 * sequence may arrive in pieces. feed moves between copying plain bytes, gathering a sequence
 * behind a held ESC, and discarding one that outgrew the buffer. sequence and drop_rest tell it
 * how many new bytes they used, and it goes on from there.
 */
#include "serial/caller_keys.h"

#include <algorithm>
#include <cstring>

#include "platform/terminal_keys.h"

namespace gw {

namespace {

constexpr char kEsc = 27;

}  // namespace

void CallerKeyDecoder::feed(std::string_view in, std::string& keys) {
    size_t i = 0;
    while (i < in.size()) {
        if (dropping_) {
            i += drop_rest(in.substr(i));
            continue;
        }
        if (held_len_ > 0) {
            i += sequence(in.substr(i), keys);
            continue;
        }
        // Plain bytes go in runs, up to the next ESC.
        const void* esc = std::memchr(in.data() + i, kEsc, in.size() - i);
        const size_t at = esc ? static_cast<size_t>(static_cast<const char*>(esc) - in.data()) : in.size();
        keys.append(in.data() + i, at - i);
        i = at;
        if (i < in.size()) {
            held_[0] = kEsc;
            held_len_ = 1;
            ++i;
        }
    }
}

// During an overlong sequence held_len_ is 0, so nothing is typed for it; only the dropping ends.
void CallerKeyDecoder::flush(std::string& keys) {
    keys.append(held_, held_len_);
    clear();
}

size_t CallerKeyDecoder::sequence(std::string_view text, std::string& keys) {
    char buf[kMaxHeld];
    // At least 1 for non-empty text, since at most kMaxHeld - 1 bytes are ever held.
    const size_t take = std::min(text.size(), kMaxHeld - held_len_);
    std::memcpy(buf, held_, held_len_);
    std::memcpy(buf + held_len_, text.data(), take);
    const std::string_view s(buf, held_len_ + take);
    const KeySequence seq = read_key_sequence(s);
    const size_t held = held_len_;
    // Only kIncomplete holds bytes again. Left set, a return of 0 would bring feed back here with
    // the same bytes forever.
    held_len_ = 0;
    switch (seq.kind) {
        case KeySequence::Kind::kIncomplete:
            if (s.size() >= kMaxHeld) {
                dropping_ = true;  // longer than any key: no key
            } else {
                std::memcpy(held_, buf, s.size());
                held_len_ = s.size();
            }
            return take;
        case KeySequence::Kind::kNotSequence:
            keys += kEsc;  // the ESC key; the byte after it is typed on its own
            return 0;
        case KeySequence::Kind::kKey:
            keys += '\0';
            keys += static_cast<char>(seq.scan);
            break;
        case KeySequence::Kind::kReport:
            keys.append(buf, seq.length);
            break;
        case KeySequence::Kind::kUnknown:
            break;
    }
    // The held bytes were counted in earlier calls: with ESC [ held and "Ax" new, length 3 - 2
    // gives 1, and x is left for feed.
    return seq.length - held;
}

size_t CallerKeyDecoder::drop_rest(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x3F) continue;
        dropping_ = false;
        // Its final byte ends it; any other byte was never part of it.
        return c >= 0x40 && c <= 0x7E ? i + 1 : i;
    }
    // No final byte yet: dropping_ stays set for the next feed.
    return text.size();
}

}  // namespace gw
