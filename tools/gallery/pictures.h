// Pictures of screens: a screen's cells drawn in the IBM PC's 8 x 16 font, and the
// contact sheet of a gallery.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gd.h>

#include "platform/screen.h"

namespace gw::gallery {

struct GdImageFree {
    void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};
using Image = std::unique_ptr<gdImage, GdImageFree>;

struct Picture {
    std::string png;
    Image image;
};

// Rows 1..rows of the screen, 640 pixels wide, 16 a row; iCE colours off (the blink
// bit blinks, it does not brighten the background).
std::optional<Picture> draw_cells(const PcScreen& screen, int rows, std::string& error);

// The picture at half its width and height, as PNG (each 2 x 2 pixels averaged, as the
// contact sheet draws its thumbnails).
std::optional<std::string> half_size_png(const Picture& picture, std::string& error);

struct SheetEntry {
    std::string label;
    const Picture* picture;
    bool refused = false;  // framed and labelled in red
};
struct Sheet {
    int columns = 0, rows = 0, width = 0, height = 0;
};
inline constexpr int kThumbWidth = 320, kThumbHeight = 200;
// Each screen's first 25 rows at half size, its label under it, four to a row.
Sheet sheet_layout(size_t count);
bool write_sheet(const std::string& path, const std::vector<SheetEntry>& entries, const Sheet& layout,
                 std::string& error);

bool write_bytes(const std::string& path, std::string_view data, std::string& error);

}  // namespace gw::gallery
