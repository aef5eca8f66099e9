// The browsers the page's tests run in, behind one interface: headless
// Chromium through its DevTools pipe, Firefox ESR through Marionette and
// WebKitGTK through WebKitWebDriver under Xvfb. Each listens on 127.0.0.1
// only, keeps its profile, home, caches and temporary files in the test's
// folder, and is killed with its helpers when the test ends. Every wait is
// bounded, so a stuck browser fails the test instead of hanging it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/browser.h"

struct WorkFolder;

enum class EngineKind { chromium, firefox, webkit };

// "chromium", "firefox" or "webkit"; anything else is chromium.
EngineKind engineKind(const std::string &name);
std::string engineName(EngineKind kind);

class Engine {
public:
    virtual ~Engine() = default;
    EngineKind kind() const { return kind_; }
    // Whether the browser started and its session is open.
    virtual bool ok() const = 0;
    // Goes to URL and waits for it to load.
    virtual bool open(const std::string &url) = 0;
    // The value of a JavaScript expression as JSON ("" when it failed or
    // threw); with awaitPromise, the value its promise settles to.
    virtual std::string evaluateJson(const std::string &expression, bool awaitPromise = false) = 0;
    // Runs statements in the page; false when they threw.
    virtual bool run(const std::string &statements) = 0;
    // Waits up to `seconds` for the expression to be true.
    bool waitFor(const std::string &expression, int seconds);
    // The viewport (not the window) made WIDTH x HEIGHT CSS pixels.
    virtual bool setViewport(int64_t width, int64_t height) = 0;
    virtual bool movePointer(int x, int y) = 0;
    // A press of the left button at one place and its release at another.
    virtual bool drag(int x0, int y0, int x1, int y1) = 0;
    bool click(int x, int y) { return drag(x, y, x, y); }
    // A wheel turn at x, y (deltaY < 0 turns away from the user: zoom in).
    virtual bool wheel(int x, int y, int deltaY) = 0;
    // A key by its DOM name ("+", "ArrowRight") and, for arrows, its key code.
    virtual bool key(const std::string &name, int code = 0) = 0;
    // Text typed over the focused field's selection, as one input.
    virtual bool insertText(const std::string &text) = 0;
    // The viewport's pixels.
    virtual Picture screenshot() = 0;
    // PATHS chosen in the file input that SELECTOR finds, through the
    // browser's own file choosing; a folder only where foldersChosen().
    virtual bool chooseFiles(const std::string &selector,
                             const std::vector<std::string> &paths) = 0;
    // Whether the driver can choose a folder in an input with webkitdirectory.
    virtual bool foldersChosen() const { return false; }
    // PATHS (files or folders) dragged from outside the browser and dropped
    // at x, y, as a drag from the desktop; false where the driver cannot.
    virtual bool dropPaths(int, int, const std::vector<std::string> &) { return false; }
    // Every URL the page and its workers asked for, as far as the engine's
    // driver tells; requestsSeen() says how (for the messages).
    virtual std::vector<std::string> requests() = 0;
    virtual std::string requestsSeen() const = 0;
    // The processes that render its pages (Chromium's renderers, Firefox's
    // content processes, WebKit's web processes), their workers included.
    std::vector<pid_t> pageProcesses() const;

protected:
    // The process group the browser and its helpers run in.
    virtual pid_t group() const = 0;

    explicit Engine(EngineKind kind) : kind_(kind) {}

private:
    EngineKind kind_;
};

// A fresh browser of that kind, its files in T's folder, on about:blank.
std::unique_ptr<Engine> startEngine(EngineKind kind, const WorkFolder &t);

// The JSON string literal for S.
std::string jsonQuote(const std::string &s);
// The raw JSON of member KEY of the object JSON ("" when there is none).
std::string jsonMember(const std::string &json, const std::string &key);
// The raw JSON of element N of the array JSON ("" when there is none).
std::string jsonElement(const std::string &json, size_t n);
