// The PC keys behind a terminal's key sequences: one table for the sysop's keyboard and
// the caller's line alike (xterm, VT220, rxvt, the Linux console and ANSI-BBS terminals
// such as SyncTERM), and where a sequence ends. Pure: bytes in, an answer out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gw {

// What the bytes at the start of a text that begins with ESC are.
struct KeySequence {
    enum class Kind {
        kIncomplete,   // a sequence that has not ended yet: more bytes may complete it
        kKey,          // a key: `scan` is its PC scan code (extended key NUL + scan)
        kReport,       // a cursor-position report, ESC [ row ; column R (what ESC [6n asks)
        kUnknown,      // a whole sequence that is no key: `length` bytes to drop
        kNotSequence,  // ESC followed by a byte that starts no sequence: the ESC alone
    };
    Kind kind = Kind::kIncomplete;
    size_t length = 0;  // bytes of the sequence, ESC included (kKey, kReport, kUnknown)
    uint8_t scan = 0;
};

// Reads the sequence at the start of s (s[0] is ESC): CSI (ESC [), SS3 (ESC O) and the
// Linux console's ESC [ [ x. Modifiers (xterm's ESC [1;5A, ESC [5;2~, rxvt's ESC [5^)
// give the key itself. xterm sends a modified F3 as ESC [1;2R, which is also a report of
// row 1, column 2: it is taken as the report. A byte that cannot be inside a sequence (a
// control, DEL or above) ends it there, broken: kUnknown without that byte.
KeySequence read_key_sequence(std::string_view s);

// An extended key as the PC's keyboard gives it: NUL, then its scan code.
inline std::string extended_key(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Scan codes of the keys the table knows.
namespace scan {
inline constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F,
                         kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44,
                         kF11 = 0x85, kF12 = 0x86;
inline constexpr uint8_t kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B,
                         kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51,
                         kInsert = 0x52, kDelete = 0x53, kShiftTab = 0x0F;
}  // namespace scan

}  // namespace gw
