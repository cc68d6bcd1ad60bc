// list, check, add and remove: the catalogue and the screens it names.
#include <cstdio>

#include "app/gallery_catalog.h"
#include "gallery/catalogue_file.h"
#include "gallery/commands.h"
#include "gallery/names.h"
#include "gallery/screen_report.h"
#include "platform/text_lines.h"

namespace gw::gallery {
namespace {

// The order of the tests matters: a missing or unreadable file has no line count worth judging, so
// both are ruled out before the length is looked at. A file two lines over kMaxScreenLines reads
// "refused: 2 line(s) too long".
std::string status_text(const ScreenReport& s) {
    if (!s.present) return "missing file";
    if (!s.error.empty()) return "unreadable: " + s.error;
    if (screen_too_long(s.lines))
        return "refused: " + std::to_string(s.lines - kMaxScreenLines) + " line(s) too long";
    if (s.bytes.empty()) return "shown (empty file)";
    return "shown";
}

std::string fix_hint(const std::string& name) { return "glimmer_gallery fix " + printable(name) + " mends it"; }

// A rewrite that would lose what the sysop did not name is not made.
int refuse_loss(const Catalogue& cat, size_t keep, const Loss& loss, const char* nothing) {
    std::fprintf(stderr, "glimmer_gallery: %s holds %zu names and would keep %zu; %s, which you did not name; nothing %s\n",
                 kCatalogueFile, cat.names.size(), keep, loss.text().c_str(), nothing);
    // Callers return this value directly, so a refused rewrite ends the command with a failing
    // status.
    return 1;
}

}  // namespace

int cmd_list(const DosFiles& files) {
    Catalogue cat = read_catalogue(files);
    // No catalogue counts as an empty gallery, not an error, so the status is 0.
    if (!cat.exists) {
        std::printf("No %s in %s: the gallery is empty.\n", kCatalogueFile, files.door_dir().c_str());
        return 0;
    }
    // The slots come from the raw bytes rather than cat.names, because the listing needs each
    // name's true position, gaps included.
    std::vector<std::string> slots = catalogue_slots(cat.bytes);
    std::printf("%-5s %-8s %-12s %5s  %-30s %s\n", "Slot", "Name", "File", "Lines", "Status", "SAUCE");
    int shown = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slot_empty(slots[i])) continue;
        std::string name(trim_blanks(slots[i]));
        // A name the door never opens is not looked up either.
        ScreenReport info;
        info.file = screen_file_name(name);
        // For a bad name info keeps its defaults apart from the file name, so the row shows "-"
        // for the lines and no SAUCE text.
        if (plain_dos_name(name)) info = inspect_screen(files, name);
        std::string lines = info.present && info.error.empty() ? std::to_string(info.lines) : "-";
        std::string sauce;
        if (info.sauce) {
            sauce = "\"" + info.sauce->title + "\"";
            if (!info.sauce->author.empty()) sauce += " by " + info.sauce->author;
            if (!info.sauce->group.empty()) sauce += " / " + info.sauce->group;
        }
        std::string slot_no = std::to_string(i % kGallerySlots + 1);
        // Slots past the first record are shown as record:slot. With 100 slots to a record, index
        // 104 gives 104 / 100 + 1 = 2 and 104 % 100 + 1 = 5, so "2:5".
        if (i >= static_cast<size_t>(kGallerySlots)) slot_no = std::to_string(i / kGallerySlots + 1) + ":" + slot_no;
        std::printf("%5s %-8s %-12s %5s  %-30s %s\n", slot_no.c_str(), printable(name).c_str(),
                    printable(info.file).c_str(), lines.c_str(),
                    plain_dos_name(name) ? status_text(info).c_str() : "bad name: never opened", sauce.c_str());
        ++shown;
    }
    std::printf("%d screen(s) in the catalogue.\n", shown);
    return 0;
}

