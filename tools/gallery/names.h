// Screen names as the sysop types them and as the tool prints them.
#pragma once

#include <string>
#include <string_view>

namespace gw::gallery {

// The name without a trailing ".ANS" (any case): "mybbs.ans" -> "mybbs".
std::string base_of(std::string_view arg);
// Names the door would take for one screen file: equal but for the case of a-z.
bool same_name(std::string_view a, std::string_view b);
// The bytes with every control character and every byte above 126 as \xNN, so a
// broken slot prints as what it holds.
std::string printable(std::string_view bytes);

}  // namespace gw::gallery
