// Builds the real machine from the environment and runs the door.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/billboard.h"
#include "door/door.h"
#include "door/start.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/host_console.h"
#include "platform/host_shell.h"
#include "platform/machine.h"
#include "platform/poll_waiter.h"
#include "platform/screen.h"
#include "serial/port_kit.h"

namespace {

std::optional<std::string> host_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

// Where the sysop's view goes: GATEWICK_CONSOLE, else the terminal on standard
// input/output for a LOCAL run, else nowhere.
std::string console_choice(const std::vector<std::string>& args) {
    if (auto choice = host_env("GATEWICK_CONSOLE"); choice && !choice->empty()) return *choice;
    return gw::parse_command_line(args).local ? "stdio" : "none";
}

std::string current_directory() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string(".") : dir.string();
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const gw::EnvFn env = host_env;

    gw::RealClock clock;
    gw::PcScreen screen;
    gw::AnsiConsole console(screen);
    gw::DosFiles files(current_directory(), env);
    std::unique_ptr<gw::SerialLine> line = gw::make_port_kit(env, &std::cerr);

    const std::string choice = console_choice(args);
    gw::HostConsole host = gw::open_host_console(choice, screen);
    gw::PollWaiter waiter(clock, *line, host.keyboard.get());
    gw::HostShell shell(choice, host.view.get(), env);

    gw::Machine machine{.clock = clock,
                        .screen = screen,
                        .console = console,
                        .line = *line,
                        .files = files,
                        .waiter = waiter,
                        .keyboard = host.keyboard.get(),
                        .view = host.view.get(),
                        .shell = &shell,
                        .env = env,
                        .args = args};

    auto restore_view = [&host] {
        if (host.view) host.view->restore();
    };
    try {
        gw::Door door(machine);
        gw::run_billboard(door);
    } catch (const gw::ProgramEnd&) {
        // The normal end (and the fatal report's): exit code 0 either way.
    } catch (const std::exception& e) {
        restore_view();
        std::cerr << "glimmerboards: " << e.what() << '\n';
    } catch (...) {
        restore_view();
        std::cerr << "glimmerboards: unexpected failure\n";
    }
    restore_view();
    return 0;
}
