// The built door under each BBS of today, as the real BBSes were measured to start it:
// Synchronet (socket and standard I/O), ENiGMA 1/2 (stdio and socket) and WWIV (STDIO,
// Normal and listen port). Each host is a stand-in of what it does: the descriptors it
// gives the door, the drop file it writes, the command line, how it signals a hang-up and
// where the door's standard error ends up. The command lines are the README's, read out
// of it character for character with the installed paths put in place of the test's, so
// a recipe a sysop copies is one these tests ran.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/caller_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/remote_caller.h"
#include "support/stdio_pump.h"

namespace gw::test {
namespace {

using Key = VtermCaller::Key;

enum class Host {
    kSynchronetSocket,    // DOOR32.SYS handle or --line fd:%H; stdin/stdout /dev/null, stderr a pipe, no terminal
    kSynchronetStandard,  // the caller on a pty as stdin/stdout; stderr a pipe
    kEnigmaStdio,         // the caller on a pty that is stdin, stdout, stderr and the controlling terminal
    kEnigmaSocket,        // connect-back; the pty it still gives the door is read by nobody
    kWwivStdio,           // a cooked pty behind WWIV's pump, run under bash -c
    kWwivNormal,          // the caller's socket inherited; stdio the daemon's own terminal, in its session
    kWwivListen,          // connect-back to WWIV's port; the daemon's terminal; SIGKILL at a hang-up
};

// The part of the README's "Running under a BBS" for each host.
const char* readme_part(Host host) {
    switch (host) {
        case Host::kSynchronetSocket:
        case Host::kSynchronetStandard:
            return "Synchronet";
        case Host::kEnigmaStdio:
        case Host::kEnigmaSocket:
            return "ENiGMA\u00bd";
        default:
            return "WWIV";
    }
}

enum class Drop { kDoor32, kDoorSys, kDorinfo };

// What is wrong with the run when it is to be refused.
enum class Fault {
    kNone,
    kNoConfiguration,  // the configuration file is missing
    kNoLineNamed,      // a DOOR32.SYS of comm type 0, and the entry names no line
};

// Where that host keeps the door's refusal, besides GATEWK.LOG in the door directory.
enum class Kept { kPipe, kCallerScreen, kLogOnly, kBbsTerminal };

struct Shape {
    const char* name;
    Host host;
    Drop drop;
    const char* readme_way;  // the row of the README's table for this way (ENiGMA: its mode)
    Fault refusal;           // the refusal this shape is shown with
    Kept kept;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

constexpr int kSocketFd = 5;  // the descriptor the host hands the caller's socket over on

// DOOR32.SYS as the hosts write it: comm type, handle, the caller's level 100, the time
// (WWIV: seconds), node 1.
std::string door32(const std::string& comm, const std::string& handle, const std::string& time) {
    return comm + "\r\n" + handle + "\r\n115200\r\nTest Harbour BBS\r\n2\r\nJohn Caller\r\njohnny\r\n100\r\n" +
           time + "\r\n1\r\n1\r\n";
}

// The paths of the README's "Installing a node", which its BBS recipes use, and what the
// tests put in their place.
constexpr std::string_view kInstalledDoor = "/usr/local/bin/glimmerboards";
constexpr std::string_view kDoorDirectory = "/srv/bbs/doors/glimmer";

// The README's "Running under a BBS", up to the next section.
std::string readme_bbs_section() {
    const std::string readme = slurp(source_dir() / "README.md");
    const size_t from = readme.find("\n## Running under a BBS\n");
    if (from == std::string::npos) return {};
    const size_t to = readme.find("\n## ", from + 1);
    return readme.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The part headed "### part" of that section.
std::string readme_bbs_part(const std::string& part) {
    const std::string section = readme_bbs_section();
    const size_t from = section.find("\n### " + part + "\n");
    if (from == std::string::npos) return {};
    const size_t to = section.find("\n### ", from + 1);
    return section.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::string trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// The rows of a part's tables that hold a command: the first cell (the way) and the
// code span of the last cell.
struct ReadmeRow {
    std::string way, command;
};
std::vector<ReadmeRow> readme_table(const std::string& part) {
    std::vector<ReadmeRow> rows;
    std::istringstream in(readme_bbs_part(part));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        const size_t close = line.rfind('`');
        const size_t open = close == std::string::npos || close == 0 ? std::string::npos : line.rfind('`', close - 1);
        if (open == std::string::npos) continue;  // a heading or a rule
        rows.push_back({trimmed(line.substr(2, line.find(" |", 1) - 2)), line.substr(open + 1, close - open - 1)});
    }
    return rows;
}

// The command for one way of a BBS as the README gives it.
std::string readme_command(const std::string& part, const std::string& way) {
    for (const ReadmeRow& row : readme_table(part))
        if (row.way == way) return row.command;
    return {};
}

// ENiGMA's menu entry for a mode ("stdio", "socket"): the program, its directory, its
// arguments and the environment block, as the README writes them.
struct EnigmaEntry {
    std::string cmd, cwd;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string env_opening;  // the line that opens the env block, as written
};
EnigmaEntry readme_enigma(const std::string& mode) {
    EnigmaEntry e;
    std::istringstream in(readme_bbs_part(readme_part(Host::kEnigmaStdio)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto value = [](const std::string& line, const std::string& key) -> std::optional<std::string> {
        const std::string t = trimmed(line);
        if (t.rfind(key + ":", 0) != 0) return std::nullopt;
        return trimmed(std::string_view(t).substr(key.size() + 1));
    };
    int args_seen = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto v = value(lines[i], "cmd"); v && e.cmd.empty()) e.cmd = *v;
        if (auto v = value(lines[i], "cwd"); v && e.cwd.empty()) e.cwd = *v;
        if (auto v = value(lines[i], "args")) {
            // The stdio entry's args come first, the socket lines' after them.
            if (++args_seen != (mode == "stdio" ? 1 : 2)) continue;
            for (size_t at = v->find('"'); at != std::string::npos; at = v->find('"', at + 1)) {
                const size_t end = v->find('"', at + 1);
                if (end == std::string::npos) break;
                e.args.push_back(v->substr(at + 1, end - at - 1));
                at = end;
            }
            // The env block that follows these args, one entry a line.
            for (size_t j = i + 1; j < lines.size() && mode == "socket"; ++j) {
                if (auto env = value(lines[j], "env")) {
                    e.env_opening = *env;
                    for (size_t k = j + 1; k < lines.size() && trimmed(lines[k]) != "}"; ++k)
                        if (const size_t colon = lines[k].find(':'); colon != std::string::npos)
                            e.env[trimmed(std::string_view(lines[k]).substr(0, colon))] =
                                trimmed(std::string_view(lines[k]).substr(colon + 1));
                    break;
                }
                if (trimmed(lines[j]).empty()) break;
            }
        }
    }
    return e;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The command with its --line option left out: the entry of a sysop who forgot it.
std::string without_line_option(std::string command) {
    const size_t at = command.find(" --line ");
    if (at == std::string::npos) return command;
    const size_t end = command.find(' ', at + 8);
    command.erase(at, end == std::string::npos ? std::string::npos : end - at);
    return command;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The descriptors a host gives the door: each target a copy of its source, every other
// descriptor of the test closed; ctty, when 0 or more, the target whose terminal becomes
// the controlling terminal. Runs in the child: only dup, close and ioctl.
std::function<void()> door_descriptors(std::vector<std::pair<int, int>> targets, int ctty) {
    return [targets, ctty] {
        int copies[8];
        const size_t n = targets.size();
        for (size_t i = 0; i < n && i < 8; ++i) copies[i] = fcntl(targets[i].second, F_DUPFD, 512);
        for (int fd = 0; fd < 512; ++fd) close(fd);
        for (size_t i = 0; i < n && i < 8; ++i) {
            dup2(copies[i], targets[i].first);
            close(copies[i]);
        }
        if (ctty >= 0) ioctl(ctty, TIOCSCTTY, 0);
    };
}

// One run of the door under a host, set up as the host sets it up.
class HostRun {
public:
    explicit HostRun(const Shape& shape) : shape_(shape) {}
    ~HostRun() {
        for (int fd : {err_pipe_[0], err_pipe_[1], null_, listener_})
            if (fd >= 0) ::close(fd);
    }
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    // The environment the README's entry gives the door (ENiGMA's env block); a test of a
    // sysop who left it out turns this off.
    bool readme_environment = true;

    // Sets the run up as the host does, with the fault given, and starts the door.
    void start(Fault fault) {
        const Shape& shape = shape_;
        spit(dir.door / "GLIMMER.CFG", "C:\\ELSEWHERE\\DORINFO1.DEF\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
        if (fault == Fault::kNoConfiguration) fs::remove(dir.door / "GLIMMER.CFG");
        write_drop_file();
        std::map<std::string, std::string> env = {{"GATEWICK_CONSOLE", ""}};
        env.insert(extra_env.begin(), extra_env.end());
        const std::string drop = drop_path.string();
        switch (shape.host) {
            case Host::kSynchronetSocket:
            case Host::kSynchronetStandard: {
                ASSERT_EQ(pipe2(err_pipe_, O_CLOEXEC), 0);
                std::vector<std::string> args = synchronet_args(fault);
                ASSERT_FALSE(args.empty()) << "the README's Synchronet command for " << shape.readme_way;
                if (shape.host == Host::kSynchronetSocket) {
                    null_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                    launch(env, door_descriptors({{0, null_}, {1, null_}, {2, err_pipe_[1]}, {kSocketFd, socket_.door}}, -1),
                          args);
                    caller_on(socket_.hand_over());
                } else {
                    launch(env, door_descriptors({{0, pty_.slave}, {1, pty_.slave}, {2, err_pipe_[1]}}, 0), args);
                    caller_on(pty_.hand_over());
                }
                ::close(err_pipe_[1]);
                err_pipe_[1] = -1;
                break;
            }
            case Host::kEnigmaStdio:
            case Host::kEnigmaSocket: {
                const EnigmaEntry entry = readme_enigma(shape.readme_way);
                ASSERT_EQ(entry.cmd, kInstalledDoor) << "the README's ENiGMA cmd";
                ASSERT_EQ(entry.cwd, kDoorDirectory) << "the README's ENiGMA cwd";
                ASSERT_FALSE(entry.args.empty()) << "the README's ENiGMA args for " << shape.readme_way;
                const bool socket_mode = shape.host == Host::kEnigmaSocket;
                if (socket_mode) listener_ = listen_loopback(port_);
                std::vector<std::string> args;
                for (std::string arg : entry.args) {
                    replace_all(arg, "{dropFilePath}", drop);
                    replace_all(arg, "{srvPort}", std::to_string(port_));
                    args.push_back(arg);
                }
                if (readme_environment)
                    for (const auto& [name, value] : entry.env) env[name] = value;
                launch(env, door_descriptors({{0, pty_.slave}, {1, pty_.slave}, {2, pty_.slave}}, 0), args);
                if (!socket_mode) {
                    caller_on(pty_.hand_over());
                    break;
                }
                pty_.close_slave();  // the master stays open, and nobody reads it
                if (fault == Fault::kNone) {
                    pollfd p{listener_, POLLIN, 0};
                    ASSERT_EQ(poll(&p, 1, 20000), 1) << "the door did not connect back";
                    caller_on(accept(listener_, nullptr, nullptr));
                }
                break;
            }
            case Host::kWwivStdio:
            case Host::kWwivNormal:
            case Host::kWwivListen: {
                std::string command = readme_command("WWIV", shape.readme_way);
                ASSERT_FALSE(command.empty()) << "the README's WWIV chain for " << shape.readme_way;
                ASSERT_EQ(command.rfind("cd " + std::string(kDoorDirectory) + " && exec " + std::string(kInstalledDoor) + " ", 0),
                          0u)
                    << command;
                if (fault == Fault::kNoLineNamed) command = without_line_option(command);
                replace_all(command, std::string(kInstalledDoor), door_binary());
                replace_all(command, std::string(kDoorDirectory), dir.door.string());
                replace_all(command, "%R", drop);
                replace_all(command, "%H", std::to_string(kSocketFd));
                if (shape.host == Host::kWwivListen) {
                    listener_ = listen_loopback(port_);
                    replace_all(command, "%Z", std::to_string(port_));
                }
                const fs::path bbs_dir = dir.root / "wwiv";
                fs::create_directories(bbs_dir);
                if (shape.host == Host::kWwivStdio) {
                    door_ = std::make_unique<DoorProcess>(
                        DoorProcess::ShellCommand{command, bbs_dir}, dir, env,
                        door_descriptors({{0, pty_.slave}, {1, pty_.slave}, {2, pty_.slave}}, 0));
                    pty_.close_slave();
                    StdioPump::Reading reading = pump_reading;
                    if (pump_stops_at_door_exit) reading.stop_at_exit_of = door_->pid();
                    pump_ = std::make_unique<StdioPump>(
                        pty_.take_master(), [this] { kill(door_->pid(), SIGHUP); }, reading);
                    caller_on(pump_->take_caller_end());
                    break;
                }
                termios t{};
                tcgetattr(pty_.slave, &t);
                bbs_terminal_lflag_ = t.c_lflag;
                std::vector<std::pair<int, int>> fds = {{0, pty_.slave}, {1, pty_.slave}, {2, pty_.slave}};
                if (shape.host == Host::kWwivNormal) {
                    fds.emplace_back(kSocketFd, socket_.door);
                } else {
                    env["GATEWICK_CONSOLE"] = "none";  // as the README has WWIV started for this mode
                }
                // WWIV runs in the session of its terminal, below the shell that leads it
                // (a shell stands for WWIV here), and runs the chain from there. (A door
                // of the listen-port mode is the process WWIV kills at a hang-up: it is
                // started as the door.)
                const std::string in_wwivs_session =
                    shape.host == Host::kWwivNormal ? "bash -c '(" + command + "); true'; true" : command;
                door_ = std::make_unique<DoorProcess>(DoorProcess::ShellCommand{in_wwivs_session, bbs_dir}, dir, env,
                                                      door_descriptors(fds, 0));
                // The daemon's terminal, read as the sysop's window shows it.
                bbs_terminal_ = std::make_unique<RemoteCaller>(pty_.take_master(), true, VtermCaller::Decodes::kUtf8);
                if (shape.host == Host::kWwivNormal) {
                    caller_on(socket_.hand_over());
                } else if (fault == Fault::kNone) {
                    pollfd p{listener_, POLLIN, 0};
                    ASSERT_EQ(poll(&p, 1, 20000), 1) << "the door did not connect to WWIV's port";
                    caller_on(accept(listener_, nullptr, nullptr));
                }
                break;
            }
        }
    }

    NodeDir dir;
    // How WWIV's pump reads the door's terminal (STDIO): its pace, and whether it stops
    // reading the moment the door has exited, as WWIV does.
    StdioPump::Reading pump_reading;
    bool pump_stops_at_door_exit = false;
    std::map<std::string, std::string> extra_env;  // more of the environment the host gives
    fs::path drop_path;        // the drop file the host wrote
    std::string drop_written;  // its bytes as written
    // The log every refusal lands in as the README's recipes run the door.
    fs::path log_file() const { return dir.door / "GATEWK.LOG"; }

    // False when the host could not be set up (the failure says why).
    bool started() const { return door_ != nullptr; }
    DoorProcess& door() { return *door_; }
    RemoteCaller& caller() { return *caller_; }
    bool has_caller() const { return caller_ != nullptr; }
    RemoteCaller* bbs_terminal() { return bbs_terminal_.get(); }
    tcflag_t bbs_terminal_lflag() const { return bbs_terminal_lflag_; }
    // The settings of the door's terminal now (through the master the pump holds).
    tcflag_t pumped_terminal_lflag() const {
        termios t{};
        tcgetattr(pump_->master(), &t);
        return t.c_lflag;
    }

    // The caller hangs up, and the host does what it was seen to do then.
    void hang_up() {
        switch (shape_.host) {
            case Host::kSynchronetSocket:  // the socket closed, no signal
            case Host::kWwivNormal:
            case Host::kWwivStdio:  // the pump sends SIGHUP when it sees the caller go
                caller_->hang_up();
                break;
            case Host::kSynchronetStandard:
                kill(door_->pid(), SIGHUP);
                kill(door_->pid(), SIGTERM);
                break;
            case Host::kEnigmaStdio:
                kill(door_->pid(), SIGHUP);
                break;
            case Host::kEnigmaSocket:
                caller_->hang_up();
                kill(door_->pid(), SIGHUP);
                break;
            case Host::kWwivListen:
                kill(door_->pid(), SIGKILL);
                caller_->hang_up();
                break;
        }
    }

    // Everything the door wrote to the pipe the host reads its standard error from.
    std::string pipe_text() {
        std::string out;
        char buf[4096];
        for (ssize_t n; err_pipe_[0] >= 0 && (n = ::read(err_pipe_[0], buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }
    // True when the host listens for the door (connect-back) and the door connected.
    bool listens() const { return listener_ >= 0; }
    bool connected_back() const {
        pollfd p{listener_, POLLIN, 0};
        return listener_ >= 0 && poll(&p, 1, 0) == 1;
    }

private:
    void write_drop_file() {
        switch (shape_.drop) {
            case Drop::kDoorSys:
                drop_path = dir.node / "DOOR.SYS";  // NodeDir's, written with LF alone
                break;
            case Drop::kDorinfo:
                fs::remove(dir.node / "DOOR.SYS");
                drop_path = dir.node / "DORINFO1.DEF";
                spit(drop_path, "Test Harbour BBS\nAda\nSysop\nCOM1\n38400 BAUD,N,8,1\n0\nJOHNNY\n\n"
                                "SPRINGFIELD, IL\n1\n100\n45\n");
                break;
            case Drop::kDoor32:
                fs::remove(dir.node / "DOOR.SYS");
                switch (shape_.host) {
                    case Host::kSynchronetSocket:
                        drop_path = dir.node / "DOOR32.SYS";
                        spit(drop_path, door32("2", std::to_string(kSocketFd), "45"));
                        break;
                    case Host::kSynchronetStandard:
                        drop_path = dir.node / "DOOR32.SYS";
                        spit(drop_path, door32("0", "-1", "45"));
                        break;
                    case Host::kWwivStdio:
                    case Host::kWwivNormal:
                    case Host::kWwivListen:
                        // Comm type 0 in every mode, the socket's number in line 2 and the
                        // time in seconds: 600 minutes are 36000, more than the field holds.
                        drop_path = dir.node / "DOOR32.SYS";
                        spit(drop_path, door32("0", std::to_string(kSocketFd), "36000"));
                        break;
                    default:  // ENiGMA's name is lower case
                        drop_path = dir.node / "door32.sys";
                        spit(drop_path, door32("2", "-1", "45"));
                }
        }
        drop_written = slurp(drop_path);
    }

    std::vector<std::string> synchronet_args(Fault fault) const {
        std::string command = readme_command("Synchronet", shape_.readme_way);
        if (fault == Fault::kNoLineNamed) command = without_line_option(command);
        replace_all(command, "%n", dir.node.string() + "/");
        replace_all(command, "%H", std::to_string(kSocketFd));
        std::vector<std::string> w = words(command);
        // The program itself, then its arguments, run from the start-up directory.
        if (w.empty() || w[0] != kInstalledDoor) return {};
        return {w.begin() + 1, w.end()};
    }

    void launch(const std::map<std::string, std::string>& env, const std::function<void()>& setup,
               std::vector<std::string> args) {
        door_ = std::make_unique<DoorProcess>(dir, env, setup, std::move(args));
    }
    void caller_on(int fd) { caller_ = std::make_unique<RemoteCaller>(fd); }

    const Shape& shape_;
    InheritedSocket socket_;
    CallerPty pty_;
    int err_pipe_[2] = {-1, -1};
    int null_ = -1;
    int listener_ = -1, port_ = 0;
    tcflag_t bbs_terminal_lflag_ = 0;
    std::unique_ptr<DoorProcess> door_;
    std::unique_ptr<StdioPump> pump_;
    std::unique_ptr<RemoteCaller> bbs_terminal_;
    std::unique_ptr<RemoteCaller> caller_;
};

const Shape kShapes[] = {
    {"synchronet_socket_door32", Host::kSynchronetSocket, Drop::kDoor32, "socket, DOOR32.SYS",
     Fault::kNoConfiguration, Kept::kPipe},
    {"synchronet_socket_door_sys", Host::kSynchronetSocket, Drop::kDoorSys, "socket, DOOR.SYS",
     Fault::kNoConfiguration, Kept::kPipe},
    {"synchronet_standard_door32", Host::kSynchronetStandard, Drop::kDoor32, "standard I/O, DOOR32.SYS",
     Fault::kNoLineNamed, Kept::kPipe},
    {"synchronet_standard_door_sys", Host::kSynchronetStandard, Drop::kDoorSys, "standard I/O, DOOR.SYS",
     Fault::kNoConfiguration, Kept::kPipe},
    {"enigma_stdio_door_sys", Host::kEnigmaStdio, Drop::kDoorSys, "stdio", Fault::kNoConfiguration,
     Kept::kCallerScreen},
    {"enigma_socket_door32", Host::kEnigmaSocket, Drop::kDoor32, "socket", Fault::kNoConfiguration, Kept::kLogOnly},
    {"wwiv_stdio_door_sys", Host::kWwivStdio, Drop::kDoorSys, "STDIO, DOOR.SYS or DORINFO1.DEF",
     Fault::kNoConfiguration, Kept::kCallerScreen},
    {"wwiv_stdio_dorinfo", Host::kWwivStdio, Drop::kDorinfo, "STDIO, DOOR.SYS or DORINFO1.DEF",
     Fault::kNoConfiguration, Kept::kCallerScreen},
    {"wwiv_stdio_door32", Host::kWwivStdio, Drop::kDoor32, "STDIO, DOOR32.SYS", Fault::kNoLineNamed,
     Kept::kCallerScreen},
    {"wwiv_normal_door_sys", Host::kWwivNormal, Drop::kDoorSys, "Normal, DOOR.SYS", Fault::kNoLineNamed,
     Kept::kBbsTerminal},
    {"wwiv_normal_door32", Host::kWwivNormal, Drop::kDoor32, "Normal, DOOR32.SYS", Fault::kNoLineNamed,
     Kept::kBbsTerminal},
    {"wwiv_listen_door_sys", Host::kWwivListen, Drop::kDoorSys, "listen port, DOOR.SYS or DOOR32.SYS",
     Fault::kNoConfiguration, Kept::kLogOnly},
    {"wwiv_listen_door32", Host::kWwivListen, Drop::kDoor32, "listen port, DOOR.SYS or DOOR32.SYS",
     Fault::kNoLineNamed, Kept::kLogOnly},
};

class HostShape : public ::testing::TestWithParam<Shape> {};

// The host starts the door for a caller, who reads the title and goes on to the main
// menu.
void to_the_main_menu(HostRun& run) {
    ASSERT_NO_FATAL_FAILURE(run.start(Fault::kNone));
    ASSERT_TRUE(run.started() && run.has_caller());
    RemoteCaller& c = run.caller();
    ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << run.door().stderr_text();
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
}

// The drop file as the door left it: written back (CR LF, the caller's name, the port)
// where the format is, else untouched.
void expect_drop_file_left(const HostRun& run, const Shape& shape) {
    const std::string now = slurp(run.drop_path);
    if (shape.drop == Drop::kDoor32) {
        EXPECT_EQ(now, run.drop_written);
        return;
    }
    ASSERT_NE(now, run.drop_written) << "not written back";
    EXPECT_NE(now.find("\r\n"), std::string::npos) << now;
    EXPECT_NE(now.find(shape.drop == Drop::kDoorSys ? "\r\nJOHN CALLER\r\n" : "\r\nJOHNNY\r\n"),
              std::string::npos)
        << now;
    EXPECT_FALSE(fs::exists(run.dir.door / "GATEWK.ERR"));
}

// Nothing but the visit went anywhere: the host's log is empty and its terminal left as
// it was.
void expect_quiet_host(HostRun& run, const Shape& shape) {
    if (shape.kept == Kept::kPipe) {
        EXPECT_EQ(run.pipe_text(), "");
    }
    RemoteCaller* bbs = run.bbs_terminal();
    if (bbs && shape.host == Host::kWwivNormal) {
        // The view was drawn on the daemon's terminal and given back with the closing line.
        // DOOR.SYS as NodeDir writes it names the real name, DOOR32.SYS the alias.
        const std::string who = shape.drop == Drop::kDoorSys ? "JOHN CALLER" : "johnny";
        EXPECT_TRUE(bbs->wait_text("glimmerboards: " + who + " on node 1: ", 5000)) << bbs->term.screen_text();
    }
    if (bbs) {
        termios t{};
        tcgetattr(bbs->fd(), &t);
        EXPECT_EQ(t.c_lflag, run.bbs_terminal_lflag());
    }
}

// The host's own logs: "YYYY-MM-DD HH:MM:SS ", the node where the drop file was read,
// then the line.
void expect_logged(const fs::path& log_file, const std::string& line, bool node_known) {
    const std::string log = slurp(log_file);
    ASSERT_GT(log.size(), 20u) << log;
    EXPECT_EQ(log.substr(4, 1) + log.substr(7, 1) + log.substr(10, 1) + log.substr(13, 1) + log.substr(16, 1) +
                  log.substr(19, 1),
              "-- :: ")
        << log;
    EXPECT_EQ(log.substr(20), (node_known ? "node 1 " : "") + line + "\n") << log;
}

TEST_P(HostShape, CallerQuitsFromTheMainMenu) {
    const Shape& shape = GetParam();
    HostRun run(shape);
    ASSERT_NO_FATAL_FAILURE(to_the_main_menu(run));
    RemoteCaller& c = run.caller();
    if (shape.host == Host::kWwivStdio) {
        // The door put the cooked terminal in raw mode for the caller.
        EXPECT_EQ(run.pumped_terminal_lflag() & (ICANON | ECHO | ISIG), 0u);
    }
    if (RemoteCaller* bbs = run.bbs_terminal(); bbs && shape.host == Host::kWwivNormal) {
        EXPECT_TRUE(bbs->wait_text("Make your selection:")) << bbs->term.screen_text();
    }
    c.type("Q");
    ASSERT_TRUE(c.wait_text("Thank you for playing!")) << c.term.screen_text();
    ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
    c.press(Key::kEnter);
    ASSERT_TRUE(c.wait_text("Please wait while Test Harbour BBS reloads.")) << c.term.screen_text();
    ASSERT_TRUE(run.door().wait(20000)) << run.door().stderr_text();
    EXPECT_TRUE(run.door().exited_normally_with(0)) << run.door().exit_status();
    EXPECT_TRUE(c.wait_closed(5000));
    if (shape.host == Host::kWwivStdio) {
        EXPECT_EQ(run.pumped_terminal_lflag() & (ICANON | ECHO | ISIG), ICANON | ECHO | ISIG);
    }
    expect_drop_file_left(run, shape);
    expect_quiet_host(run, shape);
}

TEST_P(HostShape, HangUpAsTheHostSignalsIt) {
    const Shape& shape = GetParam();
    HostRun run(shape);
    ASSERT_NO_FATAL_FAILURE(to_the_main_menu(run));
    const auto hung_up = std::chrono::steady_clock::now();
    run.hang_up();
    ASSERT_TRUE(run.door().wait(5000)) << "the node is still held; " << run.door().stderr_text();
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(3));
    EXPECT_TRUE(run.door().session_gone());
    if (shape.host == Host::kWwivListen) {
        // Killed outright: nothing written back, the drop file as WWIV wrote it.
        EXPECT_TRUE(WIFSIGNALED(run.door().exit_status()) && WTERMSIG(run.door().exit_status()) == SIGKILL);
        EXPECT_EQ(slurp(run.drop_path), run.drop_written);
        return;
    }
    EXPECT_TRUE(run.door().exited_normally_with(0)) << run.door().exit_status();
    expect_drop_file_left(run, shape);
    expect_quiet_host(run, shape);
}

// The refusal's one line is where that host keeps what the door says; the caller's line
// carries nothing else.
TEST_P(HostShape, RefusalIsWhereTheHostKeepsIt) {
    const Shape& shape = GetParam();
    HostRun run(shape);
    ASSERT_NO_FATAL_FAILURE(run.start(shape.refusal));
    ASSERT_TRUE(run.started());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.door().wait(20000)) << run.door().stderr_text();
    EXPECT_TRUE(run.door().exited_normally_with(0));
    const bool drop_file_read = shape.refusal == Fault::kNoLineNamed;
    // A chain without its --line on WWIV's own terminal, the caller's socket beside it: the
    // caller is on that socket.
    const std::string beside_the_bbs_terminal =
        " the terminal the BBS itself runs on, with a connection handed over beside it on descriptor " +
        std::to_string(kSocketFd) + ": the caller is probably there; name it with --line fd:" +
        std::to_string(kSocketFd);
    const std::string line =
        !drop_file_read
            ? "glimmerboards: cannot read the configuration file " + (run.dir.door / "GLIMMER.CFG").string() +
                  ": No such file or directory (error 53 at 210)"
        : shape.host != Host::kWwivNormal
            ? "glimmerboards: cannot start: the drop file " + run.drop_path.string() +
                  " says comm type 0 (a local run), which needs the sysop's terminal, and there is none; "
                  "a caller on standard input/output needs --line stdio"
        : shape.drop == Drop::kDoor32
            ? "glimmerboards: cannot start: the drop file " + run.drop_path.string() +
                  " says comm type 0 (a local run) and nothing names the caller's line, but standard "
                  "input/output is" + beside_the_bbs_terminal
            : "glimmerboards: cannot start: nothing names the caller's line, and standard input/output, "
              "the default, is" + beside_the_bbs_terminal;
    if (drop_file_read) {
        // At once: the caller is not left waiting at a blank screen.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    switch (shape.kept) {
        case Kept::kPipe:
            // Synchronet names the door in front of each line it logs from the pipe.
            EXPECT_EQ(run.pipe_text(), line.substr(std::string_view("glimmerboards: ").size()) + "\n");
            ASSERT_TRUE(run.has_caller());
            EXPECT_TRUE(run.caller().wait_closed(5000));
            EXPECT_EQ(run.caller().term.received(), "");
            break;
        case Kept::kCallerScreen: {
            ASSERT_TRUE(run.has_caller());
            RemoteCaller& c = run.caller();
            EXPECT_TRUE(c.wait_closed(5000));
            // All the caller was sent, whatever the host's terminal and pump made of its end.
            std::string bytes = c.term.received();
            std::erase(bytes, '\r');
            EXPECT_EQ(bytes, line + "\n");
            const std::string first_row = line.substr(0, 80);
            EXPECT_EQ(c.term.row_text(1), first_row.substr(0, first_row.find_last_not_of(' ') + 1));
            break;
        }
        case Kept::kLogOnly:  // nobody sees the door's terminal; the log below has it
            EXPECT_FALSE(run.connected_back());
            break;
        case Kept::kBbsTerminal: {
            RemoteCaller* bbs = run.bbs_terminal();
            ASSERT_NE(bbs, nullptr);
            EXPECT_TRUE(bbs->wait_text(line.substr(0, 70), 5000)) << bbs->term.screen_text();
            ASSERT_TRUE(run.has_caller());
            EXPECT_TRUE(run.caller().wait_closed(5000));
            EXPECT_EQ(run.caller().term.received(), "");
            break;
        }
    }
    // Whatever the host does with it, the door directory's GATEWK.LOG has it.
    expect_logged(run.log_file(), line, drop_file_read);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// Every command line in the tables of the README's "Running under a BBS" is one a host
// shape above runs (so each was run as written, the installed paths put in place), a
// Synchronet one within the 100 characters Synchronet keeps of a Command Line, and each
// uses the paths "Installing a node" installs.
TEST(ReadmeRecipes, EveryTableCommandIsRunAndFitsItsBbs) {
    const std::string readme = slurp(source_dir() / "README.md");
    const size_t installing = readme.find("\n## Installing a node\n");
    ASSERT_NE(installing, std::string::npos);
    const std::string install_part = readme.substr(installing, readme.find("\n## ", installing + 1) - installing);
    EXPECT_NE(install_part.find(std::string(kInstalledDoor)), std::string::npos);
    EXPECT_NE(install_part.find(std::string(kDoorDirectory)), std::string::npos);

    const std::string section = readme_bbs_section();
    ASSERT_FALSE(section.empty());
    size_t rows = 0;
    for (size_t at = section.find("\n### "); at != std::string::npos; at = section.find("\n### ", at + 1)) {
        const std::string part = section.substr(at + 5, section.find('\n', at + 5) - at - 5);
        for (const ReadmeRow& row : readme_table(part)) {
            ++rows;
            SCOPED_TRACE(part + ": " + row.way);
            bool run = false;
            for (const Shape& s : kShapes) run = run || (part == readme_part(s.host) && row.way == s.readme_way);
            EXPECT_TRUE(run) << "no host shape runs " << row.command;
            EXPECT_NE(row.command.find(std::string(kInstalledDoor) + " "), std::string::npos) << row.command;
            if (part == "Synchronet") {
                EXPECT_LE(row.command.size(), 100u) << row.command;
                EXPECT_EQ(row.command.rfind(std::string(kInstalledDoor) + " ", 0), 0u) << row.command;
            }
        }
    }
    EXPECT_GT(rows, 0u) << "no table rows read";
    // Every shape's row is there.
    for (const Shape& s : kShapes) {
        if (s.host == Host::kEnigmaStdio || s.host == Host::kEnigmaSocket) continue;
        EXPECT_FALSE(readme_command(readme_part(s.host), s.readme_way).empty()) << s.name;
    }
}

// ENiGMA's entry as the README writes it: the installed paths, and the env block of the
// socket mode one entry a line (hjson reads "env: { A: b }" on one line as a string).
TEST(ReadmeRecipes, EnigmaEntriesAreAsTheBbsReadsThem) {
    for (const std::string mode : {"stdio", "socket"}) {
        SCOPED_TRACE(mode);
        const EnigmaEntry e = readme_enigma(mode);
        EXPECT_EQ(e.cmd, kInstalledDoor);
        EXPECT_EQ(e.cwd, kDoorDirectory);
        ASSERT_GE(e.args.size(), 3u);
        EXPECT_EQ(e.args[0], "GLIMMER.CFG");
    }
    const EnigmaEntry socket = readme_enigma("socket");
    EXPECT_EQ(socket.env_opening, "{");
    EXPECT_EQ(socket.env, (std::map<std::string, std::string>{{"GATEWICK_CONSOLE", "none"}}));
}

// WWIV's pump reads the door's terminal at the caller's pace (here 64 bytes each 10 ms) and
// stops reading it the moment the door has exited. The door's exit waits until its terminal
// has been read, so the caller still gets the farewell and the refusal whole.
TEST(PumpStoppingAtTheDoorsExit, StillPassesTheWholeFarewellAndTheWholeRefusal) {
    const Shape* wwiv_stdio = nullptr;
    for (const Shape& s : kShapes)
        if (s.host == Host::kWwivStdio && s.drop == Drop::kDoorSys) wwiv_stdio = &s;
    ASSERT_NE(wwiv_stdio, nullptr);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refusal" : "farewell");
        HostRun run(*wwiv_stdio);
        run.pump_reading = {.chunk = 64, .pause_ms = 10};
        run.pump_stops_at_door_exit = true;
        // A refusal that ends the run at once (some wait a few seconds on the local screen).
        if (refused) run.extra_env["GATEWICK_CHARSET"] = "latin1";
        ASSERT_NO_FATAL_FAILURE(run.start(Fault::kNone));
        ASSERT_TRUE(run.started() && run.has_caller());
        RemoteCaller& c = run.caller();
        // What the caller gets last: the farewell's last line, the blank placed after it in
        // white and the colours put back; the refusal's line, whole.
        std::regex last;
        if (!refused) {
            ASSERT_TRUE(c.wait_for(at_title_prompt)) << c.term.screen_text() << run.door().stderr_text();
            c.press(Key::kEnter);
            ASSERT_TRUE(c.wait_for(at_main_menu)) << c.term.screen_text();
            c.type("Q");
            ASSERT_TRUE(c.wait_text("Press (ENTER) to Continue")) << c.term.screen_text();
            c.press(Key::kEnter);
            last = std::regex(R"(reloads\.\x1b\[0m\x1b\[\d+;\d+f\x1b\[1;37;40m \x1b\[0m\n$)");
        } else {
            last = std::regex(R"(^glimmerboards: cannot start: GATEWICK_CHARSET takes [^\n]*latin1[^\n]*\n$)");
        }
        ASSERT_TRUE(run.door().wait(20000)) << run.door().stderr_text();
        EXPECT_TRUE(c.wait_closed(5000));
        std::string bytes = c.term.received();
        std::erase(bytes, '\r');
        EXPECT_TRUE(std::regex_search(bytes, last))
            << "the caller got, at the end: "
            << ::testing::PrintToString(bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 120)));
    }
}

// ENiGMA's socket mode leaves the door's view on a pseudo-terminal nobody reads (here a
// sysop who left out the entry's env block). Once a visit has drawn more than that
// terminal holds, the end of the run waits for it once at most (a second, as for a slow
// terminal), not again for the closing line: it once held the node about 2 s after the
// caller had gone.
TEST(UnreadView, LongVisitUnderEnigmaSocketWaitsOnceAtMost) {
    const Shape* enigma_socket = nullptr;
    for (const Shape& s : kShapes)
        if (s.host == Host::kEnigmaSocket) enigma_socket = &s;
    ASSERT_NE(enigma_socket, nullptr);
    HostRun run(*enigma_socket);
    run.readme_environment = false;
    run.dir.gallery_of_pictures(2);
    ASSERT_NO_FATAL_FAILURE(to_the_main_menu(run));
    RemoteCaller& c = run.caller();
    c.type("V");
    ASSERT_TRUE(c.wait_text("[B]eginning")) << c.term.screen_text();
    c.type("B");
    // Forty screens of coloured blocks: far more than a terminal's buffer holds.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(c.wait_text("[N]ext  [P]rior  [Q]uit")) << c.term.screen_text();
        c.type(i % 2 ? "P" : "N");
        c.press(Key::kEnter);
        ASSERT_TRUE(c.wait_text(i % 2 ? "Picture 1" : "Picture 2")) << c.term.screen_text();
    }
    const auto hung_up = std::chrono::steady_clock::now();
    run.hang_up();
    ASSERT_TRUE(run.door().wait(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace gw::test
