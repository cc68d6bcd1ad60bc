// The gallery's web site: made by the built tool from the demo gallery and from a gallery
// of odd screens, opened in a real headless Chromium, every page checked by tidy, and the
// folder it replaces kept whole when a run fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_browser.h"

namespace {

namespace fs = std::filesystem;
using gw::test::HeadlessBrowser;
using gw::test::Json;

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Output {
    int status = -1;
    std::string out;  // standard output and error
};

Output run_command(const std::string& command) {
    Output r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

// Every file under a folder (hidden ones too), from its top, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_file(e.path());
    return files;
}

std::string catalogue(const std::vector<std::string>& slots) {
    std::string c;
    for (std::string slot : slots) {
        slot.resize(8, ' ');
        c += slot;
    }
    c.resize(800, ' ');
    return c;
}

std::string field(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// A SAUCE record after the Ctrl-Z that ends what the door shows.
std::string sauce(const std::string& title, const std::string& author, const std::string& group,
                  const std::string& date, int lines) {
    std::string r = "SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8);
    r += std::string(4, '\0');                                  // file size (not needed)
    r += '\x01';                                                // character
    r += '\x01';                                                // ANSi
    r += std::string("\x50\x00", 2);                            // 80 columns
    r += static_cast<char>(lines) + std::string(1, '\0');       // lines
    r += std::string(4, '\0') + std::string(1, '\0') + std::string(1, '\0') + std::string(22, '\0');
    return "\x1a" + r;
}

std::string rows_of(int lines, const std::string& colour) {
    std::string s;
    for (int i = 1; i <= lines; ++i) s += colour + "row " + std::to_string(i) + " \xdb\xb2\xb1\xb0\r\n";
    return s;
}

struct Site : ::testing::Test {
    fs::path root, door, site;
    void SetUp() override {
        char tmpl[] = "/tmp/gallery-web-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        door = root / "door";
        site = root / "site";
        fs::create_directory(door);
    }
    void TearDown() override { fs::remove_all(root); }

    Output tool(const std::string& args) { return run_command(std::string(GW_GALLERY_TOOL) + " --dir " + quoted(door) + " " + args); }
    Output web(const fs::path& out) { return tool("web " + quoted(out)); }

    void demo() {
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(GW_SOURCE_DIR) / "demo"))
            if (e.is_regular_file()) fs::copy_file(e.path(), door / e.path().filename());
    }

    // SAUCE and none, a byte-order mark, 19 lines and 20, a missing file, a bad name, a
    // name a URL must escape, rows drawn out of order, a name listed twice.
    void odd() {
        write_file(door / "SAUCED.ANS", rows_of(5, "\x1b[1;33;44m") + "\x1b[0m" +
                                            sauce("Caf\x82 <Ansi> & co", "Ann", "Grp&Co", "19950314", 5));
        write_file(door / "PLAIN.ANS", "plain text\r\nno credits\r\n");
        write_file(door / "BOM.ANS", "\xEF\xBB\xBFHello\r\n");
        write_file(door / "NINETEEN.ANS", rows_of(19, "\x1b[0;32m"));
        write_file(door / "TWENTY.ANS", rows_of(20, "\x1b[0;31m"));
        write_file(door / "R&D#1%.ANS", "\x1b[1;35mR&D <#1> 100%\r\n");
        write_file(door / "ORDER.ANS", "\x1b[3;1Hthird\x1b[1;1Hfirst\r\n");
        write_file(door / "ANSIINFO.DAT", catalogue({"SAUCED", "PLAIN", "BOM", "NINETEEN", "TWENTY", "GONE", "A.B",
                                                     "R&D#1%", "ORDER", "plain"}));
    }
};

// ---- In the browser ------------------------------------------------------------------

