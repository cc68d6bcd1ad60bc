// A real headless Chromium for tests of pages as a browser shows them, driven over its
// DevTools protocol on the remote-debugging pipe (no port, so runs never meet). One page,
// its console, network and load events recorded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw::test {

using Json = nlohmann::json;

class HeadlessBrowser {
public:
    // The browser: $GW_CHROMIUM, else chromium (or chromium-browser) on PATH, started with
    // a new empty profile; nullptr when it cannot start, with why.
    static std::unique_ptr<HeadlessBrowser> start(std::string& why);
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // A method of the page's session; its result. Throws on an error answer or when the
    // browser does not answer in time.
    Json call(const std::string& method, const Json& params = Json::object());
    // Opens url and waits for its load event.
    void open(const std::string& url);
    // Runs what makes the page go elsewhere (a key, a click) and waits for the next page's
    // load event.
    void navigating(const std::function<void()>& action);
    // A JavaScript expression's value on the page.
    Json evaluate(const std::string& expression);
    // A key as a keyboard sends it: down, then up.
    void press_key(const std::string& key, const std::string& code, int key_code, const std::string& text = "");
    // A left click at a point of the viewport.
    void click(double x, double y);
    // The centre of the first element a CSS selector finds, from the page's layout (works
    // with scripts off too).
    std::pair<double, double> centre_of(const std::string& selector);
    // A PNG of an area of the page, in CSS pixels from its top left.
    std::string screenshot(double x, double y, double width, double height);

    // Every event of the page since it started, in order.
    const std::vector<Json>& events() const { return events_; }
    // The events that say something went wrong: exceptions, console errors, failed loads,
    // error entries of the browser's log; each as one line.
    std::vector<std::string> errors_since(size_t first_event) const;
    // Every URL the page asked for since first_event.
    std::vector<std::string> requests_since(size_t first_event) const;

private:
    HeadlessBrowser() = default;
    Json send(const std::string& method, const Json& params, bool on_page);
    // Reads one message (an answer or an event); false at the deadline.
    bool read_message(Json& message, std::chrono::steady_clock::time_point deadline);
    void wait_for_event(const std::string& method, size_t after);
    std::string log_tail() const;

    pid_t pid_ = -1;
    int to_browser_ = -1, from_browser_ = -1;
    std::string profile_, log_;
    std::string session_;
    int next_id_ = 1;
    std::string pending_;
    std::vector<Json> events_;
};

// Standard base64 (the screenshots come so).
std::string decode_base64(const std::string& text);

}  // namespace gw::test
