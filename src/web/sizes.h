// A texture's size as the page found it: decoded by the browser, read from
// the image's header, or not at all (with the reason the converter gives).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct WebSize {
    bool known = false;
    int32_t width = 0, height = 0;
    std::string reason;
};

using WebSizer = std::function<WebSize(const std::string &path)>;
extern WebSizer webSizer;