// A file's URL, escaped as the site escapes its names.
std::string file_url(const fs::path& p) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || std::strchr("-_.~/", c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// The file a URL of the site names (query and fragment off, escapes undone), or "" when
// it is not a file:// URL inside the folder.
fs::path file_of(const std::string& url, const fs::path& site) {
    if (!url.starts_with("file://")) return {};
    std::string path = url.substr(7);
    path = path.substr(0, path.find_first_of("?#"));
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
            decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    const fs::path p = fs::path(decoded).lexically_normal();
    const std::string top = site.string() + "/";
    if (!p.string().starts_with(top)) return {};
    return p;
}

constexpr char kPageFacts[] = R"((() => {
  const urls = [];
  for (const e of document.querySelectorAll("a[href], link[href]")) urls.push(e.href);
  for (const e of document.querySelectorAll("script[src], img[src]")) urls.push(e.src);
  const images = [...document.images].map(i => ({src: i.src, alt: i.getAttribute("alt"),
    width: i.getAttribute("width"), height: i.getAttribute("height"),
    naturalWidth: i.naturalWidth, naturalHeight: i.naturalHeight, complete: i.complete}));
  return {urls, images};
})())";

struct InBrowser : Site {
    std::unique_ptr<HeadlessBrowser> browser;
    void SetUp() override {
        Site::SetUp();
        std::string why;
        browser = HeadlessBrowser::start(why);
        if (!browser) {
            // CI's machine installs the browser (project.sh): there it must run.
            if (std::getenv("CI")) FAIL() << why;
            GTEST_SKIP() << "no headless browser here: " << why;
        }
    }
    void TearDown() override {
        browser.reset();
        Site::TearDown();
    }

    void viewport(int width, int height, double scale, bool mobile) {
        browser->call("Emulation.setDeviceMetricsOverride",
                      {{"width", width}, {"height", height}, {"deviceScaleFactor", scale}, {"mobile", mobile}});
    }

    // Opens a page and checks what it loaded: no error of any kind, nothing asked for
    // from outside the folder.
    void open(const std::string& url) {
        const size_t mark = browser->events().size();
        browser->open(url);
        loaded_well(mark, url);
    }
    void loaded_well(size_t mark, const std::string& url) {
        for (const std::string& e : browser->errors_since(mark)) ADD_FAILURE() << url << ": " << e;
        for (const std::string& r : browser->requests_since(mark))
            EXPECT_FALSE(file_of(r, site).empty()) << url << " asked for " << r;
    }
    std::string location() { return browser->evaluate("location.href").get<std::string>(); }

    // Every page reached from the index, each checked: its images loaded at the size the
    // page states, with alt text; every link, style sheet, script and image a file of
    // the folder. Gives the pages in the order found.
    std::vector<std::string> crawl() {
        std::vector<std::string> seen;
        std::deque<std::string> queue = {file_url(site / "index.html")};
        std::set<fs::path> queued = {site / "index.html"};
        while (!queue.empty()) {
            const std::string url = queue.front();
            queue.pop_front();
            seen.push_back(url);
            open(url);
            const Json facts = browser->evaluate(kPageFacts);
            for (const Json& u : facts.at("urls")) {
                const std::string target = u.get<std::string>();
                const fs::path file = file_of(target, site);
                EXPECT_FALSE(file.empty()) << url << " links outside the folder: " << target;
                if (file.empty()) continue;
                EXPECT_TRUE(fs::is_regular_file(file)) << url << " links to a file not there: " << target;
                const std::string page = target.substr(0, target.find('#'));
                if (file.extension() == ".html" && fs::is_regular_file(file) && queued.insert(file).second)
                    queue.push_back(page);
            }
            for (const Json& im : facts.at("images")) {
                const std::string src = im.at("src").get<std::string>();
                EXPECT_TRUE(im.at("complete").get<bool>()) << src;
                const bool sized = im.at("width").is_string() && im.at("height").is_string();
                EXPECT_TRUE(sized) << url << ": " << src << " has no width and height";
                if (!sized) continue;
                EXPECT_EQ(im.at("naturalWidth").get<int>(), std::stoi(im.at("width").get<std::string>())) << src;
                EXPECT_EQ(im.at("naturalHeight").get<int>(), std::stoi(im.at("height").get<std::string>())) << src;
                EXPECT_GT(im.at("naturalWidth").get<int>(), 0) << src;
                EXPECT_TRUE(im.at("alt").is_string() && !im.at("alt").get<std::string>().empty()) << src << ": no alt";
            }
        }
        // No page of the folder is out of reach.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(site))
            EXPECT_TRUE(e.path().extension() != ".html" || queued.contains(e.path())) << e.path() << " is linked from no page";
        return seen;
    }

