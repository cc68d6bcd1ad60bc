// fix: mends a screen a caller's terminal would spoil, keeping the old file beside it.
#include <cstdio>

#include "app/gallery_catalog.h"
#include "gallery/commands.h"
#include "gallery/names.h"
#include "gallery/screen_report.h"
#include "gallery/screen_text.h"

namespace gw::gallery {
namespace {

// Goes after the whole file name, extension included, so the backup has a name of its own beside
// the screen.
constexpr char kBackupSuffix[] = ".bak";

// Called only when the bytes changed, so at least one part applies, as in "3 line end(s) made CR
// LF, byte-order mark taken out".
std::string changes_text(const FixedScreen& f) {
    std::string s;
    auto add = [&](const std::string& part) { s += (s.empty() ? "" : ", ") + part; };
    if (f.line_ends) add(std::to_string(f.line_ends) + " line end(s) made CR LF");
    if (f.mark_removed) add("byte-order mark taken out");
    if (f.converted) add(std::to_string(f.converted) + " character(s) turned from UTF-8 into CP437");
    return s;
}

// Mends one screen; false when something is left the door or a caller would mind.
bool fix_one(const DosFiles& files, const std::string& arg) {
    const std::string name = base_of(arg);
    if (!plain_dos_name(name)) {
        std::fprintf(stderr, "glimmer_gallery: bad name \"%s\": a DOS base name of 1 to 8 characters\n",
                     printable(arg).c_str());
        return false;
    }
    const ScreenReport screen = inspect_screen(files, name);
    // Not a test of refusal() being empty: that would also turn away a screen that is only too
    // long, whose line ends and characters can still be mended.
    if (!screen.present || !screen.error.empty()) {
        std::fprintf(stderr, "glimmer_gallery: %s\n", refusal(screen).c_str());
        return false;
    }
    const FixedScreen fixed = fix_screen(screen.bytes);
    if (fixed.bytes == screen.bytes) {
        // Unchanged bytes with findings left mean characters without a CP437 glyph, which the
        // check below reports.
        if (screen.findings.empty()) std::printf("%s: nothing to fix\n", screen.file.c_str());
    } else {
        // The old file first: once the screen is replaced, its old bytes are safe.
        const std::string backup = screen.file + kBackupSuffix;
        files.write_file(backup, screen.bytes);
        files.write_file(screen.file, fixed.bytes);
        std::printf("%s: %s; the old file is %s\n", screen.file.c_str(), changes_text(fixed).c_str(), backup.c_str());
    }
    bool sound = true;
    // Looks at the mended bytes, so only what is left is reported. One character without a glyph
    // keeps the whole text in UTF-8, though its line ends and mark are still mended.
    const ScreenText left = examine_screen(fixed.bytes);
    if (left.utf8) {
        std::fprintf(stderr,
                     "glimmer_gallery: %s stays UTF-8: %zu character(s) (such as %s) have no CP437 glyph a "
                     "caller's terminal draws; change them by hand\n",
                     screen.file.c_str(), left.without_glyph, left.first_without_glyph.c_str());
        sound = false;
    }
    // No step of the mending takes a line out, so surplus lines are left to the sysop.
    if (const int lines = screen_line_count(fixed.bytes); screen_too_long(lines)) {
        std::fprintf(stderr, "glimmer_gallery: %s has %s\n", screen.file.c_str(), too_long_text(lines).c_str());
        sound = false;
    }
    return sound;
}

}  // namespace

int cmd_fix(const DosFiles& files, const std::vector<std::string>& names) {
    bool sound = true;
    // fix_one stands before "&& sound", so the screens after a failed one are still mended.
    for (const std::string& arg : names) sound = fix_one(files, arg) && sound;
    return sound ? 0 : 1;
}

}  // namespace gw::gallery
