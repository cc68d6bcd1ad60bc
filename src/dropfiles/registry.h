// The drop-file formats: the choice by the path's ending, in order, and each format's
// reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/door.h"

namespace gw {

struct DropFormat {
    int16_t type;
    const char* name;                       // "DOOR.SYS"
    bool (*matches)(std::string_view path);  // on the trimmed, upper-cased path
    void (*read)(Door&);                     // null: no reader built
    void (*write)(Door&);                    // null: the format has no writer
};

// The first format whose test holds, or null.
const DropFormat* choose_drop_format(std::string_view upper_path);
const DropFormat* drop_format_for_type(int16_t type);
// Every format's name in table order, for the sysop ("PCBOARD.SYS, ... or DOOR32.SYS").
std::string drop_format_names();

}  // namespace gw
