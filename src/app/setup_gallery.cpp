// SETUP.DAT (where the caller records live) and ANSIINFO.DAT (the gallery catalogue).
#include <sys/stat.h>

#include "app/app_state.h"
#include "app/gallery_catalog.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kPathNotFound = 76;

// The host directory that would hold a file of the given host path.
std::string host_parent(const std::string& host) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

}  // namespace

void read_setup(Door& door, BillboardState& bb) {
    std::vector<std::string> lines = split_value_lines(door.machine.files.read_file("SETUP.DAT"), 3);
    if (lines.size() < 3) throw DoorError(kInputPastEnd, "SETUP.DAT: fewer than three lines");
    bb.players_path = Text(trim_blanks(lines[0])) + "PLAYERS.DAT";

    // A prefix naming no directory is found now, before the caller waits at the title.
    struct stat st {};
    std::string dir = host_parent(door.machine.files.host_path(bb.players_path));
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw DoorError(kPathNotFound, "SETUP.DAT: no directory for " + bb.players_path);
}

void load_gallery(Door& door, BillboardState& bb) {
    bb.screens_loaded = 0;
    const DosFiles& files = door.machine.files;
    if (!files.exists("ANSIINFO.DAT")) files.write_file("ANSIINFO.DAT", "");
    // Names are packed in file order, so gaps and further records never leave the
    // viewer a screen without a name.
    std::vector<std::string> names = catalogue_names(files.read_file("ANSIINFO.DAT"));
    for (size_t i = 0; i < names.size(); ++i) bb.screen_files[i + 1] = screen_file_name(names[i]);
    bb.screens_loaded = static_cast<int16_t>(names.size());
}

}  // namespace gw
