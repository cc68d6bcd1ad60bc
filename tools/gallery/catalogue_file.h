// ANSIINFO.DAT as the tool reads and rewrites it. A rewrite packs the names from slot 1
// of one record, and never loses a name the file held that it was not asked to drop.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace gw::gallery {

inline constexpr char kCatalogueFile[] = "ANSIINFO.DAT";

struct Catalogue {
    bool exists = false;
    std::string bytes;
    std::vector<std::string> names;  // every name of every whole record, in file order
};

Catalogue read_catalogue(const DosFiles& files);

// What writing names as the catalogue would lose of what the file holds.
struct Loss {
    std::vector<std::string> past_record;  // names beyond the one record's 100 slots
    std::string tail;  // what the bytes after the last whole record hold, besides blanks and line ends
    bool empty() const { return past_record.empty() && tail.empty(); }
    // "writing it would drop 149 names (N101 to N249)"
    std::string text() const;
};

// Writes names packed from slot 1, in one step (a temporary file renamed over the old
// one), unless that would lose something; then nothing is written and the loss returned.
Loss write_catalogue(const DosFiles& files, const Catalogue& old, const std::vector<std::string>& names);

}  // namespace gw::gallery
