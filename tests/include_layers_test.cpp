// The layers look only down, in headers as at the linker: every #include of a file
// under src/ names its own layer or one below it, in the order the code map states.
// The public headers (include/gatewick/) each belong to the layer that implements them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom first.
const std::vector<std::string> kLayers = {"platform", "serial", "system", "core",
                                          "output",   "dropfiles", "door",  "app"};

// Public header (under include/) -> the layer whose code it declares.
const std::map<std::string, std::string> kPublicLayer = {
    {"gatewick/version.h", "platform"}, {"gatewick/state.h", "core"},
    {"gatewick/output.h", "output"},    {"gatewick/input.h", "door"},
    {"gatewick/text_file.h", "door"},   {"gatewick/door.h", "door"},
    {"gatewick/records.h", "door"},
};

int layer_index(const std::string& layer) {
    const auto it = std::find(kLayers.begin(), kLayers.end(), layer);
    return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

// The layer of an included name ("core/door.h", "gatewick/input.h"); empty for names
// that are no part of the layered tree (system and library headers).
std::string layer_of_include(const std::string& name) {
    if (const auto pub = kPublicLayer.find(name); pub != kPublicLayer.end()) return pub->second;
    const std::string top = name.substr(0, name.find('/'));
    return layer_index(top) >= 0 && name.find('/') != std::string::npos ? top : std::string();
}

// Every include under root/src (and root/include/gatewick) that points up a layer, as
// "file: includes name (layer X above Y)"; also public headers the table does not know.
std::vector<std::string> upward_includes(const fs::path& root) {
    std::vector<std::string> faults;
    const std::regex include_line(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    auto check_tree = [&](const fs::path& dir, const fs::path& base, bool public_tree) {
        if (!fs::exists(dir)) return;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            const std::string rel = fs::relative(entry.path(), base).generic_string();
            std::string own;
            if (public_tree) {
                const auto pub = kPublicLayer.find(rel);
                if (pub == kPublicLayer.end()) {
                    faults.push_back(rel + ": a public header of no known layer");
                    continue;
                }
                own = pub->second;
            } else {
                own = rel.substr(0, rel.find('/'));
                if (rel.find('/') == std::string::npos) own = "app";  // main.cpp sits on top
            }
            const int own_index = layer_index(own);
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include_line)) continue;
                const std::string name = m[1];
                const std::string layer = layer_of_include(name);
                if (layer.empty()) continue;
                if (public_tree && name.rfind("gatewick/", 0) != 0) {
                    faults.push_back(rel + ":" + std::to_string(number) + ": includes " + name +
                                     " (a public header includes only public headers)");
                } else if (layer_index(layer) > own_index) {
                    faults.push_back(rel + ":" + std::to_string(number) + ": includes " + name +
                                     " (" + layer + " is above " + own + ")");
                }
            }
        }
    };
    check_tree(root / "src", root / "src", false);
    check_tree(root / "include" / "gatewick", root / "include", true);
    std::sort(faults.begin(), faults.end());
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& l : lines) out << l << '\n';
    return out.str();
}

TEST(IncludeLayers, TheTreeLooksOnlyDown) {
    const std::vector<std::string> faults = upward_includes(GW_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// A tree with one planted upward include, in a header and in a source file, and one
// public header that reaches into the internals: each fault is named by its file.
TEST(IncludeLayers, APlantedUpwardIncludeIsNamed) {
    std::string templ = (fs::temp_directory_path() / "gw-layers-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const fs::path root = templ;
    auto plant = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    };
    plant("src/platform/clock.h", "#include <string>\n#include \"platform/screen.h\"\n");
    plant("src/platform/machine.h", "#pragma once\n#include \"serial/serial_line.h\"\n");
    plant("src/serial/port_kit.cpp", "#include \"core/door.h\"  // up\n");
    plant("src/door/input.cpp", "#include \"core/door.h\"\n#include \"output/display.h\"\n");
    plant("include/gatewick/input.h", "#include <gatewick/state.h>\n#include \"door/input.h\"\n");
    const std::vector<std::string> faults = upward_includes(root);
    fs::remove_all(root);
    EXPECT_EQ(joined(faults),
              "gatewick/input.h:2: includes door/input.h (a public header includes only "
              "public headers)\n"
              "platform/machine.h:2: includes serial/serial_line.h (serial is above platform)\n"
              "serial/port_kit.cpp:1: includes core/door.h (core is above serial)\n");
}

}  // namespace
