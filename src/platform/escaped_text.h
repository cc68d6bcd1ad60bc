// Text from outside (a drop file's line, a path, a value the sysop or the BBS gave) as a
// terminal or a log may be shown it: a byte that could act as a control is written as
// \xHH, so it can neither move a terminal's cursor nor begin a forged log line.
#pragma once

#include <string>
#include <string_view>

namespace gw {

enum class Escaped {
    // C0 controls, DEL, C1 controls and bytes that are no UTF-8: a path or a value as the
    // host spells it, UTF-8 letters kept.
    kControls,
    // Also every byte above 126, the quote and the backslash: quoted text whose bytes are
    // code page 437 (a drop file's), so that the quoted form reads back unambiguously.
    kPrintableAscii,
};

std::string escaped_text(std::string_view text, Escaped which = Escaped::kControls);

}  // namespace gw
