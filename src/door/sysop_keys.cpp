#include "door/sysop_keys.h"

namespace gw {

// The key table is filled in by the sysop-keys work; until then keys do nothing.
void sysop_key(Door&, int16_t) {}
void repaint_screen(Door&, const PcScreen::Cells&) {}

}  // namespace gw
