// Pictures as decoded pixels, and headless Chromium driven through its
// DevTools pipe: shared by the tests of vokkrender's SVG and of the page.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct WorkFolder;

// Asks DONE every 50 ms until it says yes (true) or SECONDS have passed (false):
// how every driver waits for a page's expression.
bool pollUntil(const std::function<bool()> &done, int seconds);

struct Rgb {
    int r, g, b;
};

struct Picture {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at x, y; -1, -1, -1 outside the picture.
    Rgb at(int64_t x, int64_t y) const;
    bool operator==(const Picture &) const = default;
};

// Decodes a PNG file (or, with fromMemory, PNG bytes); a failure is a test failure.
Picture decodePng(const std::string &pathOrBytes, bool fromMemory = false);

// out = (src * a + dst * (255 - a)) / 255, rounded: colour src laid over dst.
Rgb over(Rgb src, int a, Rgb dst);
std::string show(Rgb c);
bool near(Rgb a, Rgb b, int tol);

// HOME, TMPDIR and XDG_* under FOLDER (made), the rest of the environment
// as it is: a browser writes nothing under the real home.
std::vector<std::string> browserEnvironment(const std::string &folder);

// Headless Chromium driven through --remote-debugging-pipe: JSON commands,
// each ended by a zero byte, written to its descriptor 3; replies and events
// read from its descriptor 4. Every wait is bounded, so a stuck browser fails
// the test instead of hanging it.
class Browser {
public:
    Browser(const WorkFolder &t, const std::string &url);
    // Closes the browser; what is left of it after 5 s is killed, helpers too
    // (they share its process group).
    ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    // Attaches to the page once it has loaded and gives it the picture's size.
    bool open(int64_t width, int64_t height);
    // Attaches to the first page (loaded or not) without waiting for it.
    bool attach();
    bool setViewport(int64_t width, int64_t height);
    bool movePointer(int x, int y);
    // A press of the left button at one place and its release at another.
    bool drag(int x0, int y0, int x1, int y1);
    bool click(int x, int y) { return drag(x, y, x, y); }
    // A wheel turn at x, y (deltaY < 0 turns away from the user: zoom in).
    bool wheel(int x, int y, int deltaY);
    // A key by its DOM name ("+", "ArrowRight") and, for arrows, its key code.
    bool key(const std::string &name, int code = 0);
    Picture screenshot();
    // The string a JavaScript expression gives in the page, JSON-escaped.
    std::string evaluate(const std::string &expression);
    // The value of a JavaScript expression as JSON ("" when it failed or
    // threw); with awaitPromise, the value its promise settles to.
    std::string evaluateJson(const std::string &expression, bool awaitPromise = false);
    // Waits up to `seconds` for the expression to be true.
    bool waitFor(const std::string &expression, int seconds);
    // The reply to a DevTools command on the page's session ("" after 20 s or a closed pipe).
    std::string call(const std::string &method, const std::string &params = "{}");
    // The same on the browser's own session or that of another target.
    std::string callOn(const std::string &session, const std::string &method,
                       const std::string &params = "{}", int seconds = 20);
    // Every event received so far (messages without an id), in order.
    const std::vector<std::string> &events() const { return events_; }
    // Reads what has arrived without waiting for it.
    void drain();

    // The string value of "key" in json: the first one, or with last the last one.
    static std::string string(const std::string &json, const std::string &key, bool last = false);
    static std::string base64Decode(const std::string &in);

    const std::string &session() const { return session_; }
    // The browser's process, leader of the group its helpers run in.
    pid_t pid() const { return pid_; }

private:
    bool mouse(const std::string &type, int x, int y, const std::string &more = "");
    bool readSome(int milliseconds);
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1, next_ = 0;
    std::string buf_, session_;
    std::vector<std::string> events_;
};
