/*
 * Draws screens as PNG pictures and arranges their thumbnails on one contact sheet. draw_cells
 * hands a cell buffer to libansilove and keeps the result twice, as PNG bytes and as a decoded gd
 * image; half_size_png and write_sheet sample that image and leave it unchanged. write_sheet needs
 * the layout that sheet_layout gives for the same number of entries, since both place cells by the
 * same constants. Failures come back as an empty optional or false, with the reason in error.
 */
#include "gallery/pictures.h"

#include <ansilove.h>
#include <gdfonts.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gw::gallery {
namespace {

// The grid's measures in pixels, shared by sheet_layout and write_sheet. A refused screen's frame
// reaches kFrame + 1 = 3 pixels out on each side, so kGap has to stay larger than that.
constexpr int kSheetColumns = 4;
constexpr int kScreenWidth = 640, kScreenHeight = 400;
constexpr int kGap = 10, kLabelHeight = 18, kFrame = 2;

}  // namespace

// rows must lie within the screen, as at() is asked for rows 1 to rows and columns from 1, with no
// check here.
std::optional<Picture> draw_cells(const PcScreen& screen, int rows, std::string& error) {
    // A BIN picture: character and attribute byte of each cell, row by row.
    std::string cells;
    cells.reserve(static_cast<size_t>(rows) * PcScreen::kCols * 2);
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= PcScreen::kCols; ++col) {
            cells += static_cast<char>(screen.at(row, col).ch);
            cells += static_cast<char>(screen.at(row, col).attr);
        }
    ansilove_ctx ctx;
    ansilove_options options;
    if (ansilove_init(&ctx, &options) != 0) {
        error = "cannot start the renderer";
        return std::nullopt;
    }
    // The renderer reads the cells in place; they stay ours (nothing was mapped).
    ctx.buffer = reinterpret_cast<uint8_t*>(cells.data());
    ctx.length = cells.size();
    // A zero maplen tells the library that the buffer is no file mapping, so the clean-up does not
    // unmap it.
    ctx.maplen = 0;
    options.columns = PcScreen::kCols;
    options.font = ANSILOVE_FONT_CP437;
    // Eight pixels a character instead of the nine of VGA text mode; this gives the 640 pixels
    // that write_sheet scales from.
    options.bits = 8;
    options.icecolors = false;
    std::optional<Picture> picture;
    if (ansilove_binary(&ctx, &options) == 0 && ctx.png.buffer && ctx.png.length > 0) {
        Picture p;
        p.png.assign(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length));
        // The PNG is decoded again because the thumbnails need pixels to sample. A picture is
        // returned only when this works, so a Picture from here has both its parts.
        p.image.reset(gdImageCreateFromPngPtr(ctx.png.length, ctx.png.buffer));
        if (p.image)
            picture = std::move(p);
        else
            error = "the renderer gave no readable picture";
    } else {
        // The message is copied into error while ctx is still in use, before the clean-up below.
        const char* why = ansilove_error(&ctx);
        error = std::string("cannot be drawn: ") + (why ? why : "renderer error");
    }
    // cells owns these bytes, so the context lets go of them before it is cleaned. The PNG needs
    // no such care: p.png holds its own copy by now.
    ctx.buffer = nullptr;
    ctx.length = 0;
    ansilove_clean(&ctx);
    return picture;
}

std::optional<std::string> half_size_png(const Picture& picture, std::string& error) {
    gdImagePtr src = picture.image.get();
    // Halves round down, 640 x 400 giving 320 x 200, and a side of one pixel stays 1, since gd
    // makes no picture of size 0.
    const int w = std::max(1, gdImageSX(src) / 2), h = std::max(1, gdImageSY(src) / 2);
    // True colour until the copy is done: averaging gives colours that the source's palette may
    // lack.
    Image half(gdImageCreateTrueColor(w, h));
    if (!half) {
        error = "cannot make a picture of " + std::to_string(w) + "x" + std::to_string(h);
        return std::nullopt;
    }
    gdImageCopyResampled(half.get(), src, 0, 0, 0, 0, w, h, gdImageSX(src), gdImageSY(src));
    // The averaged colours fit a palette well enough for a thumbnail, at half the bytes.
    gdImageTrueColorToPalette(half.get(), 0, 256);
    int size = 0;
    void* png = gdImagePngPtr(half.get(), &size);
    if (!png) {
        error = "cannot encode a picture of " + std::to_string(w) + "x" + std::to_string(h);
        return std::nullopt;
    }
    // gd allocated the encoded bytes, so they are copied out and then given back with gdFree.
    std::string bytes(static_cast<const char*>(png), static_cast<size_t>(size));
    gdFree(png);
    return bytes;
}

