// A door's own line for the sysop (log, declared in <gatewick/door.h>): the kit's notice
// path, so it goes wherever the kit's own notices go and never onto the caller's line.
#include <gatewick/door.h>

#include "core/door.h"
#include "output/fatal_error.h"
#include "platform/cp437.h"

namespace gw {

void log(Door& door, std::string_view text) {
    // Control characters become their glyphs: a door's text is one line in the log.
    report_to_sysop(door, cp437_to_utf8(text), ReportLog::Severity::kNotice);
}

}  // namespace gw