    // The screen pages in the index's order.
    std::vector<std::string> screen_pages() {
        open(file_url(site / "index.html"));
        std::vector<std::string> out;
        for (const Json& u : browser->evaluate("[...document.querySelectorAll('.thumbs li > a')].map(a => a.href)"))
            out.push_back(u.get<std::string>());
        return out;
    }

    // The page's art: where it is on the page (CSS pixels) and its picture's size.
    struct Art {
        double x, y, width, height;
        int natural_width, natural_height;
        std::string src;
    };
    Art art() {
        const Json a = browser->evaluate(R"((() => { const i = document.querySelector(".art img");
            const r = i.getBoundingClientRect();
            return {x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height,
                    nw: i.naturalWidth, nh: i.naturalHeight, src: i.src}; })())");
        return {a["x"].get<double>(),     a["y"].get<double>(),  a["width"].get<double>(), a["height"].get<double>(),
                a["nw"].get<int>(),       a["nh"].get<int>(),    a["src"].get<std::string>()};
    }
};

struct GdFree {
    void operator()(gdImagePtr im) const {
        if (im) gdImageDestroy(im);
    }
};
using Picture = std::unique_ptr<gdImage, GdFree>;

Picture png_picture(const std::string& bytes) {
    return Picture(gdImageCreateFromPngPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())));
}

// Pixels of a and b that differ in colour (a and b the same size).
int differing_pixels(gdImagePtr a, gdImagePtr b) {
    int n = 0;
    for (int y = 0; y < gdImageSY(a); ++y)
        for (int x = 0; x < gdImageSX(a); ++x) {
            const int p = gdImageGetTrueColorPixel(a, x, y), q = gdImageGetTrueColorPixel(b, x, y);
            n += gdTrueColorGetRed(p) != gdTrueColorGetRed(q) || gdTrueColorGetGreen(p) != gdTrueColorGetGreen(q) ||
                 gdTrueColorGetBlue(p) != gdTrueColorGetBlue(q);
        }
    return n;
}

// How far apart two pictures of one size look: each compared in blocks of block x block
// pixels, the mean colour of a block in a against b's (0-255 per channel). Gives the
// mean and the worst block.
std::pair<double, double> block_distance(gdImagePtr a, gdImagePtr b, int block) {
    double sum = 0, worst = 0;
    int blocks = 0;
    for (int by = 0; by + block <= gdImageSY(a); by += block)
        for (int bx = 0; bx + block <= gdImageSX(a); bx += block) {
            double d[3] = {0, 0, 0};
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x) {
                    const int p = gdImageGetTrueColorPixel(a, x, y), q = gdImageGetTrueColorPixel(b, x, y);
                    d[0] += gdTrueColorGetRed(p) - gdTrueColorGetRed(q);
                    d[1] += gdTrueColorGetGreen(p) - gdTrueColorGetGreen(q);
                    d[2] += gdTrueColorGetBlue(p) - gdTrueColorGetBlue(q);
                }
            const double dist = (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2])) / (3.0 * block * block);
            sum += dist;
            worst = std::max(worst, dist);
            ++blocks;
        }
    return {blocks ? sum / blocks : 0, worst};
}

