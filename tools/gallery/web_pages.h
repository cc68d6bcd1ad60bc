// The pages of the gallery's web site: the index, a page a screen, the sysop's message,
// their style sheet and key script. Text in, HTML out; nothing here touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/screen_report.h"
#include "platform/screen.h"

namespace gw::gallery {

struct WebScreen {
    int slot = 0;      // its number in the door's viewer
    std::string name;  // as catalogued: a plain DOS name, so never a dot in it
    std::string file;  // the screen file in the door directory
    size_t bytes = 0;
    int lines = 0;
    std::optional<Sauce> sauce;
    int width = 0, height = 0;              // its picture
    int thumb_width = 0, thumb_height = 0;  // and the thumbnail
    std::string text;                       // what a caller reads of it, UTF-8
};

struct WebGallery {
    std::string bbs_name;                // UTF-8; empty where the configuration gives none
    std::vector<WebScreen> screens;      // in catalogue order
    std::optional<std::string> message;  // the sysop's message as coloured_text
};

// Where the files lie in the site, from its top.
inline constexpr char kIndexPage[] = "index.html";
inline constexpr char kMessagePage[] = "sysop.html";
inline constexpr char kStyleSheet[] = "gallery.css";
inline constexpr char kKeyScript[] = "gallery.js";
inline constexpr char kScreensFolder[] = "screens";
std::string page_path(const WebScreen& screen);   // screens/NAME.html
std::string art_path(const WebScreen& screen);    // screens/NAME.png
std::string thumb_path(const WebScreen& screen);  // screens/NAME.thumb.png

std::string index_page(const WebGallery& gallery);
// The page of gallery.screens[i]; previous and next wrap round at the ends.
std::string screen_page(const WebGallery& gallery, size_t i);
std::string message_page(const WebGallery& gallery);
std::string_view style_sheet();
std::string_view key_script();

// Rows 1..rows of a screen as HTML text in the terminal's colours (spans of the style
// sheet's colour classes), rows joined by LF; blinking is shown steady.
std::string coloured_text(const PcScreen& screen, int rows);

}  // namespace gw::gallery
