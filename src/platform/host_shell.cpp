#include "platform/host_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

extern char** environ;

namespace gw {

namespace {

// The terminal the shell gets as its standard input, output and error.
struct ShellTerminal {
    int fd = -1;
    bool stdio = false;  // the shell keeps our own descriptors 0..2
};

// Only a terminal will do: a headless console has no shell, and a path that names
// anything else (a file the shell would read commands from) is refused. A terminal
// opened here stays open in kept until the run ends: closing a descriptor of the view's
// terminal would give up the view's lock on it.
bool open_terminal(const std::string& console, UniqueFd& kept, ShellTerminal& term) {
    if (console.empty() || console == "none") return false;
    if (console == "stdio") {
        term.fd = STDIN_FILENO;
        term.stdio = true;
        return ::isatty(STDIN_FILENO) == 1;
    }
    const char* path = console == "tty" ? "/dev/tty" : console.c_str();
    if (!kept) kept.reset(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
    term.fd = kept.get();
    return kept && ::isatty(term.fd) == 1;
}

// Our own dispositions while the shell runs. The shell has the terminal's foreground, so
// taking the terminal back (or the view writing meanwhile) must not stop the door.
// SIGCHLD and the signals that end the run are blocked but while the door waits, so
// none of them slips in between a look and the wait.
class ParentSignals {
public:
    ParentSignals() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        for (size_t i = 0; i < kIgnoredCount; ++i) sigaction(kIgnored[i], &ign, &saved_[i]);
        struct sigaction child {};
        child.sa_handler = [](int) {};  // only to wake the wait
        sigemptyset(&child.sa_mask);
        sigaction(SIGCHLD, &child, &saved_child_);

        sigset_t wake;
        sigemptyset(&wake);
        for (int sig : kWake) sigaddset(&wake, sig);
        pthread_sigmask(SIG_BLOCK, &wake, &old_mask_);
        wait_mask_ = old_mask_;
        for (int sig : kWake) sigdelset(&wait_mask_, sig);
    }
    ~ParentSignals() {
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        sigaction(SIGCHLD, &saved_child_, nullptr);
        for (size_t i = 0; i < kIgnoredCount; ++i) sigaction(kIgnored[i], &saved_[i], nullptr);
    }
    ParentSignals(const ParentSignals&) = delete;
    ParentSignals& operator=(const ParentSignals&) = delete;

    // The mask to wait with: the blocked signals let through.
    const sigset_t& wait_mask() const { return wait_mask_; }

private:
    static constexpr int kIgnored[] = {SIGTSTP, SIGTTOU, SIGTTIN};
    static constexpr size_t kIgnoredCount = sizeof(kIgnored) / sizeof(kIgnored[0]);
    static constexpr int kWake[] = {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT};
    struct sigaction saved_[kIgnoredCount] {};
    struct sigaction saved_child_ {};
    sigset_t old_mask_{};
    sigset_t wait_mask_{};
};

// Whether posix_spawn can hand the child the terminal's foreground itself.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
#define GW_SPAWN_TCSETPGRP 1
#else
#define GW_SPAWN_TCSETPGRP 0
#endif
constexpr bool kSpawnTakesForeground = GW_SPAWN_TCSETPGRP;

// Starts path with no arguments beyond its name, as the leader of a process group of its
// own, so the door can hang up the shell and its commands without itself. On the door's
// controlling terminal (controlling) that group gets the terminal's foreground. On any
// other terminal the shell leads a session of its own without a controlling terminal:
// in the door's session it would take the door's, which may be the caller's, for its
// job control; and a shell that made the sysop's terminal its own would, on leaving,
// hang up a serial or console terminal under the view. The pid, or -1.
pid_t spawn_shell(const std::string& path, const ShellTerminal& term, bool controlling) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);

    if (!term.stdio) {
        posix_spawn_file_actions_adddup2(&actions, term.fd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, term.fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, term.fd, STDERR_FILENO);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The caller's line and every other descriptor of the door stay out of the shell.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
#if GW_SPAWN_TCSETPGRP
    // In the child, before the shell can read: no race with its first read.
    if (controlling) posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);
#endif

    // The shell starts with default signal handling and nothing blocked, whatever the
    // door ignores (SIGPIPE) or ignores or blocks just now.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD})
        sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        (controlling ? POSIX_SPAWN_SETPGROUP : POSIX_SPAWN_SETSID));

    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits until the shell has ended (true, its status in status), or until the watch says
