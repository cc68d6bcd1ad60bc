/*
 * Builds the text of the site's pages, style sheet and key script in memory; nothing here reads or
 * writes a file. The index, screen and message pages each make a body and hand it to page_html,
 * which puts the shared head, bar and footer around it. Plain text from the BBS or the art files
 * is escaped where it is put into HTML, while strings that are HTML already go in as they are.
 * coloured_text makes the message's HTML, and its span classes are the ones the style sheet
 * colours. The key script works through the links of the screen pages.
 */
#include "gallery/web_pages.h"

#include <gatewick/version.h>

#include <array>
#include <cstdio>

#include "platform/cp437.h"

namespace gw::gallery {
namespace {

// Text for HTML, in elements and in quoted attribute values alike.
std::string escaped(std::string_view text) {
    // One pass over the characters, so the & of an entity just written is not escaped again: <b>
    // becomes &lt;b&gt;. Bytes of UTF-8 letters pass through untouched.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// A file name as one part of a relative URL: a DOS name may hold # % & and the like.
std::string url_part(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, because a byte above 127 in a signed char would give a negative index into
    // kHex below.
    for (unsigned char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Two hex digits, high half first: # is 0x23 and becomes %23.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string number(size_t n) { return std::to_string(n); }

// Only 1 takes the singular: "1 screen", but "0 screens".
std::string plural(size_t n, std::string_view one, std::string_view many) {
    return number(n) + " " + std::string(n == 1 ? one : many);
}

// "1,234"
std::string grouped(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The test on i keeps 123456
        // from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A SAUCE date (CCYYMMDD) as <time>, or "" when it is no real date.
std::string date_html(std::string_view ccyymmdd) {
    static constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                            "May",     "June",     "July",      "August",
                                                            "September", "October", "November", "December"};
    if (ccyymmdd.size() != 8) return {};
    // With eight digits and nothing else, the std::stoi calls below cannot throw.
    for (char c : ccyymmdd)
        if (c < '0' || c > '9') return {};
    const int year = std::stoi(std::string(ccyymmdd.substr(0, 4)));
    const int month = std::stoi(std::string(ccyymmdd.substr(4, 2)));
    const int day = std::stoi(std::string(ccyymmdd.substr(6, 2)));
    // February has 29 here so that the leap day passes the range test; the leap test below then
    // decides by the year. 20000229 is a date, 19000229 is not.
    static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[static_cast<size_t>(month - 1)]) return {};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return {};
    // Cut from the digits themselves to keep the leading zeros that datetime needs, while the text
    // for the reader drops them: 19950301 gives 1995-03-01 and "1 March 1995".
    const std::string iso =
        std::string(ccyymmdd.substr(0, 4)) + "-" + std::string(ccyymmdd.substr(4, 2)) + "-" + std::string(ccyymmdd.substr(6, 2));
    return "<time datetime=\"" + iso + "\">" + number(static_cast<size_t>(day)) + " " + kMonths[static_cast<size_t>(month - 1)] +
           " " + number(static_cast<size_t>(year)) + "</time>";
}

// Plain text, not HTML: callers escape it. The SAUCE title wins when there is one, otherwise the
// name in the catalogue stands in, so a page always has a heading.
std::string title_of(const WebScreen& s) {
    if (s.sauce && !s.sauce->title.empty()) return s.sauce->title;
    return s.name;
}

// "by Artist of Group, 14 March 1995" as HTML, or "" when the file names none of them.
std::string by_line(const WebScreen& s) {
    if (!s.sauce) return {};
    const Sauce& c = *s.sauce;
    std::string out;
    if (!c.author.empty()) out = "by " + escaped(c.author);
    // Each part looks at what is there already: a group without an artist takes the "by " itself,
    // and a date alone stands without "by" or a comma.
    if (!c.group.empty()) out += (out.empty() ? "by " : " of ") + escaped(c.group);
    if (const std::string date = date_html(c.date); !date.empty()) out += (out.empty() ? "" : ", ") + date;
    return out;
}

// Plain text as well; page_html escapes it for the title and the bar.
std::string site_title(const WebGallery& g) {
    return g.bbs_name.empty() ? std::string("ANSI gallery") : g.bbs_name + " \u00b7 ANSI gallery";
}

// A whole page: up leads from the page back to the top of the site ("" or "../").
struct Page {
    // Only title is plain text and gets escaped by page_html. links and body are HTML and go in
    // unchanged, so whoever fills them must have escaped their parts.
    std::string title = {};
    std::string up = {};
    std::string links = {};  // further <link> elements of the head
    bool wide = false;
    std::string body = {};   // what <main> holds
};

// Every address written here starts with p.up, which is why the same frame works at the top of the
// site and inside the screens folder.
std::string page_html(const WebGallery& g, const Page& p) {
    std::string h;
    h.reserve(p.body.size() + 2048);
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The version is joined to its neighbours by the compiler, so GATEWICK_VERSION has to be a
    // string literal.
    h += "<meta name=\"generator\" content=\"glimmer_gallery " GATEWICK_VERSION "\">\n";
    h += "<title>" + escaped(p.title) + "</title>\n";
    h += "<link rel=\"stylesheet\" href=\"" + p.up + kStyleSheet + "\">\n";
    h += p.links;
    // defer runs the script after the page has been parsed, but still before DOMContentLoaded,
    // which the script waits for.
    h += "<script src=\"" + p.up + kKeyScript + "\" defer></script>\n";
    h += "</head>\n<body>\n<header class=\"bar\">\n";
    auto bar_link = [&](std::string_view target, const std::string& text) {
        h += "<a href=\"" + p.up + std::string(target) + "\">" + escaped(text) + "</a>\n";
    };
    bar_link(kIndexPage, site_title(g));
    // The page is written only when there is a message, so without one this link would lead
    // nowhere.
    if (g.message) bar_link(kMessagePage, "A message from the sysop");
    h += "</header>\n<main";
    if (p.wide) h += " class=\"wide\"";
    h += ">\n" + p.body + "</main>\n";
    h += "<footer>\n<p>Made by glimmer_gallery (ANSI Glimmerboards " GATEWICK_VERSION
         ") from the bytes the door sends: every screen is drawn as a caller\u2019s terminal shows it, "
         "80 columns of the IBM PC\u2019s characters (code page 437) in 16 colours.</p>\n</footer>\n";
    h += "</body>\n</html>\n";
    return h;
}

}  // namespace

// Paths on disk hold the name as it is, while links to them pass it through url_part: A#1.html is
// reached as A%231.html. The endings here and in the links have to stay the same.
std::string page_path(const WebScreen& s) { return std::string(kScreensFolder) + "/" + s.name + ".html"; }
std::string art_path(const WebScreen& s) { return std::string(kScreensFolder) + "/" + s.name + ".png"; }
std::string thumb_path(const WebScreen& s) { return std::string(kScreensFolder) + "/" + s.name + ".thumb.png"; }

// Lists the screens in the order of g.screens but labels each with its slot, so the numbers shown
// may skip where a slot was left out.
std::string index_page(const WebGallery& g) {
    std::string b;
    b += "<h1>" + escaped(g.bbs_name.empty() ? std::string("ANSI gallery") : g.bbs_name) + "</h1>\n";
    b += "<p class=\"intro\">";
    b += g.bbs_name.empty() ? std::string("This BBS") : escaped(g.bbs_name);
    b += " is a bulletin board system: a computer its callers reach with a terminal program (over telnet today, "
         "over a telephone line once). Its gallery, the ANSI Glimmerboards door, shows them screens of ANSI art, "
         "drawn with the IBM PC\u2019s text characters in 16 colours, one after the other.";
    if (!g.screens.empty()) {
        b += g.screens.size() == 1 ? " Here is the one screen as a caller sees it; choose it"
                                   : " Here are all " + number(g.screens.size()) + " screens as a caller sees them; choose one";
        b += " to see it at full size with its credits and its text.";
    }
    b += "</p>\n";
    if (g.message)
        b += "<p><a href=\"" + std::string(kMessagePage) +
             "\">A message from the sysop</a>: how to get a screen of your own into the gallery.</p>\n";
    b += "<h2>" + plural(g.screens.size(), "screen", "screens") + "</h2>\n";
    if (g.screens.empty()) {
        b += "<p>The gallery is empty just now.</p>\n";
    } else {
        b += "<ul class=\"thumbs\">\n";
        for (const WebScreen& s : g.screens) {
            const std::string title = title_of(s);
            b += "<li>\n<a href=\"" + std::string(kScreensFolder) + "/" + url_part(s.name) + ".html\">";
            b += "<img src=\"" + std::string(kScreensFolder) + "/" + url_part(s.name) + ".thumb.png\" width=\"" +
                 number(static_cast<size_t>(s.thumb_width)) + "\" height=\"" +
                 number(static_cast<size_t>(s.thumb_height)) + "\" alt=\"Screen " + number(static_cast<size_t>(s.slot)) +
                 ", " + escaped(title) + ", at half size\">";
            b += "<span class=\"slot\">" + number(static_cast<size_t>(s.slot)) + "</span> ";
            b += "<span class=\"title\">" + escaped(title) + "</span></a>\n";
            // The name is added only when a SAUCE title has taken its place above; otherwise it
            // would stand there twice.
            if (title != s.name) b += "<p class=\"name\">" + escaped(s.name) + "</p>\n";
            if (const std::string by = by_line(s); !by.empty()) b += "<p class=\"by\">" + by + "</p>\n";
            b += "</li>\n";
        }
        b += "</ul>\n";
    }
    return page_html(g, {.title = site_title(g), .up = "", .wide = true, .body = b});
}

// i must be a valid index into g.screens: it is not checked, and with no screens the remainder
// below would divide by zero.
std::string screen_page(const WebGallery& g, size_t i) {
    const WebScreen& s = g.screens[i];
    const size_t n = g.screens.size();
    // The pager goes round in a ring. Adding n before taking 1 away keeps the unsigned sum from
    // wrapping below zero: of 5 screens, i = 0 gives (0 + 5 - 1) % 5 = 4, the last. A single
    // screen is its own neighbour on both sides.
    const WebScreen& prev = g.screens[(i + n - 1) % n];
    const WebScreen& next = g.screens[(i + 1) % n];
    // Pages link each other from inside screens/.
    const std::string prev_href = url_part(prev.name) + ".html", next_href = url_part(next.name) + ".html";
    const std::string title = title_of(s);

    std::string b;
    b += "<nav class=\"pager\" aria-label=\"The gallery\">\n";
    // The key script finds this link and the next one by their rel, so renaming or dropping it
    // stops the arrow keys.
    b += "<a href=\"" + prev_href + "\" rel=\"prev\">\u2190 Previous" + std::string(i == 0 ? " (the last)" : "") + "</a>\n";
    b += "<a href=\"../" + std::string(kIndexPage) + "\">All screens</a>\n";
    b += "<a href=\"" + next_href + "\" rel=\"next\">Next" + std::string(i + 1 == n ? " (the first)" : "") +
         " \u2192</a>\n";
    b += "</nav>\n";
    b += "<h1>" + escaped(title) + "</h1>\n";
    b += "<div class=\"art\"><img src=\"" + url_part(s.name) + ".png\" width=\"" + number(static_cast<size_t>(s.width)) +
         "\" height=\"" + number(static_cast<size_t>(s.height)) + "\" alt=\"" + escaped(title) +
         ": ANSI art, its text follows below\"></div>\n";
    // Hidden until the key script shows it, so a reader without scripts is not told of keys that
    // do nothing.
    b += "<p class=\"keys\" id=\"keys\" hidden>Keys: <kbd>\u2190</kbd> previous, <kbd>\u2192</kbd> next "
         "(or <kbd>P</kbd> and <kbd>N</kbd>, as in the door).</p>\n";
    b += "<dl class=\"credits\">\n";
    // Takes HTML, so plain values are escaped by the caller. An empty one leaves out the whole
    // row, which is how missing SAUCE fields and unreal dates disappear.
    auto credit = [&](std::string_view what, const std::string& html) {
        if (!html.empty()) b += "<dt>" + std::string(what) + "</dt><dd>" + html + "</dd>\n";
    };
    if (s.sauce) {
        credit("Title", escaped(s.sauce->title));
        credit("Artist", escaped(s.sauce->author));
        credit("Group", escaped(s.sauce->group));
        credit("Date", date_html(s.sauce->date));
    }
    credit("File", escaped(s.file) + ", " + grouped(s.bytes) + (s.bytes == 1 ? " byte, " : " bytes, ") +
                       plural(static_cast<size_t>(s.lines), "line", "lines"));
    // Two counts: the slot as the viewer numbers it, and the place among the screens of this site.
    // They differ once a slot before this one was left out.
    credit("In the door", "screen " + number(static_cast<size_t>(s.slot)) + " of the viewer, " + number(i + 1) +
                              " of " + number(n) + " here");
    b += "</dl>\n";
    b += "<h2>The screen as text</h2>\n<pre class=\"text\">" + escaped(s.text) + "</pre>\n";

    // These are link elements of the head; the key script looks for a elements only and does not
    // pick them up.
    std::string links = "<link rel=\"prev\" href=\"" + prev_href + "\">\n<link rel=\"next\" href=\"" + next_href + "\">\n";
    return page_html(g, {.title = title + " \u2014 " + site_title(g), .up = "../", .links = links, .body = b});
}

std::string message_page(const WebGallery& g) {
    // The message is not escaped here: coloured_text has already done it, and a second time would
    // show its spans as text.
    std::string b = "<h1>A message from the sysop</h1>\n<pre class=\"term\">" + g.message.value_or("") + "</pre>\n";
    return page_html(g, {.title = "A message from the sysop \u2014 " + site_title(g), .up = "", .body = b});
}

// Gives HTML for rows 1 to rows, one line each, with a span around each run of cells of the same
// colours. Rows and columns count from 1, and rows must not go past the screen's last.
std::string coloured_text(const PcScreen& screen, int rows) {
    std::string out;
    for (int row = 1; row <= rows; ++row) {
        if (row > 1) out += '\n';
        int last = 0;  // the last column that is not a blank on black
        for (int col = 1; col <= PcScreen::kCols; ++col) {
            const Cell& c = screen.at(row, col);
            const bool blank = c.ch == 0 || c.ch == ' ' || c.ch == 255;
            // A blank still counts when its background (bits 4 to 6) is not black, because it
            // shows as a coloured block. A row with nothing to show keeps last at 0 and becomes an
            // empty line.
            if (!blank || (c.attr & 0x70) != 0) last = col;
        }
        // Starts afresh on every row, and the span is closed at the row's end, so no span reaches
        // across a line break.
        int open = 0x07;  // the colours of the span open now; 0x07 (the terminal's own) is no span
        for (int col = 1; col <= last; ++col) {
            const Cell& c = screen.at(row, col);
            // Bit 7 is dropped, so 0x8F and 0x0F look alike and share one span.
            const int attr = c.attr & 0x7F;
            if (attr != open) {
                if (open != 0x07) out += "</span>";
                open = attr;
                if (attr != 0x07) {
                    // The low four bits are the text colour, the next three the background: 0x1E
                    // gives class "f14 b1" and 0x0C just "f12". Black needs no class because the
                    // pre is black already.
                    out += "<span class=\"f" + number(static_cast<size_t>(attr & 15));
                    if (attr >> 4) out += " b" + number(static_cast<size_t>(attr >> 4));
                    out += "\">";
                }
            }
            // Codes 0 and 255 are written as a plain space. The glyph is escaped since the art may
            // well hold < or &.
            out += escaped(kCp437Glyphs[c.ch == 0 || c.ch == 255 ? ' ' : c.ch]);
        }
        if (open != 0x07) out += "</span>";
    }
    return out;
}

// The classes f0 to f15 and b1 to b7 belong to coloured_text, and the colour of pre equals f7,
// which is what text without a span relies on. The view points at a literal and stays valid for
// the whole run. Inside it, a closing bracket followed directly by a double quote would end the
// raw string.
std::string_view style_sheet() {
    return R"(/* The gallery's pages: dark as a BBS terminal; the art is never wider than the window. */
:root { color-scheme: dark; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0; background: #101018; color: #dadada;
       font: 16px/24px system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
a { color: #55ffff; }
a:hover, a:focus { color: #ffff55; }
.bar { display: flex; flex-wrap: wrap; gap: 4px 24px; padding: 8px 16px; background: #0000aa; }
.bar a { color: #ffffff; font-weight: bold; text-decoration: none; }
.bar a:hover, .bar a:focus { text-decoration: underline; }
main { max-width: 712px; margin: 0 auto; padding: 16px; }
main.wide { max-width: 1072px; }
h1 { font-size: 28px; line-height: 36px; margin: 8px 0; overflow-wrap: anywhere; }
h2 { font-size: 20px; line-height: 28px; margin: 24px 0 8px; }
p { margin: 8px 0; }
.by, .name { color: #aaaaaa; overflow-wrap: anywhere; }
.pager { display: flex; flex-wrap: wrap; justify-content: space-between; gap: 8px 16px; margin: 0 0 8px; }
.art { margin: 16px 0; }
.art img { display: block; max-width: 100%; height: auto; margin: 0 auto; background: #000000; }
@media (min-width: 720px) { .art img { image-rendering: pixelated; } }
.keys { color: #aaaaaa; }
@media (hover: none) and (pointer: coarse) { .keys { display: none; } }
kbd { padding: 0 4px; border: 1px solid #555555; border-radius: 3px; font: inherit; }
.credits { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; margin: 16px 0; }
.credits dt { color: #aaaaaa; }
.credits dd { margin: 0; overflow-wrap: anywhere; }
.thumbs { list-style: none; margin: 16px 0; padding: 0; display: grid; gap: 24px;
          grid-template-columns: repeat(auto-fill, minmax(min(100%, 320px), 1fr)); }
.thumbs li { min-width: 0; }
.thumbs a { display: block; text-decoration: none; }
.thumbs img { display: block; max-width: 100%; height: auto; margin-bottom: 8px; background: #000000; }
.thumbs .slot { display: inline-block; min-width: 32px; padding: 0 6px; margin-right: 4px; text-align: center;
                background: #0000aa; color: #ffffff; }
.thumbs .title { text-decoration: underline; overflow-wrap: anywhere; }
.thumbs p { margin: 4px 0; }
pre { margin: 0; padding: 8px; background: #000000; color: #aaaaaa; overflow-x: auto;
      font: 14px/18px "DejaVu Sans Mono", "Cascadia Mono", Consolas, "Liberation Mono", monospace; }
pre.term { white-space: pre-wrap; overflow-wrap: anywhere; }
footer { max-width: 1072px; margin: 0 auto; padding: 0 16px 16px; color: #aaaaaa; font-size: 14px; }
.f0 { color: #000000; } .f1 { color: #0000aa; } .f2 { color: #00aa00; } .f3 { color: #00aaaa; }
.f4 { color: #aa0000; } .f5 { color: #aa00aa; } .f6 { color: #aa5500; } .f7 { color: #aaaaaa; }
.f8 { color: #555555; } .f9 { color: #5555ff; } .f10 { color: #55ff55; } .f11 { color: #55ffff; }
.f12 { color: #ff5555; } .f13 { color: #ff55ff; } .f14 { color: #ffff55; } .f15 { color: #ffffff; }
.b1 { background: #0000aa; } .b2 { background: #00aa00; } .b3 { background: #00aaaa; }
.b4 { background: #aa0000; } .b5 { background: #aa00aa; } .b6 { background: #aa5500; } .b7 { background: #aaaaaa; }
)";
}

// A key pressed with Alt, Ctrl, Meta or Shift is left to the browser, so Alt+Left still goes back;
// capital P and N therefore count only with Caps Lock on. The default action is stopped only after
// a link is found, so on the index and message pages, which have no pager, the arrows scroll as
// usual. The style sheet keeps the line about keys hidden on touch screens even after the script
// shows it.
std::string_view key_script() {
    return R"(// Left and Right (or P and N, the door's own keys) go to the previous and next screen;
// without scripts the page's links do the same.
"use strict";
document.addEventListener("keydown", function (event) {
  if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  var target = event.target;
  if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName))) return;
  var rel = { ArrowLeft: "prev", ArrowRight: "next", p: "prev", P: "prev", n: "next", N: "next" }[event.key];
  var link = rel && document.querySelector('a[rel="' + rel + '"]');
  if (!link) return;
  event.preventDefault();
  window.location.href = link.href;
});
document.addEventListener("DOMContentLoaded", function () {
  var keys = document.getElementById("keys");
  if (keys) keys.hidden = false;
});
)";
}

}  // namespace gw::gallery
