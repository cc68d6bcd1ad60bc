// The kit's manual pages against its public headers: every call a header declares has
// its name on the NAME line of one page (which makes the link that `man NAME` finds),
// every name there is a call a header declares, and every page a page refers to is one
// of the kit's pages or names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> files_in(const fs::path& dir, const std::regex& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && std::regex_match(entry.path().filename().string(), name))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The calls of the public headers: functions declared at namespace level (unindented),
// by name, with the header that declares them.
std::map<std::string, std::string> public_calls() {
    std::map<std::string, std::string> calls;
    const std::regex declaration(R"(^(\[\[noreturn\]\] )?[A-Za-z_][A-Za-z0-9_:<>]*[ &*]+([a-z_][a-z0-9_]*)\()");
    for (const fs::path& header : files_in(fs::path(GW_SOURCE_DIR) / "include/gatewick", std::regex(R"(.*\.h)"))) {
        std::istringstream lines(read_file(header));
        std::smatch m;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, m, declaration)) calls[m[2]] = header.filename().string();
    }
    return calls;
}

struct Page {
    std::string file;                // gatewick-input.3
    std::vector<std::string> names;  // the NAME line's, the page's own first
    std::string text;
};

// The call a NAME-line name stands for: a call whose plain name another package's page
// has (log(3) is the C library's) is named gw::NAME.
std::string call_of(const std::string& name) { return name.rfind("gw::", 0) == 0 ? name.substr(4) : name; }

std::vector<Page> kit_pages() {
    std::vector<Page> pages;
    for (const fs::path& path : files_in(fs::path(GW_SOURCE_DIR) / "man", std::regex(R"(gatewick.*\.[1-9])"))) {
        Page page{path.filename().string(), {}, read_file(path)};
        std::smatch m;
        if (std::regex_search(page.text, m, std::regex(R"(\n\.SH NAME\n([^\n]*) \\- )"))) {
            std::string names = std::regex_replace(m[1].str(), std::regex(R"(\\)"), "");
            std::istringstream list(names);
            for (std::string name; std::getline(list, name, ',');)
                page.names.push_back(name.substr(name.find_first_not_of(' ')));
        }
        pages.push_back(page);
    }
    return pages;
}

TEST(KitManualPages, EachHasANameLineStartingWithItsOwnName) {
    const std::vector<Page> pages = kit_pages();
    ASSERT_GE(pages.size(), 7u);
    for (const Page& page : pages) {
        ASSERT_FALSE(page.names.empty()) << page.file << ": no NAME line 'page, call, ... \\- what'";
        EXPECT_EQ(page.names.front() + page.file.substr(page.file.rfind('.')), page.file);
    }
}

TEST(KitManualPages, EveryPublicCallIsNamedByExactlyOnePage) {
    const std::map<std::string, std::string> calls = public_calls();
    ASSERT_GE(calls.size(), 16u);  // the calls of door.h, input.h, output.h, text_file.h at least
    ASSERT_TRUE(calls.count("get_input"));
    std::map<std::string, std::vector<std::string>> named_by;
    for (const Page& page : kit_pages())
        for (size_t i = 1; i < page.names.size(); ++i) named_by[call_of(page.names[i])].push_back(page.file);
    for (const auto& [call, header] : calls) {
        const auto it = named_by.find(call);
        EXPECT_TRUE(it != named_by.end()) << call << " (" << header << ") is on no page's NAME line";
        if (it != named_by.end()) {
            EXPECT_EQ(it->second.size(), 1u) << call << " is named by " << it->second.size() << " pages";
        }
    }
}

TEST(KitManualPages, EveryNameOnAPageIsAPublicCall) {
    const std::map<std::string, std::string> calls = public_calls();
    for (const Page& page : kit_pages())
        for (size_t i = 1; i < page.names.size(); ++i)
            EXPECT_TRUE(calls.count(call_of(page.names[i])))
                << page.file << " names " << page.names[i] << ", which no public header declares";
}

// A reference as the pages write it: .BR name (N) or \fBname\fR(N).
TEST(KitManualPages, EveryReferenceIsToAPageTheKitInstallsOrOneOfItsTools) {
    const std::vector<Page> pages = kit_pages();
    std::set<std::string> known = {"pkg-config(1)", "cmake(1)", "exit(3)"};
    for (const Page& page : pages) {
        const std::string section = page.file.substr(page.file.rfind('.') + 1);
        for (const std::string& name : page.names) known.insert(name + "(" + section + ")");
    }
    const std::regex reference(R"((?:\.BR |\\fB)((?:gw::)?[a-z_][a-z0-9_\\-]*)(?: |\\fR)?\(([1-9])\))");
    for (const Page& page : pages) {
        for (std::sregex_iterator it(page.text.begin(), page.text.end(), reference), end; it != end; ++it) {
            const std::string ref = std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-") + "(" +
                                    (*it)[2].str() + ")";
            EXPECT_TRUE(known.count(ref)) << page.file << " refers to " << ref;
        }
    }
}

}  // namespace
