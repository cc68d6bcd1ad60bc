/*
 * Reads the gallery's catalogue into memory and writes a new list of names over it. The writer is
 * also given the catalogue as it was read, so that it can weigh the old bytes against the new
 * list. A loss that is not empty means the file was left alone, and its text() says why.
 */
#include "gallery/catalogue_file.h"

#include <cstdint>

#include "app/gallery_catalog.h"
#include "gallery/names.h"
#include "platform/text_lines.h"

namespace gw::gallery {

Catalogue read_catalogue(const DosFiles& files) {
    Catalogue c;
    if (!files.exists(kCatalogueFile)) return c;
    c.exists = true;
    c.bytes = files.read_file(kCatalogueFile);
    c.names = catalogue_names(c.bytes, SIZE_MAX);
    return c;
}

std::string Loss::text() const {
    std::string s = "writing it would drop ";
    if (!past_record.empty()) {
        // One name gives "1 name (N101)"; more give the first and the last as a range.
        s += std::to_string(past_record.size()) + (past_record.size() == 1 ? " name (" : " names (") +
             printable(past_record.front());
        if (past_record.size() > 1) s += " to " + printable(past_record.back());
        s += ")";
        if (!tail.empty()) s += " and ";
    }
    if (!tail.empty()) s += "\"" + tail + "\" after its last whole record (which the door ignores)";
    return s;
}

Loss write_catalogue(const DosFiles& files, const Catalogue& old, const std::vector<std::string>& names) {
    Loss loss;
    if (names.size() > static_cast<size_t>(kGallerySlots))
        loss.past_record.assign(names.begin() + kGallerySlots, names.end());
    // An editor's line end or padding after the records is no name; anything else may be.
    const std::string_view tail = std::string_view(old.bytes).substr(old.bytes.size() / kGalleryRecordSize *
                                                                     kGalleryRecordSize);
    // The length 5 is spelled out because the set ends in a NUL, which a plain literal would lose.
    if (tail.find_first_not_of(std::string_view(" \r\n\x1a\0", 5)) != std::string_view::npos)
        loss.tail = printable(trim_blanks(tail));
    if (!loss.empty()) return loss;
    // An empty list makes an empty file, not a record without names.
    files.write_file(kCatalogueFile, names.empty() ? std::string() : catalogue_record(names));
    return loss;
}

}  // namespace gw::gallery