// Goes through the catalogue without writing to it. Problems make the status 1; warnings are
// printed and counted but leave it at 0.
int cmd_check(const DosFiles& files) {
    Catalogue cat = read_catalogue(files);
    int problems = 0, warnings = 0;
    auto problem = [&](const std::string& s) {
        std::printf("problem: %s\n", s.c_str());
        ++problems;
    };
    auto warning = [&](const std::string& s) {
        std::printf("warning: %s\n", s.c_str());
        ++warnings;
    };
    if (!cat.exists) {
        std::printf("No %s: the gallery is empty (the door creates an empty catalogue).\n", kCatalogueFile);
        return 0;
    }
    if (cat.bytes.size() % kGalleryRecordSize != 0)
        warning(std::string(kCatalogueFile) + " is " + std::to_string(cat.bytes.size()) + " bytes, not a multiple of " +
                std::to_string(kGalleryRecordSize) + "; the door ignores the last " +
                std::to_string(cat.bytes.size() % kGalleryRecordSize) + " bytes");
    std::vector<std::string> slots = catalogue_slots(cat.bytes);
    // Once set this stays set, so every later name in the first record is reported, not just the
    // one right after the gap.
    bool seen_gap = false;
    int names = 0;
    std::vector<std::string> seen;
    for (size_t i = 0; i < slots.size(); ++i) {
        const std::string where = slot_place(i);
        if (slot_empty(slots[i])) {
            seen_gap = true;
            continue;
        }
        ++names;
        std::string name(trim_blanks(slots[i]));
        // Tested before the gap, so a name gets at most one complaint about its position even when
        // both apply.
        if (i >= static_cast<size_t>(kGallerySlots))
            problem(where + ": " + printable(name) + " lies in a second record (one record of 100 slots only)");
        else if (seen_gap)
            problem(where + ": gap before " + printable(name) + " (the names must be packed from slot 1)");
        ScreenReport info;
        // One call does two jobs: it returns the reason for refusing the slot, empty if there is
        // none, and fills info for the findings below.
        const std::string why = slot_refusal(files, slots[i], info);
        // A bad name stops here: it is not compared with the others, not remembered in seen, and
        // its screen findings are not printed.
        if (!plain_dos_name(name)) {  // the door never opens such a name
            problem(where + ": " + why);
            continue;
        }
        // The name is compared with every earlier one and remembered even if it repeats. A name in
        // three slots thus gives 0 + 1 + 2 = 3 problems.
        for (const std::string& s : seen)
            if (same_name(s, name)) problem(where + ": " + name + " is listed twice");
        seen.push_back(name);
        if (!why.empty()) problem(where + ": " + why);
        if (!info.present) continue;
        for (const Finding& f : info.findings)
            warning(where + ": " + info.file + " " + f.text + (f.fixable ? "; " + fix_hint(name) : ""));
    }
    // names counts every slot in use, bad and repeated names too, over all records.
    if (names > kGallerySlots) problem(std::to_string(names) + " names; the door pages through 100 at most");
    std::printf("%d screen(s), %d problem(s), %d warning(s).\n", names, problems, warnings);
    return problems ? 1 : 0;
}