// the run must end (false). A shell stopped by the keyboard is woken again, since nobody
// else could continue it.
bool wait_shell(pid_t pid, const ShellWatch& watch, const sigset_t& wait_mask, int& status) {
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid, &st, WNOHANG | WUNTRACED);
        if (r == pid && WIFSTOPPED(st)) {
            ::kill(pid, SIGCONT);
            continue;
        }
        if (r == pid || (r < 0 && errno != EINTR)) {
            status = r == pid ? exit_status(st) : -1;
            return true;
        }
        if (watch.must_end && watch.must_end()) return false;
        std::vector<pollfd> fds = watch.descriptors ? watch.descriptors() : std::vector<pollfd>{};
        const timespec second{1, 0};
        ::ppoll(fds.data(), fds.size(), &second, &wait_mask);
    }
}

// How long a hung-up shell has to go before it is killed.
constexpr auto kHangUpGrace = std::chrono::seconds(1);

// Hangs the shell up as the terminal's hang-up would: SIGHUP and SIGCONT to the shell's
// group and to the group in the terminal's foreground (a command the shell runs as a job
// of its own), never to the door's own group or to the one that had the terminal before
// the shell (a BBS the door shares its terminal with). A shell still there after the
// grace is killed with that group. Returns the shell's status.
int hang_up(pid_t shell, int term_fd, pid_t spared, const sigset_t& wait_mask) {
    std::vector<pid_t> groups{shell};
    const pid_t foreground = ::tcgetpgrp(term_fd);
    if (foreground > 0 && foreground != shell && foreground != ::getpgrp() && foreground != spared)
        groups.push_back(foreground);
    for (pid_t group : groups) {
        ::killpg(group, SIGHUP);
        ::killpg(group, SIGCONT);
    }
    const auto until = std::chrono::steady_clock::now() + kHangUpGrace;
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(shell, &st, WNOHANG);
        if (r == shell) return exit_status(st);
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until) break;
        const timespec slice{0, 20 * 1000 * 1000};
        ::ppoll(nullptr, 0, &slice, &wait_mask);
    }
    for (pid_t group : groups) ::killpg(group, SIGKILL);
    int st = 0;
    while (::waitpid(shell, &st, 0) < 0)
        if (errno != EINTR) return -1;
    return exit_status(st);
}

// The shell starts on a clean terminal, not on whatever the sysop's terminal showed
// before the view took it over.
void clear_terminal(int fd) {
    static constexpr char kClear[] = "\x1b[H\x1b[2J";
    size_t done = 0;
    while (done < sizeof kClear - 1) {
        const ssize_t n = ::write(fd, kClear + done, sizeof kClear - 1 - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

HostShell::HostShell(std::string console, HostView* view, EnvFn env)
    : console_(std::move(console)), view_(view), env_(std::move(env)) {
    if (!env_) env_ = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
}

std::string HostShell::shell_path() const {
    const std::optional<std::string> shell = env_("SHELL");
    if (shell && !shell->empty() && (*shell)[0] == '/' && executable_file(*shell)) return *shell;
    return "/bin/sh";
}

void HostShell::run(const ShellWatch& watch) {
    ShellTerminal term;
    if (!open_terminal(console_, terminal_, term)) {
        last_status_ = -1;
        return;
    }

    if (view_) view_->suspend();
    const int screen_fd = term.stdio ? STDOUT_FILENO : term.fd;
    if (::isatty(screen_fd) == 1) clear_terminal(screen_fd);

    termios saved_modes{};
    const bool have_modes = ::tcgetattr(term.fd, &saved_modes) == 0;
    // On the door's controlling terminal the shell gets the foreground, so the keyboard's
    // signals (Ctrl-C, Ctrl-Z) are the shell's, not the door's; the group that had the
    // foreground gets it back afterwards.
    const bool controlling = ::tcgetsid(term.fd) == ::getsid(0);
    const pid_t foreground_before = controlling ? ::tcgetpgrp(term.fd) : -1;

    {
        ParentSignals quiet;
        const std::string path = shell_path();
        pid_t pid = spawn_shell(path, term, controlling);
        if (pid < 0 && path != "/bin/sh") pid = spawn_shell("/bin/sh", term, controlling);
        if (pid < 0) {
            last_status_ = -1;
        } else {
            if (controlling && !kSpawnTakesForeground) ::tcsetpgrp(term.fd, pid);
            if (!wait_shell(pid, watch, quiet.wait_mask(), last_status_))
                last_status_ = hang_up(pid, term.fd, foreground_before, quiet.wait_mask());
        }

        if (controlling && ::tcsetpgrp(term.fd, foreground_before) != 0) ::tcsetpgrp(term.fd, ::getpgrp());
        if (have_modes) ::tcsetattr(term.fd, TCSANOW, &saved_modes);
    }

    if (view_) view_->resume();
}

}  // namespace gw
