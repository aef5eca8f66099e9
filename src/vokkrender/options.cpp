#include "vokkrender/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

const char USAGE[] =
    "Usage: vokkrender [OPTION]... MAP OUTPUT\n"
    "Draws the map file MAP as a picture: OUTPUT.png (PNG) or OUTPUT.svg (SVG\n"
    "for the browser: zoom, pan, layers, each record's line on a click).\n"
    "  -s, --scale F     picture pixels per map pixel (default: the map fits\n"
    "                    2048 pixels, down to 1/16 or as far as the pixel\n"
    "                    limit needs; a small map is enlarged\n"
    "                    a whole number of times to about 1000 pixels wide)\n"
    "      --size N      fit the whole picture, legend included, within N x N\n"
    "                    pixels (no legend when it cannot fit)\n"
    "  -a, --antialias   smooth the edges of lines and markers, and average\n"
    "                    textures drawn smaller than their size\n"
    "      --hide KIND   leave out panels, items, areas, triggers, links, aux or\n"
    "                    legend (repeatable)\n"
    "      --textures DIR  look for texture images under DIR (default: the\n"
    "                    current folder); none is read from outside it\n"
    "      --textures-anywhere  also read images that a name leads to outside\n"
    "                    DIR (an absolute name, .., a symbolic link)\n"
    "  -h, --help        show this help\n"
    "  -v, --version     show the version\n"
    "Exit status: 0 for a picture of a valid map, 1 for a picture of a map with\n"
    "problems, 2 when no picture is made.\n";

namespace {

bool endsWith(const std::string &s, const char *suffix)
{
    const std::string t = suffix;
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Digits with at most one '.', not last, at least one digit: no sign, blank, exponent
// or hexadecimal, which strtod and strtoll would take.
bool plainDecimal(const std::string &v, bool fraction)
{
    size_t digits = 0, dots = 0;
    for (const char c : v) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && fraction && dots == 0)
            ++dots;
        else
            return false;
    }
    return digits > 0 && v.back() != '.';
}

double parseScale(const std::string &v)
{
    char *end = nullptr;
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    if (!plainDecimal(v, true) || *end != '\0' || errno != 0 || !std::isfinite(d) || d <= 0 ||
        d > 1024)
        throw UsageError("invalid scale \"" + v + "\": give a number above 0, at most 1024");
    return d;
}

int64_t parseSize(const std::string &v)
{
    char *end = nullptr;
    errno = 0;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    if (!plainDecimal(v, false) || *end != '\0' || errno != 0 || n < 1 || n > 65536)
        throw UsageError("invalid size \"" + v + "\": give a whole number from 1 to 65536");
    return n;
}

unsigned parseHide(const std::string &v)
{
    static const struct {
        const char *name;
        Hide h;
    } kinds[] = {{"panels", Hide::panels}, {"items", Hide::items},   {"areas", Hide::areas},
                 {"triggers", Hide::triggers}, {"links", Hide::links}, {"aux", Hide::aux},
                 {"legend", Hide::legend}};
    for (const auto &k : kinds)
        if (v == k.name)
            return unsigned(k.h);
    throw UsageError("unknown kind \"" + v +
                     "\" for --hide: panels, items, areas, triggers, links, aux, legend");
}

} // namespace

Options parseOptions(int argc, char **argv)
{
    Options o;
    std::vector<std::string> files;
    bool options = true, scaleGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!options || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        if (a == "-h" || a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "-a" || a == "--antialias") {
            o.antialias = true;
            continue;
        }
        if (a == "--textures-anywhere") {
            o.texturesAnywhere = true;
            continue;
        }
        if (a == "-v" || a == "--version") {
            o.version = true;
            continue;
        }
        // Options with a value: "--opt V", "--opt=V", "-s V", "-sV".
        std::string name = a, value;
        bool inline_ = false;
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inline_ = true;
            }
        } else if (a.size() > 2) {
            name = a.substr(0, 2);
            value = a.substr(2);
            inline_ = true;
        }
        if (name != "-s" && name != "--scale" && name != "--size" && name != "--hide" &&
            name != "--textures")
            throw UsageError("unknown option " + a);
        if (!inline_) {
            if (i + 1 >= argc)
                throw UsageError("option " + name + " needs a value");
            value = argv[++i];
        }
        if (name == "-s" || name == "--scale") {
            o.scale = parseScale(value);
            scaleGiven = true;
        } else if (name == "--size")
            o.size = parseSize(value);
        else if (name == "--hide")
            o.hidden |= parseHide(value);
        else
            o.textures = value;
    }
    if (o.help || o.version)
        return o;
    if (scaleGiven && o.size > 0)
        throw UsageError("--scale and --size exclude each other");
    if (files.size() != 2)
        throw UsageError(files.size() < 2 ? "give a map and an output file"
                                          : "one map and one output file at a time");
    o.map = files[0];
    o.output = files[1];
    if (endsWith(o.output, ".svg"))
        o.svg = true;
    else if (!endsWith(o.output, ".png"))
        throw UsageError("the output's name must end in .png or .svg: " + o.output);
    return o;
}