// All or nothing: the names are gathered in a copy and the catalogue is written once, after the
// last argument has passed. An error on any argument returns before that, so the earlier ones are
// not added either.
int cmd_add(const DosFiles& files, const std::vector<std::string>& args, bool force) {
    const Catalogue cat = read_catalogue(files);
    std::vector<std::string> names = cat.names;
    for (const std::string& arg : args) {
        std::string name = base_of(arg);
        if (!plain_dos_name(name)) {
            std::fprintf(stderr, "glimmer_gallery: bad name \"%s\": a DOS base name of 1 to 8 characters "
                                 "(letters, digits, ! # $ %% & ' ( ) - @ ^ _ ` { } ~)\n", printable(arg).c_str());
            return 1;
        }
        // Names accepted earlier in this same command are already in the list, so giving one twice
        // is refused as well.
        for (const std::string& n : names)
            if (same_name(n, name)) {
                std::fprintf(stderr, "glimmer_gallery: %s is already in the catalogue\n", name.c_str());
                return 1;
            }
        // Checked for each argument, since the list grows as the loop runs: with 99 names and two
        // new ones, the first fits, the second is refused, and neither is written.
        if (names.size() >= static_cast<size_t>(kGallerySlots)) {
            std::fprintf(stderr, "glimmer_gallery: the catalogue is full (100 screens)%s\n",
                         names.size() > static_cast<size_t>(kGallerySlots)
                             ? ("; it holds " + std::to_string(names.size()) + ", see glimmer_gallery check").c_str()
                             : "");
            return 1;
        }
        // The door refuses or spoils such a screen: added only when the sysop insists.
        const ScreenReport screen = inspect_screen(files, name);
        std::vector<std::string> reasons;
        bool fixable = false;
        // The refusal goes in before the findings, so it is the first reason printed.
        if (std::string why = refusal(screen); !why.empty()) reasons.push_back(why);
        for (const Finding& f : screen.findings) {
            reasons.push_back(screen.file + " " + f.text);
            fixable = fixable || f.fixable;
        }
        for (size_t i = 0; i < reasons.size(); ++i) {
            if (force) {
                std::fprintf(stderr, "glimmer_gallery: warning: %s\n", reasons[i].c_str());
            } else {
                // Every reason is printed, but the hint and "nothing added" follow only the last
                // one, so they are said once for each refused screen.
                const bool last = i + 1 == reasons.size();
                const std::string hint = (fixable ? fix_hint(name) + "; " : std::string()) + "--force adds it all the same";
                // The temporary string behind c_str() lives until the end of the full expression,
                // so it is still valid while fprintf runs.
                std::fprintf(stderr, "glimmer_gallery: %s%s\n", reasons[i].c_str(),
                             last ? ("; nothing added (" + hint + ")").c_str() : "");
            }
        }
        // Left until after the loop, so the sysop sees all reasons at once; with force they were
        // only warnings and the name goes in.
        if (!reasons.empty() && !force) return 1;
        names.push_back(name);
    }
    // An empty Loss means the rewrite went through. Otherwise it tells what would have been
    // dropped beyond the request, and the command fails.
    if (Loss loss = write_catalogue(files, cat, names); !loss.empty()) return refuse_loss(cat, names.size(), loss, "added");
    std::printf("%zu screen(s) in the catalogue.\n", names.size());
    return 0;
}

int cmd_remove(const DosFiles& files, const std::vector<std::string>& args) {
    const Catalogue cat = read_catalogue(files);
    std::vector<std::string> names = cat.names;
    // Each time a name is given one slot naming it goes: of a name listed twice, the
    // repeat (the slot check reports) first. The tool never drops what it was not given,
    // and says so when the name is still listed.
    std::vector<std::string> removed;
    for (const std::string& arg : args) {
        std::string name = base_of(arg);
        // The search runs from the end, with i one past the slot looked at, so 0 can mean "not
        // found". Removing A from A, B, A stops at i = 3 and erases index 2, the repeat.
        size_t i = names.size();
        while (i > 0 && !same_name(names[i - 1], name)) --i;
        if (i == 0) {
            // Returning here leaves the catalogue as it was, even if earlier arguments were found,
            // because nothing is written until all are matched.
            std::fprintf(stderr, "glimmer_gallery: %s is not in the catalogue\n", printable(name).c_str());
            return 1;
        }
        names.erase(names.begin() + static_cast<long>(i - 1));
        removed.push_back(name);
    }
    if (Loss loss = write_catalogue(files, cat, names); !loss.empty())
        return refuse_loss(cat, names.size(), loss, "removed");
    // Runs only after the write succeeded, so the slot numbers reported are those of the new,
    // packed list.
    for (size_t r = 0; r < removed.size(); ++r) {
        bool said = false;  // the same name given twice is told of once
        for (size_t k = 0; k < r; ++k) said = said || same_name(removed[k], removed[r]);
        // said also ends this loop, so a name still in several slots is reported once, with the
        // lowest of them.
        for (size_t i = 0; i < names.size() && !said; ++i)
            if (same_name(names[i], removed[r])) {
                std::fprintf(stderr, "glimmer_gallery: %s is still in slot %zu (it was listed more than once); "
                                     "name it again to take that out too\n", printable(names[i]).c_str(), i + 1);
                said = true;
            }
    }
    std::printf("%zu screen(s) in the catalogue.\n", names.size());
    // A name that is still listed is only a notice: the requested removals were made, so the
    // status is 0.
    return 0;
}

}  // namespace gw::gallery
