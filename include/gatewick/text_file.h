// <gatewick/text_file.h>: showing a text file (an ANSI screen, a bulletin) to the caller
// byte for byte. A plain file is shown a page (21 lines) at a time with the press-ENTER
// prompt between pages (E stops); a file that moves the cursor (ESC [A, [B, [C, [D, [s)
// is sent in one piece, because pages would spoil the picture. The file ends at its
// first Ctrl-Z (what ANSI editors append after it is never shown).
#pragma once

#include <string_view>

#include <gatewick/state.h>

namespace gw {

// name: a path in the door directory (DOS or Linux form, any letter case). pause_at_end:
// the press-ENTER prompt after the file. clear_first: the screen is cleared first (else
// the file starts at row 1, column 1 over what is there). A missing file shows "File not
// found!" for 2 seconds.
void show_text_file(Door& door, std::string_view name, bool pause_at_end, bool clear_first);
// The same for bytes already read.
void show_text_content(Door& door, std::string_view bytes, bool pause_at_end, bool clear_first);

}  // namespace gw