TEST_F(InBrowser, TheDemoSiteWorksInARealBrowser) {
    demo();
    const Output made = web(site);
    ASSERT_EQ(made.status, 0) << made.out;
    // The BBS name of the configuration; TOOLONG left out with check's reason.
    const Output check = tool("check");
    EXPECT_NE(check.out.find("problem: slot 6: TOOLONG.ANS has 25 lines"), std::string::npos) << check.out;
    EXPECT_NE(made.out.find("glimmer_gallery: slot 6: TOOLONG.ANS has 25 lines, 6 too long (at most 19; the door "
                            "refuses it); left out of the site"),
              std::string::npos)
        << made.out;

    viewport(1000, 900, 1, false);
    const std::vector<std::string> pages = crawl();
    EXPECT_EQ(pages.size(), 1u + 5 + 1) << "the index, five screens, the sysop's message";

    const std::vector<std::string> screens = screen_pages();
    EXPECT_EQ(browser->evaluate("document.title").get<std::string>(), "Glimmer Demo BBS \u00b7 ANSI gallery");
    ASSERT_EQ(screens.size(), 5u);
    EXPECT_TRUE(screens.front().ends_with("/screens/WELCOME.html")) << screens.front();
    EXPECT_TRUE(screens.back().ends_with("/screens/PALETTE.html")) << screens.back();

    // Next from the last reaches the first, Previous from the first the last: clicks.
    open(screens.back());
    auto click_link = [&](const std::string& selector) {
        const size_t mark = browser->events().size();
        const auto [x, y] = browser->centre_of(selector);
        browser->navigating([&] { browser->click(x, y); });
        loaded_well(mark, selector);
    };
    click_link("a[rel=next]");
    EXPECT_EQ(location(), screens.front());
    click_link("a[rel=prev]");
    EXPECT_EQ(location(), screens.back());

    // The keys: Right pages forward, Left back, N and P as in the door.
    open(screens.front());
    struct Key {
        const char *key, *code;
        int key_code;
        const char* text;
        size_t lands_on;
    };
    for (const Key& k : {Key{"ArrowRight", "ArrowRight", 39, "", 1}, Key{"ArrowRight", "ArrowRight", 39, "", 2},
                         Key{"ArrowLeft", "ArrowLeft", 37, "", 1}, Key{"n", "KeyN", 78, "n", 2},
                         Key{"p", "KeyP", 80, "p", 1}}) {
        const size_t mark = browser->events().size();
        browser->navigating([&] { browser->press_key(k.key, k.code, k.key_code, k.text); });
        loaded_well(mark, k.key);
        EXPECT_EQ(location(), screens[k.lands_on]) << k.key;
    }
    EXPECT_FALSE(browser->evaluate("document.getElementById('keys').hidden").get<bool>()) << "the keys are named";

    // Without scripts: no word of keys, and the links still page.
    browser->call("Emulation.setScriptExecutionDisabled", {{"value", true}});
    open(screens.front());
    const int document = browser->call("DOM.getDocument", {{"depth", 0}})["root"]["nodeId"].get<int>();
    const int keys =
        browser->call("DOM.querySelector", {{"nodeId", document}, {"selector", "#keys[hidden]"}})["nodeId"].get<int>();
    EXPECT_NE(keys, 0) << "the keys' line stays hidden without scripts";
    click_link("a[rel=next]");
    browser->call("Emulation.setScriptExecutionDisabled", {{"value", false}});
    EXPECT_EQ(location(), screens[1]);

    // Each screen's art on its page, pixel for pixel as preview draws it.
    const fs::path drawn = root / "preview";
    ASSERT_EQ(tool("preview WELCOME LIGHTHSE SUNSET FORSALE PALETTE --out " + quoted(drawn)).status, 0);
    for (const std::string& page : screens) {
        open(page);
        const Art a = art();
        const std::string name = fs::path(a.src).stem().string();
        Picture preview = png_picture(read_file(drawn / (name + ".png")));
        ASSERT_TRUE(preview) << name;
        EXPECT_EQ(a.width, gdImageSX(preview.get())) << name << " is shown at full size";
        EXPECT_EQ(a.height, gdImageSY(preview.get())) << name;
        EXPECT_EQ(read_file(site / "screens" / (name + ".png")), read_file(drawn / (name + ".png"))) << name;
        Picture shot = png_picture(browser->screenshot(a.x, a.y, a.width, a.height));
        ASSERT_TRUE(shot) << name;
        ASSERT_EQ(gdImageSX(shot.get()), gdImageSX(preview.get())) << name;
        ASSERT_EQ(gdImageSY(shot.get()), gdImageSY(preview.get())) << name;
        EXPECT_EQ(differing_pixels(shot.get(), preview.get()), 0) << name << " at " << a.x << "," << a.y;
    }

    // At a phone's width (360 CSS pixels, two device pixels each) every page fits the
    // width, and each screen's art is there whole, scaled down, never cut.
    viewport(360, 740, 2, true);
    for (const std::string& page : pages) {
        open(page);
        EXPECT_LE(browser->evaluate("document.documentElement.scrollWidth").get<int>(), 360) << page;
    }
    for (const std::string& page : screens) {
        open(page);
        const Art a = art();
        const std::string name = fs::path(a.src).stem().string();
        EXPECT_GE(a.x, 0) << name;
        EXPECT_LE(a.x + a.width, 360) << name;
        EXPECT_LT(a.width, 640) << name;
        EXPECT_NEAR(a.height, a.width * a.natural_height / a.natural_width, 1.0) << name << ": scaled as drawn";
        Picture shot = png_picture(browser->screenshot(a.x, a.y, a.width, a.height));
        ASSERT_TRUE(shot) << name;
        Picture preview = png_picture(read_file(drawn / (name + ".png")));
        Picture small(gdImageCreateTrueColor(gdImageSX(shot.get()), gdImageSY(shot.get())));
        gdImageCopyResampled(small.get(), preview.get(), 0, 0, 0, 0, gdImageSX(small.get()), gdImageSY(small.get()),
                             gdImageSX(preview.get()), gdImageSY(preview.get()));
        const auto [mean, worst] = block_distance(shot.get(), small.get(), 16);
        EXPECT_LT(mean, 6.0) << name << ": the phone's screenshot is not the whole art";
        EXPECT_LT(worst, 40.0) << name << ": a part of the art is missing from the phone's screenshot";
    }
}

