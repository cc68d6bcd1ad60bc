// The tool's commands. Each prints its report on standard output and its refusals on
// standard error, and gives the exit status: 0 done, 1 a problem (nothing half done).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace gw::gallery {

int cmd_list(const DosFiles& files);
int cmd_check(const DosFiles& files);
int cmd_add(const DosFiles& files, const std::vector<std::string>& names, bool force);
int cmd_remove(const DosFiles& files, const std::vector<std::string>& names);
int cmd_fix(const DosFiles& files, const std::vector<std::string>& names);
int cmd_preview(const DosFiles& files, const std::vector<std::string>& names, const std::string& out_dir);
// config: the door's configuration file, whose line 2 names the BBS (else GLIMMER.CFG
// where there is one).
int cmd_web(const DosFiles& files, const std::string& out_dir, const std::optional<std::string>& config);

}  // namespace gw::gallery
