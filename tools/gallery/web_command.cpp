// web: the gallery as a static web site, drawn from the bytes the door sends.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/gallery_catalog.h"
#include "gallery/caller_terminal.h"
#include "gallery/catalogue_file.h"
#include "gallery/commands.h"
#include "gallery/names.h"
#include "gallery/pictures.h"
#include "gallery/site_folder.h"
#include "gallery/web_pages.h"
#include "platform/cp437.h"
#include "platform/text_lines.h"

namespace gw::gallery {
namespace {

constexpr char kDefaultConfig[] = "GLIMMER.CFG";
constexpr char kMessageFile[] = "SYSOPMES.DOC";

// Goes to stderr and the run carries on: a slot reported here does not change what cmd_web
// returns.
void left_out(const std::string& where, const std::string& why) {
    std::fprintf(stderr, "glimmer_gallery: %s: %s; left out of the site\n", where.c_str(), why.c_str());
}

// The BBS name, line 2 of the door's configuration file, in UTF-8. The default file may
// be missing (no name then); one the sysop named must be there.
std::optional<std::string> bbs_name(const DosFiles& files, const std::optional<std::string>& config) {
    const std::string name = config.value_or(kDefaultConfig);
    // An empty string lets the site be built without a name, while nullopt makes cmd_web return 1
    // before anything is drawn or written.
    if (!config && !files.exists(name)) return std::string();
    const std::vector<std::string> lines = split_value_lines(files.read_text(name), 2);
    if (lines.size() < 2) {
        std::fprintf(stderr, "glimmer_gallery: %s has no line 2 (the BBS name); nothing written\n",
                     files.host_path(name).c_str());
        return std::nullopt;
    }
    return cp437_to_utf8(trim_blanks(lines[1]));
}

// The screen of a slot, drawn, or nullopt (said why).
std::optional<WebScreen> drawn(const std::string& where, const std::string& name, const ScreenReport& report,
                               int slot, std::vector<SiteFile>& out) {
    const PcScreen seen = caller_sees(report.bytes);
    const int rows = rows_drawn(seen);
    std::string error;
    std::optional<Picture> picture = draw_cells(seen, rows, error);
    std::optional<std::string> thumb;
    if (picture) thumb = half_size_png(*picture, error);
    // One test covers both failures: without a picture thumb is never filled, and either step
    // leaves its reason in error.
    if (!thumb) {
        left_out(where, report.file + " " + error);
        return std::nullopt;
    }
    WebScreen s;
    s.slot = slot;
    s.name = name;
    s.file = report.file;
    s.bytes = report.bytes.size();
    s.lines = report.lines;
    s.sauce = report.sauce;
    s.width = gdImageSX(picture->image.get());
    s.height = gdImageSY(picture->image.get());
    s.thumb_width = s.width / 2;
    s.thumb_height = s.height / 2;
    s.text = seen_text(seen, rows);
    // Added only once both pictures exist, so the site never gets one without the other. The paths
    // are made from s.name, so it has to be set by now.
    out.push_back({art_path(s), std::move(picture->png)});
    out.push_back({thumb_path(s), std::move(*thumb)});
    return s;
}

}  // namespace

// Everything is gathered in memory and replace_site does the only writing, so a return of 1 leaves
// the site as it was. Slots left out on the way still give 0.
int cmd_web(const DosFiles& files, const std::string& out_dir, const std::optional<std::string>& config) {
    WebGallery gallery;
    if (std::optional<std::string> name = bbs_name(files, config))
        gallery.bbs_name = std::move(*name);
    else
        return 1;

    std::vector<SiteFile> site;
    const Catalogue cat = read_catalogue(files);
    const std::vector<std::string> slots = catalogue_slots(cat.bytes);
    int number = 0;  // as the viewer counts: the names packed from the first
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slot_empty(slots[i])) continue;
        const std::string where = slot_place(i);
        const std::string name = trim_blanks(slots[i]);
        // The number goes up before the slot is checked, so a refused or repeated slot uses one
        // too. With A, an empty slot, B (refused) and C, C is number 3 although it is the second
        // screen of the site.
        if (++number > kGallerySlots) {
            left_out(where, printable(name) + " comes after the 100 screens the door pages through");
            continue;
        }
        ScreenReport report;
        if (std::string why = slot_refusal(files, slots[i], report); !why.empty()) {
            left_out(where, why);
            continue;
        }
        bool twice = false;
        // Two screens of one name would share their page and picture paths. Only screens already
        // drawn are compared, so when the first listing was left out a later one still gets its
        // chance.
        for (const WebScreen& s : gallery.screens)
            if (same_name(s.name, name)) {
                std::fprintf(stderr, "glimmer_gallery: %s: %s is listed twice; the site shows it once, as screen %d\n",
                             where.c_str(), name.c_str(), s.slot);
                twice = true;
            }
        if (twice) continue;
        if (std::optional<WebScreen> s = drawn(where, name, report, number, site))
            gallery.screens.push_back(std::move(*s));
    }

    if (files.exists(kMessageFile)) {
        try {
            std::string text;
            // Each page is cut at its last drawn row or the row above the cursor, whichever is
            // lower down: drawn to row 8 with the cursor on row 12 gives 11 rows.
            for (const PcScreen& page : caller_sees_pages(files.read_file(kMessageFile))) {
                if (!text.empty()) text += '\n';
                // Its blank lines too, up to the cursor: a page may end with one.
                text += coloured_text(page, std::max(rows_drawn(page), std::min(page.cursor_row() - 1, PcScreen::kRows)));
            }
            // Set only after the last page is read, so an error half way leaves no message at all,
            // and with it no message page and no links to it.
            gallery.message = std::move(text);
        } catch (const DoorError& e) {
            std::fprintf(stderr, "glimmer_gallery: %s cannot be read: %s; the site has no message page\n",
                         files.host_path(kMessageFile).c_str(), e.what());
        }
    }

    // The pages wait until every screen is in, because each one links to its neighbours and shows
    // the total.
    for (size_t i = 0; i < gallery.screens.size(); ++i)
        site.push_back({page_path(gallery.screens[i]), screen_page(gallery, i)});
    if (gallery.message) site.push_back({kMessagePage, message_page(gallery)});
    site.push_back({kStyleSheet, std::string(style_sheet())});
    site.push_back({kKeyScript, std::string(key_script())});
    site.push_back({kIndexPage, index_page(gallery)});

    const SiteWrite written = replace_site(out_dir, site);
    if (!written.error.empty()) {
        std::fprintf(stderr, "glimmer_gallery: %s; the site in %s is as it was\n", written.error.c_str(),
                     out_dir.c_str());
        return 1;
    }
    std::printf("%s/%s: %zu screen(s)%s, %zu files of %llu bytes", out_dir.c_str(), kIndexPage,
                gallery.screens.size(), gallery.message ? " and the sysop's message" : "", site.size(),
                static_cast<unsigned long long>(written.bytes));
    if (written.removed) std::printf("; %zu file(s) of screens that went away removed", written.removed);
    std::printf("\n");
    return 0;
}

}  // namespace gw::gallery
