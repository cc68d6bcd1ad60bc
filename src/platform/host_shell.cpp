#include "platform/host_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace gw {

namespace {

// The terminal the shell gets as its standard input, output and error.
struct ShellTerminal {
    int fd = -1;
    bool opened = false;  // we opened it (close it afterwards)
    bool stdio = false;   // the shell keeps our own descriptors 0..2

    ~ShellTerminal() {
        if (opened) ::close(fd);
    }
};

// Only a terminal will do: a headless console has no shell, and a path that names
// anything else (a file the shell would read commands from) is refused.
bool open_terminal(const std::string& console, ShellTerminal& term) {
    if (console.empty() || console == "none") return false;
    if (console == "stdio") {
        term.fd = STDIN_FILENO;
        term.stdio = true;
        return ::isatty(STDIN_FILENO) == 1;
    }
    const char* path = console == "tty" ? "/dev/tty" : console.c_str();
    term.fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    term.opened = term.fd >= 0;
    return term.opened && ::isatty(term.fd) == 1;
}

// Our own dispositions while the shell runs: keyboard signals meant for the shell must
// not end the door, and taking the terminal back must not stop it.
class ParentSignals {
public:
    ParentSignals() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &ign, &saved_[i]);
    }
    ~ParentSignals() {
        for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    }
    ParentSignals(const ParentSignals&) = delete;
    ParentSignals& operator=(const ParentSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN};
    static constexpr size_t kCount = sizeof(kSignals) / sizeof(kSignals[0]);
    struct sigaction saved_[kCount] {};
};

// Starts path with no arguments beyond its name; the pid, or -1.
pid_t spawn_shell(const std::string& path, const ShellTerminal& term) {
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

    // The shell starts with default signal handling and nothing blocked, whatever the
    // door ignores (SIGPIPE) or ignores just now.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN, SIGPIPE, SIGHUP, SIGTERM, SIGCHLD})
        sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits until the shell has ended; a shell stopped by the keyboard is woken again,
// since nobody else could continue it.
int wait_shell(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WUNTRACED);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (WIFSTOPPED(status)) {
            ::kill(pid, SIGCONT);
            continue;
        }
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);
    }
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

void HostShell::run() {
    ShellTerminal term;
    if (!open_terminal(console_, term)) {
        last_status_ = -1;
        return;
    }

    if (view_) view_->suspend();
    const int screen_fd = term.stdio ? STDOUT_FILENO : term.fd;
    if (::isatty(screen_fd) == 1) clear_terminal(screen_fd);

    termios saved_modes{};
    const bool is_tty = ::isatty(term.fd) == 1;
    const bool have_modes = is_tty && ::tcgetattr(term.fd, &saved_modes) == 0;
    const bool was_foreground = is_tty && ::tcgetpgrp(term.fd) == ::getpgrp();

    {
        ParentSignals quiet;
        const std::string path = shell_path();
        pid_t pid = spawn_shell(path, term);
        if (pid < 0 && path != "/bin/sh") pid = spawn_shell("/bin/sh", term);
        last_status_ = pid < 0 ? -1 : wait_shell(pid);

        // A job-control shell may leave its own process group in the foreground.
        if (was_foreground && ::tcgetpgrp(term.fd) != ::getpgrp()) ::tcsetpgrp(term.fd, ::getpgrp());
        if (have_modes) ::tcsetattr(term.fd, TCSANOW, &saved_modes);
    }

    if (view_) view_->resume();
}

}  // namespace gw
