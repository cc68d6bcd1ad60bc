// Making the gallery's web site as the sysop's cron job does: the built glimmer_gallery
// web on a door directory of 100 screens (the demo's five shown screens over again, each
// with its SAUCE, and the sysop's message), into a fresh folder and over the site a run
// made before. Beside it, in the same run: the floor, check reading and inspecting the
// same screens (a start of the tool and every file read, nothing drawn), and preview
// drawing them (the pictures and a contact sheet, no pages, no swap). Counters: the
// site's files and bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kScreens = 100;

struct Door {
    fs::path root, dir;
    Door() {
        char tmpl[] = "/tmp/gallery-web-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        root = tmpl;
        dir = root / "door";
        fs::create_directory(dir);
        const fs::path demo = fs::path(GW_SOURCE_DIR) / "demo";
        for (const char* f : {"GLIMMER.CFG", "SETUP.DAT", "SYSOPMES.DOC"}) fs::copy_file(demo / f, dir / f);
        const char* shown[] = {"WELCOME", "LIGHTHSE", "SUNSET", "FORSALE", "PALETTE"};
        std::string catalogue;
        for (int i = 0; i < kScreens; ++i) {
            std::string name = "SCR" + std::to_string(1000 + i).substr(1);
            fs::copy_file(demo / (std::string(shown[i % 5]) + ".ANS"), dir / (name + ".ANS"));
            name.resize(8, ' ');
            catalogue += name;
        }
        std::ofstream(dir / "ANSIINFO.DAT", std::ios::binary) << catalogue;
    }
    ~Door() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Door& door() {
    static Door d;
    return d;
}

bool run_tool(std::vector<std::string> args) {
    args.insert(args.begin(), {GW_GALLERY_TOOL, "--dir", door().dir.string()});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int r = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (r != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void site_counters(benchmark::State& state, const fs::path& site) {
    double files = 0, bytes = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(site))
        if (e.is_regular_file()) {
            ++files;
            bytes += static_cast<double>(e.file_size());
        }
    state.counters["files"] = files;
    state.counters["site_bytes"] = bytes;
    state.counters["screens"] = kScreens;
}

void run_and_time(benchmark::State& state, const std::vector<std::string>& args, bool fresh, const fs::path& out) {
    gw::bench::Starts starts;
    for (auto _ : state) {
        if (fresh) fs::remove_all(out);
        const auto t0 = gw::bench::Clock::now();
        if (!run_tool(args)) {
            state.SkipWithError("the tool failed");
            return;
        }
        starts.add(state, t0);
    }
    starts.report(state);
    site_counters(state, out);
}

void BM_WebSiteFresh(benchmark::State& state) {
    const fs::path site = door().root / "fresh";
    run_and_time(state, {"web", site.string()}, true, site);
}
BENCHMARK(BM_WebSiteFresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WebSiteReplacingTheLast(benchmark::State& state) {
    const fs::path site = door().root / "kept";
    run_tool({"web", site.string()});
    run_and_time(state, {"web", site.string()}, false, site);
}
BENCHMARK(BM_WebSiteReplacingTheLast)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CheckFloor(benchmark::State& state) {
    gw::bench::Starts starts;
    for (auto _ : state) {
        const auto t0 = gw::bench::Clock::now();
        if (!run_tool({"check"})) {
            state.SkipWithError("check found a problem");
            return;
        }
        starts.add(state, t0);
    }
    starts.report(state);
}
BENCHMARK(BM_CheckFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PreviewSameScreens(benchmark::State& state) {
    const fs::path out = door().root / "preview";
    run_and_time(state, {"preview", "--out", out.string()}, true, out);
}
BENCHMARK(BM_PreviewSameScreens)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
