// Running the built door as a BBS does: a temporary door directory with a copy of
// demo/, a node directory with DOOR.SYS, the configuration file, and the door started
// in its own session with the caller's line set up by the test. Header-only so the
// benchmarks can use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace gw::test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The file in dir whose name matches name case-insensitively.
inline fs::path find_nocase(const fs::path& dir, std::string name) {
    auto upper = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& e : fs::directory_iterator(dir))
        if (upper(e.path().filename().string()) == upper(name)) return e.path();
    return dir / name;
}

// The door binary and the source tree: from the build's definitions when the tests
// are built, else found from the running executable and this header's place.
inline std::string door_binary() {
#ifdef GW_BINARY
    return GW_BINARY;
#else
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    for (fs::path dir = self.parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path())
        if (fs::exists(dir / "glimmerboards")) return (dir / "glimmerboards").string();
    return "glimmerboards";
#endif
}

inline fs::path source_dir() {
#ifdef GW_SOURCE_DIR
    return GW_SOURCE_DIR;
#else
    return fs::path(__FILE__).parent_path().parent_path().parent_path();
#endif
}

// Minute of the day of the wall clock (local time), as the door counts its minutes.
inline int wall_minute() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour * 60 + tm.tm_min;
}

// Minutes of the wall clock gone since start_minute (from wall_minute()), over midnight too.
inline int minutes_since(int start_minute) { return (wall_minute() - start_minute + 1440) % 1440; }

// A door directory (copy of demo/) and a node directory holding DOOR.SYS.
struct NodeDir {
    fs::path root, door, node;
    int minutes = 45;

    NodeDir() {
        // A name of its own: runs in other PID namespaces (the multihost test's) have the
        // same process numbers.
        std::string templ = (fs::temp_directory_path() / "gw-e2e-XXXXXX").string();
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        root = templ;
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        door = root / "door";
        node = root / "node1";
        fs::create_directories(door);
        fs::create_directories(node);
        fs::path demo = source_dir() / "demo";
        if (fs::exists(demo))
            for (const auto& e : fs::directory_iterator(demo))
                if (e.is_regular_file()) fs::copy_file(e.path(), door / e.path().filename());
        write_door_sys();
        // Caller records in the door directory, one of them this caller's.
        spit(door / "SETUP.DAT", "\r\nunused\r\nunused\r\n");
        spit(door / "PLAYERS.DAT", record("MARY READER", "4") + record("JOHN CALLER", "2"));
        // Configuration: drop file, BBS name, sysop's first and last name.
        spit(door / "GW.CFG", (node / "DOOR.SYS").string() + "\r\nTest Harbour BBS\r\nAda\r\nSysop\r\n");
    }
    ~NodeDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    NodeDir(const NodeDir&) = delete;
    NodeDir& operator=(const NodeDir&) = delete;

