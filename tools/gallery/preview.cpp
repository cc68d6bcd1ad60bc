// preview: each screen as a caller's terminal shows it, and the gallery's contact sheet.
#include <cstdio>
#include <filesystem>

#include "app/gallery_catalog.h"
#include "gallery/caller_terminal.h"
#include "gallery/catalogue_file.h"
#include "gallery/commands.h"
#include "gallery/names.h"
#include "gallery/pictures.h"
#include "gallery/screen_report.h"

namespace gw::gallery {

// Works in two passes: the first writes a PNG for each screen and keeps the picture, the second
// builds the sheet from the pictures kept. A screen that cannot be shown is reported and left out
// while the others go on, but it still makes the exit status 1.
int cmd_preview(const DosFiles& files, const std::vector<std::string>& args, const std::string& out_dir) {
    std::vector<std::string> names;
    if (args.empty())
        names = catalogue_names(read_catalogue(files).bytes);
    else
        for (const std::string& arg : args) names.push_back(base_of(arg));
    if (names.empty()) {
        std::printf("The catalogue is empty: nothing to preview.\n");
        // Returns before the directory is made, so an empty catalogue leaves nothing behind.
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    // ec is tested first because this form of is_directory may throw.
    if (ec || !std::filesystem::is_directory(out_dir)) {
        std::fprintf(stderr, "glimmer_gallery: cannot make the directory %s: %s\n", out_dir.c_str(),
                     ec ? ec.message().c_str() : "not a directory");
        return 1;
    }
    int skipped = 0;
    auto skip = [&](const std::string& what) {
        std::fprintf(stderr, "glimmer_gallery: %s; skipped\n", what.c_str());
        ++skipped;
    };
    struct Shot {
        std::string name;
        Picture picture;
        // The viewer's count, not the rows drawn; the second pass decides from it which entries
        // are marked as refused.
        int lines;
    };
    std::vector<Shot> shots;
    for (const std::string& name : names) {
        // Comes before the name is used to find the screen and to build the path of its PNG.
        if (!plain_dos_name(name)) {
            skip("\"" + printable(name) + "\" is not a plain DOS file name (the door never opens it)");
            continue;
        }
        const ScreenReport screen = inspect_screen(files, name);
        // refusal() would not do here, since it also rejects a screen that is only too long; such
        // a screen is drawn and marked instead.
        if (!screen.present) {
            skip("missing file " + screen.file);
            continue;
        }
        if (!screen.error.empty()) {
            skip(screen.file + " cannot be read: " + screen.error);
            continue;
        }
        const PcScreen seen = caller_sees(screen.bytes);
        std::string error;
        // Only the rows rows_drawn gives are rendered, so the PNG's height varies from screen to
        // screen.
        std::optional<Picture> picture = draw_cells(seen, rows_drawn(seen), error);
        if (!picture) {
            skip(screen.file + " " + error);
            continue;
        }
        const std::string path = out_dir + "/" + name + ".png";
        if (!write_bytes(path, picture->png, error)) {
            skip(error);
            continue;
        }
        std::string note;
        if (screen_too_long(screen.lines))
            note = " (the door refuses it: " + std::to_string(screen.lines - kMaxScreenLines) + " line(s) too long)";
        std::printf("%s: %s, %dx%d%s\n", screen.file.c_str(), path.c_str(), gdImageSX(picture->image.get()),
                    gdImageSY(picture->image.get()), note.c_str());
        // Moves the picture out, so the line that prints its size has to come before this one.
        shots.push_back({name, std::move(*picture), screen.lines});
    }
    // With each screen skipped there is no sheet, and the status below is 1.
    if (!shots.empty()) {
        std::vector<SheetEntry> entries;
        for (const Shot& s : shots) {
            const bool refused = screen_too_long(s.lines);
            std::string label = printable(s.name);
            if (refused) label += "  refused: " + std::to_string(s.lines - kMaxScreenLines) + " line(s) too long";
            // Keeps the address of a picture inside shots, so shots must not grow or go away
            // before write_sheet is done.
            entries.push_back({label, &s.picture, refused});
        }
        const Sheet layout = sheet_layout(entries.size());
        const std::string path = out_dir + "/gallery.png";
        std::string error;
        if (!write_sheet(path, entries, layout, error)) {
            std::fprintf(stderr, "glimmer_gallery: %s\n", error.c_str());
            // The PNGs of the single screens stay in the directory when only the sheet fails.
            return 1;
        }
        std::printf("%s: %zu screen(s), %d column(s) x %d row(s) of %dx%d thumbnails, %dx%d\n", path.c_str(),
                    entries.size(), layout.columns, layout.rows, kThumbWidth, kThumbHeight, layout.width,
                    layout.height);
    }
    return skipped ? 1 : 0;
}

}  // namespace gw::gallery
