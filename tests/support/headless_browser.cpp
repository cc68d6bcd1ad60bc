/*
 * Drives a headless Chromium over two pipes with JSON messages of the DevTools protocol, each
 * ended by a NUL. start launches the process, attaches to one page and enables its events. From
 * then on send writes a request and reads until the reply with the same id, keeping the events it
 * meets in events_. Waiting and reporting methods search that list from an index, so an event that
 * came early is still found. The page actions go through call, which addresses the page's session,
 * and the destructor ends the process and removes its folder.
 */
#include "support/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace gw::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A page load on a machine other test runs keep busy.
constexpr auto kAnswerTime = std::chrono::seconds(60);

// GW_CHROMIUM is taken without a check: a wrong path shows up later in start, as a browser that
// went away.
std::string find_browser() {
    if (const char* set = std::getenv("GW_CHROMIUM"); set && *set) return set;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        for (const char* name : {"chromium", "chromium-browser"}) {
            // An empty PATH entry means the current directory. Both names are tried in one
            // directory before the next.
            const fs::path p = fs::path(dir.empty() ? "." : dir) / name;
            if (::access(p.c_str(), X_OK) == 0) return p.string();
        }
    return {};
}

}  // namespace

std::unique_ptr<HeadlessBrowser> HeadlessBrowser::start(std::string& why) {
    const std::string program = find_browser();
    if (program.empty()) {
        why = "no chromium on PATH (nor GW_CHROMIUM): Debian's package chromium";
        return nullptr;
    }
    // Owned from here on, so an early return lets the destructor clean up whatever b has been
    // given by then: the folder, the pipe ends, the process.
    std::unique_ptr<HeadlessBrowser> b(new HeadlessBrowser);
    char tmpl[] = "/tmp/gw-chromium-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        why = std::string("cannot make a profile folder: ") + std::strerror(errno);
        return nullptr;
    }
    b->profile_ = tmpl;
    b->log_ = b->profile_ + "/browser.log";
    ::signal(SIGPIPE, SIG_IGN);  // a browser that went away is an error, not the test's end
    int to[2], from[2];
    // Close-on-exec keeps the test's own pipe ends out of the browser, which would otherwise hold
    // both sides of each pipe and hide the end of file.
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> args = {program,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions",
                                     "--disable-dev-shm-usage",
                                     "--mute-audio",
                                     "--hide-scrollbars",
                                     "--force-color-profile=srgb",
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + b->profile_ + "/profile"};
    // Chromium will not start as root with its sandbox; a user's run keeps it.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    // These pointers refer into args, which must not change any more. The list is built before the
    // fork because allocating memory in the child of a threaded process can deadlock.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return nullptr;
    }
    // The child first copies its pipe ends to descriptors of 10 or more, since pipe2 may have
    // handed out 3 or 4: if from[1] were 3, putting the input there would destroy it. The copies
    // dup2 makes lack close-on-exec, so they survive execv while the originals close. If execv
    // fails, the child ends with status 127.
    if (pid == 0) {
        ::setpgid(0, 0);  // the browser and its helpers, ended together
        const int log = ::open(b->log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Descriptor 3 is what the browser reads, 4 what it writes.
        const int in = ::fcntl(to[0], F_DUPFD_CLOEXEC, 10), out = ::fcntl(from[1], F_DUPFD_CLOEXEC, 10);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::dup2(in, 3);
        ::dup2(out, 4);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    // Parent and child both set the process group, so it exists whichever of them runs first and
    // the destructor can signal it as a whole.
    b->pid_ = pid;
    ::close(to[0]);
    ::close(from[1]);
    // With the child's ends closed on this side, an exiting browser leaves no writer, and
    // read_message sees the end of file instead of waiting for its deadline.
    b->to_browser_ = to[1];
    b->from_browser_ = from[0];
    try {
        // There is no session yet, so these two requests go to the browser itself. With flatten,
        // messages of the page share the same pipe and are marked with its sessionId.
        const Json target = b->send("Target.createTarget", {{"url", "about:blank"}}, false);
        const Json attached =
            b->send("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}}, false);
        b->session_ = attached.at("sessionId").get<std::string>();
        // Events of a domain are sent only once it is enabled: open needs Page, while errors_since
        // and requests_since need the others.
        for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"}) b->call(domain);
    } catch (const std::exception& e) {
        // The log has to be read now, because returning destroys b and its folder with it.
        why = std::string("the browser did not start: ") + e.what() + "\n" + b->log_tail();
        return nullptr;
    }
    return b;
}

HeadlessBrowser::~HeadlessBrowser() {
    if (pid_ > 0) {
        if (to_browser_ >= 0) {
            // Asks for an orderly exit first. The reply is not awaited and a failed write is
            // ignored, as the kill below covers both.
            const std::string close = R"({"id":999999,"method":"Browser.close"})" + std::string(1, '\0');
            [[maybe_unused]] ssize_t n = ::write(to_browser_, close.data(), close.size());
        }
        int status = 0;
        pid_t done = 0;
        // Waits up to 100 times 50 ms, about 5 seconds. done stays 0 while the browser runs and
        // holds its pid once it has been reaped, so the blocking waitpid below is needed only for
        // 0.
        for (int i = 0; i < 100 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) ::usleep(50'000);
        ::kill(-pid_, SIGKILL);  // what is left of the browser's own process group
        if (done == 0) ::waitpid(pid_, &status, 0);
    }
    if (to_browser_ >= 0) ::close(to_browser_);
    if (from_browser_ >= 0) ::close(from_browser_);
    // Comes after the kill, since a running browser would go on writing to this folder.
    if (!profile_.empty()) {
        std::error_code ec;
        fs::remove_all(profile_, ec);
    }
}

std::string HeadlessBrowser::log_tail() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    std::string text = s.str();
    // Keeps the end, where the last messages stand: of 5000 bytes, the final 2000.
    if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
    return "browser's output: " + text;
}

// Returns false when time runs out and throws when the browser has closed its end. One read may
// bring half a message or several, so pending_ carries the remainder to the next call. Messages
// already buffered are returned even after the deadline.
bool HeadlessBrowser::read_message(Json& message, Clock::time_point deadline) {
    for (;;) {
        if (const size_t end = pending_.find('\0'); end != std::string::npos) {
            message = Json::parse(pending_.substr(0, end));
            pending_.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{from_browser_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        // A signal interrupted the wait; the loop works out the remaining time afresh.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[65536];
        const ssize_t n = ::read(from_browser_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the browser went away\n" + log_tail());
        pending_.append(buf, static_cast<size_t>(n));
    }
}

Json HeadlessBrowser::send(const std::string& method, const Json& params, bool on_page) {
    const int id = next_id_++;
    Json message = {{"id", id}, {"method", method}, {"params", params}};
    if (on_page) message["sessionId"] = session_;
    const std::string text = message.dump() + std::string(1, '\0');
    // A pipe may accept only part of a long message, so the rest is written in further rounds.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(to_browser_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A browser that has gone gives EPIPE here, as start had SIGPIPE ignored.
        if (n < 0) throw std::runtime_error("cannot write to the browser: " + std::string(std::strerror(errno)));
        done += static_cast<size_t>(n);
    }
    // One deadline for the whole exchange; a stream of events does not extend it.
    const auto deadline = Clock::now() + kAnswerTime;
    Json reply;
    while (read_message(reply, deadline)) {
        if (reply.contains("id") && reply["id"] == id) {
            if (reply.contains("error")) throw std::runtime_error(method + ": " + reply["error"].dump());
            return reply.value("result", Json::object());
        }
        // Events carry a method and no id. A reply to some other request has neither this id nor a
        // method and is dropped.
        if (reply.contains("method")) events_.push_back(std::move(reply));
    }
    throw std::runtime_error(method + ": no answer from the browser in time");
}

Json HeadlessBrowser::call(const std::string& method, const Json& params) { return send(method, params, true); }

void HeadlessBrowser::wait_for_event(const std::string& method, size_t after) {
    const auto deadline = Clock::now() + kAnswerTime;
    for (;;) {
        // Looks at stored events before reading, since send may have collected the wanted one
        // while it waited for a reply.
        for (size_t i = after; i < events_.size(); ++i)
            if (events_[i].value("method", "") == method && events_[i].value("sessionId", "") == session_) return;
        Json message;
        if (!read_message(message, deadline)) throw std::runtime_error("no " + method + " from the browser in time");
        if (message.contains("method")) events_.push_back(std::move(message));
    }
}

void HeadlessBrowser::open(const std::string& url) {
    navigating([&] {
        const Json r = call("Page.navigate", {{"url", url}});
        // A failed navigation comes back as an ordinary result with errorText, so send does not
        // throw for it.
        if (r.contains("errorText")) throw std::runtime_error("cannot open " + url + ": " + r["errorText"].dump());
    });
}

void HeadlessBrowser::navigating(const std::function<void()>& action) {
    // Taken before the action: the load event can arrive while the action still waits for its own
    // reply, and a later mark would skip it. Loads from before the mark do not count.
    const size_t mark = events_.size();
    action();
    wait_for_event("Page.loadEventFired", mark);
}

Json HeadlessBrowser::evaluate(const std::string& expression) {
    // A promise is awaited and its outcome returned as JSON rather than as a handle. An expression
    // that yields undefined has no value, which becomes null.
    const Json r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    // A script that throws still gets a successful reply, so it is checked apart from protocol
    // errors.
    if (r.contains("exceptionDetails")) throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
    return r.at("result").value("value", Json());
}

void HeadlessBrowser::press_key(const std::string& key, const std::string& code, int key_code, const std::string& text) {
    Json down = {{"type", "keyDown"}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", key_code},
                 {"nativeVirtualKeyCode", key_code}};
    // The text is what the key types. Without it, as for an arrow key, the page sees the key but
    // no character; the release never carries one.
    if (!text.empty()) down["text"] = text;
    call("Input.dispatchKeyEvent", down);
    Json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    call("Input.dispatchKeyEvent", up);
}

void HeadlessBrowser::click(double x, double y) {
    // Moves the pointer there first, so the page sees it arrive before the button goes down.
    call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
    for (const char* type : {"mousePressed", "mouseReleased"})
        call("Input.dispatchMouseEvent",
             {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}});
}

std::pair<double, double> HeadlessBrowser::centre_of(const std::string& selector) {
    const int root = call("DOM.getDocument", {{"depth", 0}}).at("root").at("nodeId").get<int>();
    const int node = call("DOM.querySelector", {{"nodeId", root}, {"selector", selector}}).at("nodeId").get<int>();
    // The protocol answers with node id 0, not with an error, when nothing matches.
    if (node == 0) throw std::runtime_error("nothing on the page matches " + selector);
    // Scrolling must come before measuring, as the box is given relative to the viewport and click
    // expects the same.
    call("DOM.scrollIntoViewIfNeeded", {{"nodeId", node}});
    const Json quad = call("DOM.getBoxModel", {{"nodeId", node}}).at("model").at("border");
    double x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        // The quad holds four corners as x, y pairs, and their mean is the centre: (10,20),
        // (110,20), (110,60), (10,60) give (60,40).
        x += quad[2 * i].get<double>() / 4;
        y += quad[2 * i + 1].get<double>() / 4;
    }
    return {x, y};
}

// Returns the raw PNG bytes. The clip may reach beyond the visible part of the page.
std::string HeadlessBrowser::screenshot(double x, double y, double width, double height) {
    const Json r = call("Page.captureScreenshot",
                        {{"format", "png"},
                         {"captureBeyondViewport", true},
                         {"clip", {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", 1}}}});
    return decode_base64(r.at("data").get<std::string>());
}

// Searches only what has been stored so far and reads nothing from the pipe, so an event still
// under way appears after a later call or wait.
std::vector<std::string> HeadlessBrowser::errors_since(size_t first_event) const {
    std::vector<std::string> out;
    for (size_t i = first_event; i < events_.size(); ++i) {
        const Json& e = events_[i];
        if (e.value("sessionId", "") != session_) continue;
        const std::string method = e.value("method", "");
        // value returns a temporary, which the const reference keeps alive to the end of the loop
        // body.
        const Json& p = e.value("params", Json::object());
        if (method == "Runtime.exceptionThrown") {
            out.push_back("exception: " + p.at("exceptionDetails").dump());
        } else if (method == "Runtime.consoleAPICalled") {
            const std::string type = p.value("type", "");
            if (type == "error" || type == "assert") out.push_back("console." + type + ": " + p.value("args", Json()).dump());
        } else if (method == "Log.entryAdded") {
            const Json& entry = p.at("entry");
            if (entry.value("level", "") == "error")
                out.push_back("log: " + entry.value("text", "") + " " + entry.value("url", ""));
        } else if (method == "Network.loadingFailed") {
            // The parameters name the request by id and not by URL, so they are reported whole.
            out.push_back("failed load: " + p.dump());
        }
    }
    return out;
}

// Lists requests as they were sent, whether or not they succeeded. A redirect is reported as a
// further request.
std::vector<std::string> HeadlessBrowser::requests_since(size_t first_event) const {
    std::vector<std::string> out;
    for (size_t i = first_event; i < events_.size(); ++i) {
        const Json& e = events_[i];
        if (e.value("sessionId", "") == session_ && e.value("method", "") == "Network.requestWillBeSent")
            out.push_back(e.at("params").at("request").value("url", ""));
    }
    return out;
}

std::string decode_base64(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;  // padding and line ends
        // Old bits move out at the top of the unsigned value, which is harmless since count covers
        // only those not yet output. "TWE=" gives 19, 22 and 4: after 12 bits comes 'M' with 4
        // left, after 6 more 'a' with 2 left, and those are dropped.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

}  // namespace gw::test
