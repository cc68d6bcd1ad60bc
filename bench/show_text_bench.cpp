// The cost of one show_text: colour sequence, markup pass, the local copy through the
// ANSI console driver onto the PC screen and the remote copy onto a recording line. And
// of a whole gallery screen: shown for a CP437 and for a UTF-8 caller, and its
// translation to UTF-8 alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/door.h"
#include "door/text_file.h"
#include "output/display.h"
#include "serial/caller_charset.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "core/machine.h"
#include "platform/screen.h"
#include "serial/recording_line.h"

namespace {

// Every wait returns at once, so a pause inside the measured code adds no sleeping time to the
// result.
struct NoWait final : gw::InputWaiter {
    void wait_for_input(int64_t) override {}
    void wait_for_keys(int64_t) override {}
    void pause(int64_t) override {}
};

// Members are built in the order they are declared: console needs screen, machine needs the parts
// above it, and door needs machine. Keep that order when adding one.
struct Bench {
    gw::ManualClock clock{gw::DateTime{1996, 12, 21, 11, 22, 33, 0}};
    gw::PcScreen screen;
    gw::AnsiConsole console{screen};
    gw::RecordingLine line;
    gw::DosFiles files{"/tmp", nullptr};
    NoWait waiter;
    gw::Machine machine{
        {.clock = clock, .screen = screen, .console = console, .line = line, .waiter = waiter},
        {.files = files}};
    gw::Door door{machine};

    // Sets the door's fields directly instead of going through a start from drop files, so a
    // benchmark needs no files for its door.
    Bench(bool local_display) {
        int16_t irq = 0;
        line.open_port(1, irq, 0, 0, 0, 3, false);
        door.remote_ansi = door.ansi_graphics = true;
        door.local_display_on = local_display;
        door.cr_lf = "\r\n";
        screen.set_window(1, 23);
    }
};

// One Bench serves all iterations, so whatever a call leaves in the door, such as screen contents,
// is there for the next call.
void run(benchmark::State& state, std::string_view text, const gw::ShowOptions& o, bool local) {
    Bench b(local);
    size_t bytes = 0;
    for (auto _ : state) {
        gw::show_text(b.door, text, o);
        bytes += b.line.sent.size();
        // Emptied after its size is taken, so the record neither grows with the iteration count
        // nor is counted twice.
        b.line.sent.clear();
    }
    // Reading a cell of the screen keeps the local drawing from being treated as unused work.
    benchmark::DoNotOptimize(b.screen.at(23, 30));
    // An average per call: 6000 bytes over 100 iterations report as 60.
    state.counters["bytes_sent"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}

void BM_ShowTextPromptWithMarkup(benchmark::State& state) {
    run(state, " Press (%}ENTER}) to Continue ", {.fg = 12, .row = 23, .centre = true, .markup = true}, true);
}
BENCHMARK(BM_ShowTextPromptWithMarkup);

void BM_ShowTextMenuLineWithMarkup(benchmark::State& state) {
    run(state, "  [|V|]iew the gallery   [|M|]essage   [|Q|]uit to |Harbour BBS|  ",
        {.fg = 14, .bg = 1, .blink = true, .row = 10, .col = 5, .markup = true}, true);
}
BENCHMARK(BM_ShowTextMenuLineWithMarkup);

// No markup is asked for, so this is the case to hold against the two above.
void BM_ShowTextPlain(benchmark::State& state) {
    run(state, "Minutes Used:", {.fg = 14, .bg = 1, .row = 5, .col = 10}, true);
}
BENCHMARK(BM_ShowTextPlain);

// Same text and options as BM_ShowTextPromptWithMarkup but with the local display off; the gap
// between the two is the price of the local copy.
void BM_ShowTextPromptRemoteOnly(benchmark::State& state) {
    run(state, " Press (%}ENTER}) to Continue ", {.fg = 12, .row = 23, .centre = true, .markup = true}, false);
}
BENCHMARK(BM_ShowTextPromptRemoteOnly);

}  // namespace

namespace {

// The largest screen of the demo gallery.
std::string demo_screen() {
    // Two parent steps lead from this source file to the folder that holds demo, so the path
    // follows __FILE__ and not the place of the built program.
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "demo" / "LIGHTHSE.ANS",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void show_screen(benchmark::State& state, gw::CallerCharset charset) {
    const std::string screen = demo_screen();
    Bench b(true);
    // Set before the loop, so that every pass sends in the same character set.
    b.line.set_charset(charset);
    size_t bytes = 0;
    for (auto _ : state) {
        gw::show_text_content(b.door, screen, 0, 0);
        bytes += b.line.sent.size();
        b.line.sent.clear();
    }
    // Counts the screen's source bytes, not those sent, so the rates for the two charsets compare
    // directly even though UTF-8 can take up to three bytes for one CP437 character.
    state.SetBytesProcessed(static_cast<int64_t>(screen.size() * state.iterations()));
    state.counters["screen_bytes"] = static_cast<double>(screen.size());
    state.counters["bytes_sent"] = benchmark::Counter(static_cast<double>(bytes) / state.iterations());
}

void BM_ShowScreenCp437Caller(benchmark::State& state) { show_screen(state, gw::CallerCharset::kCp437); }
BENCHMARK(BM_ShowScreenCp437Caller);

void BM_ShowScreenUtf8Caller(benchmark::State& state) { show_screen(state, gw::CallerCharset::kUtf8); }
BENCHMARK(BM_ShowScreenUtf8Caller);

void BM_TranslateScreenToUtf8(benchmark::State& state) {
    const std::string screen = demo_screen();
    std::string out;
    for (auto _ : state) {
        // The call below appends, so without this each pass would add another copy. Clearing
        // normally keeps the capacity, which leaves later passes free of allocation.
        out.clear();
        gw::append_utf8_for_caller(screen, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(screen.size() * state.iterations()));
    // out holds just the last pass, so this needs no division by the iterations, unlike
    // bytes_sent.
    state.counters["utf8_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_TranslateScreenToUtf8);

}  // namespace