TEST_F(InBrowser, OddScreensAreShownOrLeftOutAsTheDoorDoes) {
    odd();
    const Output made = web(site);
    ASSERT_EQ(made.status, 0) << made.out;
    // Each screen the door refuses is left out with the line check gives for it.
    const Output check = tool("check");
    int problems = 0;
    for (const std::string& line : lines_of(check.out)) {
        if (!line.starts_with("problem: ")) continue;
        ++problems;
        EXPECT_NE(made.out.find("glimmer_gallery: " + line.substr(9) + ";"), std::string::npos)
            << line << "\n" << made.out;
    }
    EXPECT_EQ(problems, 4) << check.out;  // TWENTY, GONE, A.B, plain listed twice

    viewport(1000, 900, 1, false);
    crawl();
    open(file_url(site / "index.html"));
    EXPECT_EQ(browser->evaluate("document.querySelector('h1').textContent").get<std::string>(), "ANSI gallery");
    const Json index = browser->evaluate(
        "[...document.querySelectorAll('.thumbs li')].map(li => li.querySelector('.slot').textContent + ' ' + "
        "decodeURIComponent(li.querySelector('a').getAttribute('href')))");
    EXPECT_EQ(index, Json({"1 screens/SAUCED.html", "2 screens/PLAIN.html", "3 screens/BOM.html",
                           "4 screens/NINETEEN.html", "8 screens/R&D#1%.html", "9 screens/ORDER.html"}));
    EXPECT_EQ(browser->evaluate("document.querySelector('.thumbs .by').textContent").get<std::string>(),
              "by Ann of Grp&Co, 14 March 1995");

    // What each page shows: credits from SAUCE (CP437 and HTML's own characters as
    // they are), none without it, the text a caller reads in reading order.
    struct PageCase {
        const char* name;
        const char* heading;
        const char* credits;  // the credits' text, terms and values joined by |
        const char* text;     // the screen as text
        int height;           // of the art
    };
    const PageCase cases[] = {
        {"SAUCED", "Caf\u00e9 <Ansi> & co",
         "Title|Caf\u00e9 <Ansi> & co|Artist|Ann|Group|Grp&Co|Date|14 March 1995|File|SAUCED.ANS, ",
         "row 1 \u2588\u2593\u2592\u2591\nrow 2 \u2588\u2593\u2592\u2591\nrow 3 \u2588\u2593\u2592\u2591\n"
         "row 4 \u2588\u2593\u2592\u2591\nrow 5 \u2588\u2593\u2592\u2591",
         5 * 16},
        {"PLAIN", "PLAIN", "File|PLAIN.ANS, 24 bytes, 2 lines|", "plain text\nno credits", 2 * 16},
        {"BOM", "BOM", "File|BOM.ANS, 10 bytes, 1 line|", "\u2229\u2557\u2510Hello", 16},
        {"NINETEEN", "NINETEEN", "File|NINETEEN.ANS, ", nullptr, 19 * 16},
        {"R&D#1%", "R&D#1%", "File|R&D#1%.ANS, ", "R&D <#1> 100%", 16},
        {"ORDER", "ORDER", "File|ORDER.ANS, ", "first\n\nthird", 3 * 16},
    };
    for (const PageCase& c : cases) {
        open(file_url(site / "screens" / (std::string(c.name) + ".html")));
        EXPECT_EQ(browser->evaluate("document.querySelector('h1').textContent").get<std::string>(), c.heading);
        const std::string credits = browser->evaluate(
            "[...document.querySelectorAll('.credits dt, .credits dd')].map(e => e.textContent).join('|')")
                                        .get<std::string>();
        EXPECT_TRUE(credits.starts_with(c.credits)) << c.name << ": " << credits;
        if (c.text) {
            EXPECT_EQ(browser->evaluate("document.querySelector('pre.text').textContent").get<std::string>(), c.text)
                << c.name;
        }
        EXPECT_EQ(art().natural_height, c.height) << c.name;
    }
    EXPECT_TRUE(browser->evaluate("document.querySelector('time') === null").get<bool>()) << "no SAUCE, no date";
}

