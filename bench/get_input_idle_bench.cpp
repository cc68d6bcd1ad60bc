// CPU the process uses while get_input waits for a caller who types nothing, on the
// real clock and the real waiter (poll on the line's descriptor, a pipe that never
// becomes readable). The door must sleep, not spin: expected near zero.
//
// GW_IDLE_SECONDS sets the wait (default 60 s of real time).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/door.h"
#include "door/input.h"
#include "door/start.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "core/machine.h"
#include "core/poll_waiter.h"
#include "platform/screen.h"
#include "serial/recording_line.h"

namespace {

// Adds user and system time, so the cost of the poll calls themselves counts as well as the code
// around them. RUSAGE_SELF covers every thread of the process. A timeval of 1 s and 500000 us
// becomes 1500 ms.
double process_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// The temporary stream is closed at the end of the statement, so the file is complete on return.
void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void BM_GetInputIdle(benchmark::State& state) {
    const char* env_seconds = ::getenv("GW_IDLE_SECONDS");
    // atoi gives 0 for text that is no number, and max lifts that to 1, so the wait lasts at least
    // a second.
    const int seconds = env_seconds ? std::max(1, std::atoi(env_seconds)) : 60;

    // mkdtemp overwrites the six X's in this string, so dir afterwards holds the real name.
    std::string dir = std::filesystem::temp_directory_path() / "gw-idle-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    write(dir + "/GW.CFG", "DORINFO1.DEF\r\nBench BBS\r\nJane\r\nSysop\r\n");
    write(dir + "/DORINFO1.DEF",
          "BENCH BBS\r\nJANE\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\nX\r\n"
          "1\r\n100\r\n60\r\n-1\r\n");
    // Both ends stay open until the loop is over: closing the write end earlier would make poll
    // report a hang-up.
    int fds[2];
    if (::pipe(fds) != 0) {
        state.SkipWithError("pipe failed");
        return;
    }

    gw::RealClock clock;
    gw::PcScreen screen;
    gw::AnsiConsole console(screen);
    gw::DosFiles files(dir, nullptr);
    gw::RecordingLine line;
    line.set_poll_fd(fds[0]);  // the write end stays open and silent
    gw::PollWaiter waiter(clock, line, nullptr);
    gw::Machine machine{
        {.clock = clock, .screen = screen, .console = console, .line = line, .waiter = waiter},
        {.files = files, .command_line = gw::parse_command_line({"GW.CFG"})}};

    for (auto _ : state) {
        // A new door is started before the first reading, so start-up stays out of the figures.
        gw::Door door(machine);
        gw::door_start(door);
        const double cpu_before = process_cpu_ms();
        const auto wall_before = std::chrono::steady_clock::now();
        gw::get_input(door, {.max_length = 10, .timeout = seconds, .echo_fg = 10, .prompt_fg = 11, .echo = true});
        // The wall clock is read before the CPU time, the reverse of the start, so the CPU span
        // encloses the wall span.
        const double wall_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        const double cpu_ms = process_cpu_ms() - cpu_before;
        benchmark::DoNotOptimize(door.input_text);
        // Any other text means the wait ended for another reason than the timeout.
        if (door.input_text != "-1") state.SkipWithError("get_input did not time out");
        state.counters["wall_s"] = wall_s;
        state.counters["cpu_ms"] = cpu_ms;
        // For example, 30 ms of CPU over a 60 s wait gives 0.05.
        state.counters["cpu_percent"] = 100.0 * cpu_ms / (wall_s * 1000.0);
        state.counters["port_refreshes"] = line.close_count;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_GetInputIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