    // A 52-line DOOR.SYS for a remote caller on COM1 with ANSI graphics.
    void write_door_sys() {
        const std::vector<std::string> lines = {
            "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER",
            "SPRINGFIELD, IL", "555-555-1212", "555-555-1213", "SECRET", "100", "12",
            "12/20/26", std::to_string(minutes * 60), std::to_string(minutes), "GR", "25", "N",
            "1", "1", "12/31/99", "7", "Z", "0", "0", "0", "1000", "01/01/70", "C:\\BBS\\",
            "C:\\BBS\\GEN\\", "ADA SYSOP", "JOHNNY", "00:00", "Y", "N", "Y", "7", "0",
            "12/20/26", "10:15", "00:00", "0", "0", "0", "0", "a comment", "0", "0"};
        // Written with LF alone, as many Linux BBSes do; the door writes CR LF back,
        // which shows the write-back happened.
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        spit(node / "DOOR.SYS", text);
    }
    bool door_sys_written_back() const { return door_sys().find("\r\n") != std::string::npos; }
    std::string door_sys() const { return slurp(node / "DOOR.SYS"); }
    // Line n (from 1) of DOOR.SYS as the door left it.
    std::string door_sys_line(int n) const {
        std::string all = door_sys();
        size_t pos = 0;
        for (int i = 1; i < n && pos != std::string::npos; ++i) {
            pos = all.find('\n', pos);
            if (pos != std::string::npos) ++pos;
        }
        if (pos == std::string::npos || pos >= all.size()) return {};
        size_t end = all.find_first_of("\r\n", pos);
        return all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    }
    // One PLAYERS.DAT record: name (30), last read (3), date (10).
    static std::string record(std::string name, std::string last_read) {
        name.resize(30, ' ');
        last_read.resize(3, ' ');
        return name + last_read + "12-20-2026";
    }
    // A gallery of n pictures PIC1 .. PICn, each 18 rows of coloured blocks and a last
    // row "Picture i", in place of the demo's.
    void gallery_of_pictures(int n) const {
        std::string catalogue;
        for (int i = 1; i <= n; ++i) {
            std::string name = "PIC" + std::to_string(i);
            std::string art;
            for (int row = 1; row <= 18; ++row)
                art += "\x1b[1;3" + std::to_string(1 + (i + row) % 7) + "m" + std::string(78, '\xdb') + "\r\n";
            art += "\x1b[0mPicture " + std::to_string(i) + "\r\n";
            spit(door / (name + ".ANS"), art);
            name.resize(8, ' ');
            catalogue += name;
        }
        catalogue.resize(800, ' ');
        spit(find_nocase(door, "ANSIINFO.DAT"), catalogue);
    }
    // The gallery screen the catalogue names first.
    fs::path first_gallery_screen() const {
        std::string catalogue = slurp(find_nocase(door, "ANSIINFO.DAT"));
        std::string name = catalogue.substr(0, 8);
        name.erase(name.find_last_not_of(' ') + 1);
        return find_nocase(door, name + ".ANS");
    }
    fs::path players() const { return find_nocase(door, "PLAYERS.DAT"); }
    std::string players_bytes() const {
        fs::path p = players();
        return fs::exists(p) ? slurp(p) : std::string("<absent>");
    }
};

// The most resident memory a process has had so far (VmHWM), in KiB; -1 if unknown.
inline int64_t peak_resident_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// The processes a test started, directly or through its children, that have not ended,
// with their group, session and command name. The machine's terminals, sessions and pids
// are shared with every test running at once and are reused as soon as they are free (a
// closed pseudo-terminal's number goes to the next one opened), so a test knows its own
// processes by descent alone: adopt_orphans() makes the test the parent of whatever its
// children leave behind (a door's shell outliving the door), never init.
struct OwnProcess {
    pid_t pid, pgid, sid;
    std::string name;
};

inline void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

inline std::vector<OwnProcess> own_processes() {
    struct Entry {
        pid_t pid, ppid, pgid, sid;
        std::string name;
    };
    std::vector<Entry> all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = slurp(e.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0;
        if (!(fields >> state >> ppid >> pgrp >> session) || state == "Z" || state == "X") continue;
        all.push_back({static_cast<pid_t>(std::stol(pid)), static_cast<pid_t>(ppid), static_cast<pid_t>(pgrp),
                       static_cast<pid_t>(session), stat.substr(open + 1, close - open - 1)});
    }
    std::vector<OwnProcess> own;
    std::vector<pid_t> parents{getpid()};
    for (size_t i = 0; i < parents.size(); ++i)
        for (const Entry& p : all)
            if (p.ppid == parents[i]) {
                parents.push_back(p.pid);
                own.push_back({p.pid, p.pgid, p.sid, p.name});
            }
    return own;
}

// Waits up to timeout_ms for the child pid to end; true once it is reaped (its status
// in status). A child not reaped is still this test's to kill; one reaped is not, its
// pid may already be another's.
inline bool wait_child(pid_t pid, int& status, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        usleep(5000);
    }
}