// ---- Without the browser --------------------------------------------------------------

TEST_F(Site, EveryPageIsValidHtml) {
    demo();
    ASSERT_EQ(web(site).status, 0);
    fs::path odd_site = root / "odd-site";
    fs::remove_all(door);
    fs::create_directory(door);
    odd();
    ASSERT_EQ(web(odd_site).status, 0);
    int pages = 0;
    for (const fs::path& top : {site, odd_site})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
            if (e.path().extension() != ".html") continue;
            ++pages;
            // tidy says nothing, not even a warning, of a valid page.
            const Output r = run_command("tidy -q -e -utf8 " + quoted(e.path()));
            EXPECT_EQ(r.status, 0) << e.path() << ":\n" << r.out;
            EXPECT_EQ(r.out, "") << e.path();
        }
    EXPECT_EQ(pages, 7 + 7) << "index, message, five screens; index and six screens";
}

TEST_F(Site, ReplacedWholeOrNotAtAll) {
    demo();
    // The sysop's own files in the folder.
    fs::create_directories(site);
    write_file(site / "robots.txt", "User-agent: *\n");
    ASSERT_EQ(web(site).status, 0);
    write_file(site / "screens" / "notes.txt", "the sysop's\n");
    const auto before = snapshot(site);
    EXPECT_TRUE(before.contains("screens/SUNSET.html"));

    // A run that fails half-way (a file too big for the limit) leaves the site whole, and
    // no new folder behind.
    const std::string run = std::string(GW_GALLERY_TOOL) + " --dir " + quoted(door) + " web " + quoted(site);
    const Output refused = run_command("sh -c \"trap '' XFSZ; ulimit -c 0; ulimit -f 4; exec " + run + "\"");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("the site in " + site.string() + " is as it was"), std::string::npos) << refused.out;
    EXPECT_EQ(snapshot(site), before);
    // Killed half-way: the old site whole too, the new folder it was writing left; the
    // next run clears that.
    const Output killed = run_command("sh -c \"ulimit -c 0; ulimit -f 4; exec " + run + "\"");
    EXPECT_NE(killed.status, 0) << killed.out;
    bool staging = false;
    for (const fs::directory_entry& e : fs::directory_iterator(site))
        staging = staging || e.path().filename().string().starts_with(".glimmer_gallery-new.");
    EXPECT_TRUE(staging) << "the killed run was writing a new folder";
    for (const auto& [path, bytes] : snapshot(site))
        EXPECT_TRUE(path.starts_with(".glimmer_gallery-new.") || before.contains(path)) << path;
    for (const auto& [path, bytes] : before) EXPECT_EQ(read_file(site / path), bytes) << path;

    // A screen that went away goes from the site; the sysop's files stay.
    ASSERT_EQ(tool("remove SUNSET").status, 0);
    const Output again = web(site);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("3 file(s) of screens that went away removed"), std::string::npos) << again.out;
    const auto after = snapshot(site);
    for (const char* gone : {"screens/SUNSET.html", "screens/SUNSET.png", "screens/SUNSET.thumb.png"})
        EXPECT_FALSE(after.contains(gone)) << gone;
    EXPECT_EQ(after.at("robots.txt"), "User-agent: *\n");
    EXPECT_EQ(after.at("screens/notes.txt"), "the sysop's\n");
    EXPECT_EQ(after.at("screens/WELCOME.png"), before.at("screens/WELCOME.png"));
    EXPECT_EQ(after.at("index.html").find("SUNSET"), std::string::npos);
    for (const auto& [path, bytes] : after) EXPECT_FALSE(path.starts_with(".glimmer_gallery-new.")) << path;
    const std::string list = after.at(".glimmer_gallery");
    EXPECT_EQ(list.find("robots.txt"), std::string::npos) << list;
    EXPECT_EQ(list.find("notes.txt"), std::string::npos) << list;

    // A folder holding a page of its own where the site's would go: nothing written.
    const fs::path other = root / "other";
    fs::create_directories(other);
    write_file(other / "index.html", "mine");
    const Output in_the_way = web(other);
    EXPECT_EQ(in_the_way.status, 1) << in_the_way.out;
    EXPECT_NE(in_the_way.out.find(other.string() + "/index.html was not made by glimmer_gallery"), std::string::npos)
        << in_the_way.out;
    EXPECT_EQ(snapshot(other), (std::map<std::string, std::string>{{"index.html", "mine"}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
}

TEST_F(Site, TheBbsNameComesFromTheDoorsConfiguration) {
    demo();
    write_file(door / "NODE2.CFG", "DOOR.SYS\nThe Other Board & Co\nA\nB\n");
    struct Case {
        std::string args;
        int status;
        std::string expect;  // in index.html, or in the output when the run fails
    } const cases[] = {
        {"", 0, "<h1>Glimmer Demo BBS</h1>"},
        {"--config NODE2.CFG", 0, "<h1>The Other Board &amp; Co</h1>"},
        {"--config=NOSUCH.CFG", 1, "NOSUCH.CFG"},
    };
    for (const Case& c : cases) {
        fs::remove_all(site);
        const Output r = tool("web " + c.args + " " + quoted(site));
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
        if (c.status == 0) {
            EXPECT_NE(read_file(site / "index.html").find(c.expect), std::string::npos) << c.args;
        } else {
            EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(site)) << c.args << ": nothing written";
        }
    }
    // A door directory with no configuration file: no name, the gallery all the same.
    fs::remove(door / "GLIMMER.CFG");
    fs::remove_all(site);
    ASSERT_EQ(web(site).status, 0);
    EXPECT_NE(read_file(site / "index.html").find("<h1>ANSI gallery</h1>"), std::string::npos);
}

}  // namespace
