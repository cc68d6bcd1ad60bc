#include "dropfiles/registry.h"

#include <iterator>

#include "dropfiles/callinfo_bbs.h"
#include "dropfiles/door32_sys.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/dorinfo_def.h"
#include "dropfiles/gtuser_bbs.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/sfdoors_dat.h"
#include "dropfiles/tribbs_sys.h"
#include "dropfiles/userinfo_dat.h"

namespace gw {
namespace {

bool ends_with(std::string_view path, std::string_view end) {
    return path.size() >= end.size() && path.substr(path.size() - end.size()) == end;
}

bool last12_contains_dorinfo(std::string_view path) {
    std::string_view tail = path.size() > 12 ? path.substr(path.size() - 12) : path;
    return tail.find("DORINFO") != std::string_view::npos;
}

// In the order the endings are tested; the first that holds decides.
const DropFormat kFormats[] = {
    {kPcboardSys, "PCBOARD.SYS", [](std::string_view p) { return ends_with(p, "PCBOARD.SYS"); },
     read_pcboard_sys, write_pcboard_sys},
    {kUsersSys, "USERS.SYS", [](std::string_view p) { return ends_with(p, "USERS.SYS"); },
     read_users_sys, write_users_sys},
    {kDoorSys, "DOOR.SYS", [](std::string_view p) { return ends_with(p, "DOOR.SYS"); },
     read_door_sys, write_door_sys},
    {kCallinfoBbs, "CALLINFO.BBS", [](std::string_view p) { return ends_with(p, "CALLINFO.BBS"); },
     read_callinfo_bbs, write_callinfo_bbs},
    {kDorinfoDef, "DORINFOx.DEF", last12_contains_dorinfo, read_dorinfo_def, write_dorinfo_def},
    {kSfdoorsDat, "SFDOORS.DAT", [](std::string_view p) { return ends_with(p, "SFDOORS.DAT"); },
     read_sfdoors_dat, write_sfdoors_dat},
    {kUserinfoDat, "USERINFO.DAT", [](std::string_view p) { return ends_with(p, "USERINFO.DAT"); },
     read_userinfo_pair, write_userinfo_dat},  // DOOR.SYS beside it first, then USERINFO.DAT
    {kGtuserBbs, "GTUSER.BBS", [](std::string_view p) { return ends_with(p, "GTUSER.BBS"); },
     read_gtuser_bbs, nullptr},  // configuration lines 5 and 6 are start-up's
    {kTribbsSys, "TRIBBS.SYS", [](std::string_view p) { return ends_with(p, "TRIBBS.SYS"); },
     read_tribbs_sys, write_tribbs_sys},
    // Last: no path that passes a test above can end in DOOR32.SYS (nor can "DORINFO" fit
    // in the two characters before it), so the order above is unchanged. Not written back.
    {kDoor32Sys, "DOOR32.SYS", [](std::string_view p) { return ends_with(p, "DOOR32.SYS"); },
     read_door32_sys, nullptr},
};

}  // namespace


const DropFormat* choose_drop_format(std::string_view upper_path) {
    for (const DropFormat& f : kFormats)
        if (f.matches(upper_path)) return &f;
    return nullptr;
}

const DropFormat* drop_format_for_type(int16_t type) {
    for (const DropFormat& f : kFormats)
        if (f.type == type) return &f;
    return nullptr;
}

std::string drop_format_names() {
    std::string names;
    const size_t count = std::size(kFormats);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) names += i + 1 == count ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}

}  // namespace gw