bool write_bytes(const std::string& path, std::string_view data, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose may change errno, so a failed fwrite's reason is saved first. The close is tested
    // before written so that it happens in either case, and it can fail by itself when buffered
    // bytes are flushed.
    const int err = errno;
    if (std::fclose(f) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : err);
        return false;
    }
    return true;
}

// Rows round up and a single short row narrows the sheet: 5 screens give 4 columns, 2 rows and
// 1330 x 466 pixels, 1 screen a width of 340. A count of 0 leaves a 10 x 10 sheet with no cells.
Sheet sheet_layout(size_t count) {
    Sheet s;
    s.columns = static_cast<int>(std::min<size_t>(count, kSheetColumns));
    s.rows = static_cast<int>((count + kSheetColumns - 1) / kSheetColumns);
    s.width = kGap + s.columns * (kThumbWidth + kGap);
    s.height = kGap + s.rows * (kThumbHeight + kLabelHeight + kGap);
    return s;
}

// Every entry's picture must be non-null and hold an image; neither is tested here.
bool write_sheet(const std::string& path, const std::vector<SheetEntry>& entries, const Sheet& layout,
                 std::string& error) {
    Image sheet(gdImageCreateTrueColor(layout.width, layout.height));
    if (!sheet) {
        error = "cannot make a picture of " + std::to_string(layout.width) + "x" + std::to_string(layout.height);
        return false;
    }
    const int background = gdImageColorAllocate(sheet.get(), 0x30, 0x30, 0x30);
    const int black = gdImageColorAllocate(sheet.get(), 0, 0, 0);
    const int label = gdImageColorAllocate(sheet.get(), 0xc0, 0xc0, 0xc0);
    const int refused = gdImageColorAllocate(sheet.get(), 0xe0, 0x30, 0x30);
    gdImageFilledRectangle(sheet.get(), 0, 0, layout.width - 1, layout.height - 1, background);
    gdFontPtr font = gdFontGetSmall();
    for (size_t i = 0; i < entries.size(); ++i) {
        const SheetEntry& e = entries[i];
        // Entry 5 falls in column 1 of row 1, at x = 340, y = 238.
        const int x = kGap + static_cast<int>(i % kSheetColumns) * (kThumbWidth + kGap);
        const int y = kGap + static_cast<int>(i / kSheetColumns) * (kThumbHeight + kLabelHeight + kGap);
        // The frame lies in the gap around the thumbnail, so the picture stays whole.
        if (e.refused)
            gdImageFilledRectangle(sheet.get(), x - kFrame - 1, y - kFrame - 1, x + kThumbWidth + kFrame,
                                   y + kThumbHeight + kFrame, refused);
        // Black fills whatever a short screen leaves empty: 10 rows are 160 pixels high and cover
        // 80 of the 200.
        gdImageFilledRectangle(sheet.get(), x, y, x + kThumbWidth - 1, y + kThumbHeight - 1, black);
        gdImagePtr src = e.picture->image.get();
        const int src_w = std::min(gdImageSX(src), kScreenWidth);
        // Anything below 400 pixels, 25 rows, is cut off and not squeezed in.
        const int src_h = std::min(gdImageSY(src), kScreenHeight);
        gdImageCopyResampled(sheet.get(), src, x, y, 0, 0, src_w * kThumbWidth / kScreenWidth,
                             src_h * kThumbHeight / kScreenHeight, src_w, src_h);
        std::string text = e.label;
        // The font has a fixed width, so length times width centres the label: 8 characters of 6
        // pixels start 136 pixels into the cell.
        const int text_w = static_cast<int>(text.size()) * font->w;
        gdImageString(sheet.get(), font, x + (kThumbWidth - text_w) / 2,
                      y + kThumbHeight + (kLabelHeight - font->h) / 2,
                      reinterpret_cast<unsigned char*>(text.data()), e.refused ? refused : label);
    }
    int size = 0;
    void* png = gdImagePngPtr(sheet.get(), &size);
    if (!png) {
        error = "cannot encode " + path;
        return false;
    }
    // The result is held in ok so that png is freed whether or not the write worked.
    const bool ok = write_bytes(path, std::string_view(static_cast<const char*>(png), static_cast<size_t>(size)), error);
    gdFree(png);
    return ok;
}

}  // namespace gw::gallery
