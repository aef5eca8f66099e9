/*
 * Describes vokkrender's options to the shared program code and turns a parsed command line into
 * Options. Each entry of optionSpecs carries an id, which comes back in a GivenOption and selects
 * the case in renderOptions; the parse functions check the values. Bad input goes to failValue or
 * failUsage, and the code after those calls relies on their not returning.
 */
#include "vokkrender/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zarn2vokk {

// The limits and names given here are repeated in optionSpecs and in the parse functions, so a
// change to one needs the others changed too.
const char usageText[] =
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

enum OptionId {
    scaleOption,
    sizeOption,
    antialiasOption,
    hideOption,
    texturesOption,
    anywhereOption
};

// A short letter of 0 marks an option with a long name only. The last text says what value is
// expected and is null for an option that takes none.
constexpr OptionSpec optionSpecs[] = {
    {scaleOption, 's', "scale", "a number above 0, at most 1024"},
    {sizeOption, 0, "size", "a whole number from 1 to 65536"},
    {antialiasOption, 'a', "antialias", nullptr},
    {hideOption, 0, "hide", "panels, items, areas, triggers, links, aux or legend"},
    {texturesOption, 0, "textures", "a folder"},
    {anywhereOption, 0, "textures-anywhere", nullptr},
};

// The name must be longer than the suffix, so a bare ".png" does not match. Case counts: "map.PNG"
// does not match either.
bool endsWith(const std::string &s, const char *suffix)
{
    const std::string t = suffix;
    return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Digits with at most one '.', not last, at least one digit: no sign, blank, exponent
// or hexadecimal, which strtod and strtoll would take.
bool plainDecimal(const std::string &v, bool fraction)
{
    // With fraction set, ".5" and "1.5" pass, while "5." fails on its last character and "1.2.3"
    // at the second dot.
    size_t digits = 0, dots = 0;
    for (const char c : v) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && fraction && dots == 0)
            ++dots;
        else
            return false;
    }
    // The digit count is tested first, which keeps back() from being called on an empty string.
    return digits > 0 && v.back() != '.';
}

// errno is cleared first because strtod sets it on a range error but never resets it. The test of
// *end also catches a locale whose decimal point is not '.', where strtod would stop early and
// read "1.5" as 1.
double parseScale(const GivenOption &option)
{
    const std::string &v = option.value;
    char *end = nullptr;
    errno = 0;
    const double d = std::strtod(v.c_str(), &end);
    if (!plainDecimal(v, true) || *end != '\0' || errno != 0 || !std::isfinite(d) || d <= 0 ||
        d > 1024)
        failValue(option);
    return d;
}

// Base 10 is fixed, so "010" is ten and not octal. A number too long for long long sets errno and
// is refused.
int64_t parseSize(const GivenOption &option)
{
    const std::string &v = option.value;
    char *end = nullptr;
    errno = 0;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    if (!plainDecimal(v, false) || *end != '\0' || errno != 0 || n < 1 || n > 65536)
        failValue(option);
    return n;
}

// Gives the bit of one kind; renderOptions ORs the bits together, which is what makes the option
// repeatable. Names must match exactly, case included.
unsigned parseHide(const GivenOption &option)
{
    static const struct {
        const char *name;
        Hide h;
    } kinds[] = {{"panels", Hide::panels},     {"items", Hide::items}, {"areas", Hide::areas},
                 {"triggers", Hide::triggers}, {"links", Hide::links}, {"aux", Hide::aux},
                 {"legend", Hide::legend}};
    for (const auto &k : kinds)
        if (option.value == k.name)
            return unsigned(k.h);
    failValue(option);
}

}  // namespace

const Program vokkrenderProgram{"vokkrender", usageText, optionSpecs};

Options renderOptions(const CommandLine &line)
{
    Options o;
    // Kept apart from o.scale so that the check for a clash does not depend on the scale's default
    // value.
    bool scaleGiven = false;
    // A repeated --scale, --size or --textures overrides the earlier one, while --hide adds up.
    for (const GivenOption &option : line.options) {
        switch (OptionId(option.id)) {
        case scaleOption:
            o.scale = parseScale(option);
            scaleGiven = true;
            break;
        case sizeOption: o.size = parseSize(option); break;
        case antialiasOption: o.antialias = true; break;
        case hideOption: o.hidden |= parseHide(option); break;
        case texturesOption: o.textures = option.value; break;
        case anywhereOption: o.texturesAnywhere = true; break;
        }
    }
    // Checked after the loop so that the order of the two options makes no difference. A size that
    // was given is at least 1.
    if (scaleGiven && o.size > 0)
        failUsage({UsageFailure::Kind::exclusive, "--scale", {}, "--size"});
    // Has to come before the operands are indexed, since it insists on exactly two.
    needOperands(line, 2, 2, "a map and an output file");
    o.map = line.operands[0];
    o.output = line.operands[1];
    // The ending of the output name alone chooses the format; any name without one of the two
    // endings is refused.
    if (endsWith(o.output, ".svg"))
        o.svg = true;
    else if (!endsWith(o.output, ".png"))
        failUsage(
            {UsageFailure::Kind::badOperand, "OUTPUT", "a name ending in .png or .svg", o.output});
    return o;
}

}  // namespace zarn2vokk
