// SETUP.DAT (where the caller records live) and ANSIINFO.DAT (the gallery catalogue).
#include "app/app_state.h"
#include "app/gallery_catalog.h"
#include "platform/text_lines.h"

namespace gw {
namespace {

constexpr int16_t kInputPastEnd = 62;

}  // namespace

void read_setup(Door& door, BillboardState& bb) {
    std::vector<std::string> lines = split_value_lines(door.machine.files.read_text("SETUP.DAT"), 3);
    if (lines.size() < 3) throw DoorError(kInputPastEnd, "SETUP.DAT: fewer than three lines");
    // A prefix naming no directory is not checked here: the caller-record look-up
    // after the title finds it when it opens the file.
    bb.players_path = Text(trim_blanks(lines[0])) + "PLAYERS.DAT";
}

void load_gallery(Door& door, BillboardState& bb) {
    bb.screens_loaded = 0;
    const DosFiles& files = door.machine.files;
    // Created by appending nothing, so a catalogue another node or the sysop's tool put
    // there a moment ago is never truncated.
    if (!files.exists("ANSIINFO.DAT")) files.append_file("ANSIINFO.DAT", "");
    // Names are packed in file order, so gaps and further records never leave the
    // viewer a screen without a name.
    std::vector<std::string> names = catalogue_names(files.read_file("ANSIINFO.DAT"));
    for (size_t i = 0; i < names.size(); ++i) bb.screen_files[i + 1] = screen_file_name(names[i]);
    bb.screens_loaded = static_cast<int16_t>(names.size());
}

}  // namespace gw
