// Throughput of the ANSI console driver on art-like input, and of the host view's
// repaint.
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include <benchmark/benchmark.h>

#include "platform/ansi_console.h"
#include "platform/cp437.h"
#include "platform/host_terminal.h"

#include "bench_support.h"

namespace {

// About 1 MB shaped like ANSI art: SGR changes (one to three values), cursor moves
// and positioning, runs of block glyphs and text, CR LF line ends.
std::string art_like(size_t size) {
    std::mt19937 rng(1996);
    const std::string blocks = gw::cp437("░▒▓█▄▀▌▐■");
    std::string out;
    out.reserve(size + 256);
    out += "\x1b[0m\x1b[2J";
    int col = 1;
    while (out.size() < size) {
        switch (rng() % 10) {
        case 0:
        case 1:
            out += "\x1b[" + std::to_string(rng() % 2) + ";" + std::to_string(30 + rng() % 8) + "m";
            break;
        case 2:
            out += "\x1b[" + std::to_string(rng() % 2) + ";" + std::to_string(30 + rng() % 8) + ";" +
                   std::to_string(40 + rng() % 8) + "m";
            break;
        case 3:
            out += "\x1b[" + std::to_string(1 + rng() % 12) + "C";
            break;
        case 4:
            out += "\x1b[" + std::to_string(1 + rng() % 23) + ";" + std::to_string(1 + rng() % 80) + "H";
            break;
        case 5:
        case 6:
        case 7:
            for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n) out += blocks[rng() % blocks.size()];
            break;
        case 8:
            out += "glimmer board ";
            break;
        default:
            if (++col % 4 == 0) out += "\r\n";
            break;
        }
    }
    return out;
}

// The test art beside the repository (GW_ART_DIR overrides).
std::filesystem::path art_dir() {
    if (const char* dir = std::getenv("GW_ART_DIR")) return dir;
    return std::filesystem::path(__FILE__).parent_path() / "../../shared/testdata/art";
}

std::string real_art() {
    std::string all;
    for (const char* name : {"DONE.ANS", "DOORMNU.ANS", "LETTER.ANS", "NEWUSER1.ANS"}) {
        std::ifstream in(art_dir() / name, std::ios::binary);
        std::string art{std::istreambuf_iterator<char>(in), {}};
        all += art.substr(0, art.find('\x1a'));
    }
    return all;
}

void run(benchmark::State& state, const std::string& input, size_t chunk) {
    gw::PcScreen screen;
    screen.set_window(1, 23);
    gw::AnsiConsole console(screen);
    for (auto _ : state) {
        for (size_t off = 0; off < input.size(); off += chunk)
            console.write(std::string_view(input).substr(off, chunk));
        benchmark::DoNotOptimize(screen.at(1, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_ArtLike1MB(benchmark::State& state) {
    static const std::string input = art_like(1 << 20);
    run(state, input, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_ArtLike1MB)->Arg(1 << 20)->Arg(4096)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_RealArtRepeated(benchmark::State& state) {
    static const std::string input = [] {
        const std::string one = real_art();
        std::string s;
        if (one.empty()) return s;
        while (s.size() < (1u << 20)) s += one;
        return s;
    }();
    if (input.empty()) {
        state.SkipWithError("art files not found");
        return;
    }
    run(state, input, 4096);
}
BENCHMARK(BM_RealArtRepeated)->Unit(benchmark::kMillisecond);

// The 64.7 KB screen of dense colour the screen latency bench shows (every cell placed
// and coloured on its own), as the door writes it: line by line.
void BM_DenseScreen(benchmark::State& state) {
    const std::string input = gw::bench::dense_screen();
    const std::string art = input.substr(0, input.find('\x1a'));
    gw::PcScreen screen;
    gw::AnsiConsole console(screen);
    for (auto _ : state) {
        console.write("\x1b[2J");
        for (size_t at = 0; at < art.size();) {
            const size_t end = art.find('\r', at);
            console.write(std::string_view(art).substr(at, end - at));
            console.write("\r\n");
            at = end + 2;
        }
        benchmark::DoNotOptimize(screen.at(1, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * art.size()));
}
BENCHMARK(BM_DenseScreen)->Unit(benchmark::kMicrosecond);

// Plain text only: the cost per glyph without sequences.
void BM_PlainText(benchmark::State& state) {
    static const std::string input = [] {
        std::string s;
        while (s.size() < (1u << 20)) s += "The quick brown fox jumps over the lazy dog. 0123456789\r\n";
        return s;
    }();
    run(state, input, 4096);
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

// The sysop's view: one frame after the art changed every cell, and after one cell
// changed (written to /dev/null, so only the building of the output is measured).
void BM_HostViewFrame(benchmark::State& state) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    gw::PcScreen screen;
    gw::AnsiConsole console(screen);
    const std::string art = art_like(64 * 1024);
    gw::HostTerminal view(screen, fd, true);
    int n = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            console.write(art.substr((n++ * 4096) % (art.size() - 4096), 4096));
            for (int r = 1; r <= 25; ++r)
                for (int c = 1; c <= 80; ++c) screen.put_cell(r, c, static_cast<uint8_t>(r + c + n), static_cast<uint8_t>(n));
        } else {
            screen.put_cell(10, 10, static_cast<uint8_t>('a' + n++ % 26), 0x1E);
        }
        view.refresh();
    }
}
BENCHMARK(BM_HostViewFrame)->Arg(1)->Arg(0);

}  // namespace
