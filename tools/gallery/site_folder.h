// A folder of generated files (the gallery's web site) replaced whole or not at all.
// The new files are written into a new folder inside it first; only when every one is
// written are they swapped in, each in one step, the old ones kept until the last is
// in (a failure puts them all back). A list in the folder (.glimmer_gallery) names what
// the tool made: files it made before and makes no more are removed, files it never made
// are left alone, and a new file that would take the place of one of those is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gw::gallery {

struct SiteFile {
    std::string path;  // from the top of the folder, "/" between parts: "screens/A.png"
    std::string bytes;
};

struct SiteWrite {
    std::string error;  // empty when the folder holds the new files
    size_t removed = 0;  // files of the old site that went
    uint64_t bytes = 0;  // of the new files
};

inline constexpr char kSiteList[] = ".glimmer_gallery";

// Makes the folder when it is missing. Waits for another run on the same folder to end.
SiteWrite replace_site(const std::string& folder, const std::vector<SiteFile>& files);

}  // namespace gw::gallery