// The door as a child process in its own session.
class DoorProcess {
public:
    // env: extra variables (GATEWICK_COM1, ...), in place of the test's own of the same
    // name. child_setup runs in the child after
    // fork (only async-signal-safe calls: dup2, close, ioctl). stderr goes to a file.
    // binary: another door than glimmerboards.
    DoorProcess(const NodeDir& dir, const std::map<std::string, std::string>& env,
                const std::function<void()>& child_setup,
                std::vector<std::string> args = {"GW.CFG"}, std::string binary = door_binary())
        : err_path_(dir.root / "door.stderr") {
        args.insert(args.begin(), fs::path(binary).filename().string());
        launch(env, child_setup, std::move(binary), std::move(args), dir.door.string());
    }

    // A host that runs a command line under bash -c from its own directory (WWIV's
    // chains) rather than the door itself.
    struct ShellCommand {
        std::string text;
        fs::path from;
    };
    DoorProcess(const ShellCommand& command, const NodeDir& dir,
                const std::map<std::string, std::string>& env, const std::function<void()>& child_setup)
        : err_path_(dir.root / "door.stderr") {
        launch(env, child_setup, "/bin/bash", {"bash", "-c", command.text}, command.from.string());
    }
    ~DoorProcess() {
        if (running()) {  // not reaped: the group is still the door's
            kill(-pid_, SIGKILL);
            int st;
            waitpid(pid_, &st, 0);
        }
    }
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !exited_; }

    // Waits up to timeout_ms; true once the door has ended (status in exit_status()).
    bool wait(int timeout_ms) {
        if (exited_) return true;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                status_ = st;
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            usleep(5000);
        }
    }
    int exit_status() const { return status_; }
    bool exited_normally_with(int code) const {
        return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
    }
    // Nothing of the door's session is left (no child it started lingers). Asked of
    // this test's own processes: once the door is reaped its pid, and with it its group
    // and session number, may already be another test's.
    bool session_gone() const {
        if (!exited_) return false;
        for (const OwnProcess& p : own_processes())
            if (p.pgid == pid_ || p.sid == pid_) return false;
        return true;
    }
    std::string stderr_text() const { return slurp(err_path_); }
    std::chrono::steady_clock::time_point started() const { return start_; }

private:
    void launch(const std::map<std::string, std::string>& env, const std::function<void()>& child_setup,
                std::string binary, std::vector<std::string> args, std::string cwd) {
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (v.rfind("GATEWICK_", 0) == 0) continue;
            if (env.count(std::string(v.substr(0, v.find('='))))) continue;
            envs.emplace_back(v);
        }
        if (!env.count("GATEWICK_CONSOLE")) envs.emplace_back("GATEWICK_CONSOLE=none");
        for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : envs) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        std::string err = err_path_.string();
        int errfd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        adopt_orphans();
        start_ = std::chrono::steady_clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            if (errfd >= 0) dup2(errfd, 2);
            if (child_setup) child_setup();
            if (chdir(cwd.c_str()) != 0) _exit(127);
            execve(binary.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (errfd >= 0) ::close(errfd);
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    fs::path err_path_;
    std::chrono::steady_clock::time_point start_;
};

// A door that listens for its caller on the port its system chose ("listen:127.0.0.1:0",
// so no other test can take the port between a test's choice and the door's): the port
// it announced in text ("Waiting for a telnet caller on 127.0.0.1:PORT"), read from
// text() until it is there (about 10 s at most); 0 if it never was.
inline int announced_port(const std::function<std::string()>& text) {
    static constexpr std::string_view kNotice = "Waiting for a telnet caller on 127.0.0.1:";
    for (int i = 0; i < 2000; ++i) {
        const std::string t = text();
        if (const size_t at = t.find(kNotice); at != std::string::npos) {
            const size_t digits = at + kNotice.size();
            const size_t end = t.find_first_not_of("0123456789", digits);
            if (end != std::string::npos && end > digits) return std::stoi(t.substr(digits, end - digits));
        }
        usleep(5000);
    }
    return 0;
}

}  // namespace gw::test
