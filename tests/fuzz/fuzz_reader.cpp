// libFuzzer target for the level reader alone: the input is one level file.
// READMAP reads it and a plain reader written here for this purpose reads it
// again, the whole file in memory, line by line. The two must agree on
// whether the level is accepted, on the line and tile a rejection names and
// the value it names, and on every value of an accepted level, bit for bit.
// The plain reader has no buffer, so disagreements at the streaming reader's
// chunk edges show up; an input that starts with the byte 0xFF puts the
// chunk edge near its start (see makeLevelFile).
// Every finding prints "fuzz: ..." on standard error and aborts.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/failure.h"
#include "level/level.h"
#include "files/levelfile.h"
#include "level/reader.h"
#include "scratch.h"

using namespace zarn2vokk;

namespace {

std::string levelPath;

[[noreturn]] void finding(const std::string &what)
{
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

// The message is built only when the check fails: most of the time goes to
// the checks, under the sanitizers.
#define EXPECT_OR_REPORT(OK, WHAT)                                                                 \
    do {                                                                                           \
        if (!(OK))                                                                                 \
            finding(WHAT);                                                                         \
    } while (0)

// ---- The plain reader ------------------------------------------------------

// The file's lines: LF, CR LF and a lone CR end a line, byte 26 ends the file.
std::vector<std::string> splitLines(std::string_view file)
{
    const size_t stop = file.find('\x1a');
    if (stop != std::string_view::npos)
        file = file.substr(0, stop);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < file.size()) {
        const size_t end = file.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.emplace_back(file.substr(at));
            break;
        }
        lines.emplace_back(file.substr(at, end - at));
        at = end + 1;
        if (file[end] == '\r' && at < file.size() && file[at] == '\n')
            ++at;
    }
    return lines;
}

enum class Verdict { ok, invalid, outOfRange };

Verdict plainInt(const std::string &l, int32_t &v)
{
    size_t i = 0;
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
        ++i;
    const size_t signAt = i;
    if (i < l.size() && (l[i] == '+' || l[i] == '-'))
        ++i;
    if (i == l.size())
        return Verdict::invalid;
    for (size_t j = i; j < l.size(); ++j)
        if (l[j] < '0' || l[j] > '9')
            return Verdict::invalid;
    // Leading zeros do not count towards the size of the number.
    while (i + 1 < l.size() && l[i] == '0')
        ++i;
    if (l.size() - i > 10)
        return Verdict::outOfRange;
    const long long x = std::strtoll(l.c_str() + i, nullptr, 10);
    const long long s = l[signAt] == '-' ? -x : x;
    if (s < INT32_MIN || s > INT32_MAX)
        return Verdict::outOfRange;
    v = int32_t(s);
    return Verdict::ok;
}

Verdict plainReal(const std::string &l, float &v)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == 127; };
    size_t b = 0, e = l.size();
    while (b < e && blank(l[b]))
        ++b;
    while (e > b && blank(l[e - 1]))
        --e;
    const std::string t = l.substr(b, e - b);
    // sign? digits* (. digits*)? ((e|E) sign? digits+)?, with a digit in the mantissa
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return Verdict::invalid;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        if (i == from)
            return Verdict::invalid;
    }
    if (i != t.size())
        return Verdict::invalid;
    // strtof rounds correctly (the harness runs in the "C" locale): an
    // overflow comes back infinite, an underflow as a subnormal or zero.
    errno = 0;
    const float f = std::strtof(t.c_str(), nullptr);
    if (std::isinf(f))
        return Verdict::outOfRange;
    v = f;
    return Verdict::ok;
}

struct PlainLevel {
    std::string name, desc, music, sky;
    int32_t width = 0, height = 0;
    std::vector<std::string> textures;  // entry 0 included
    std::vector<Tile> tiles;
    // Each tile's trigger fields, kept here: the level model's own store
    // is set back by every READMAP.
    std::vector<TriggerFields> fields;
    std::vector<int64_t> tileLine;
    // A rejection: the line, the tile (-1 outside the tiles), and a piece of
    // the message that names the value.
    bool rejected = false;
    int64_t failLine = 0;
    int64_t failTile = -1;
    std::string failWhat;
};

PlainLevel plainRead(const std::vector<std::string> &lines)
{
    PlainLevel p;
    size_t at = 0;  // index of the next line
    auto next = [&]() -> std::string { return at < lines.size() ? lines[at++] : (++at, ""); };
    auto reject = [&](const std::string &what) {
        p.rejected = true;
        p.failLine = int64_t(at);
        p.failWhat = what;
    };
    auto intLine = [&](int32_t &v, const char *what) {
        if (plainInt(next(), v) == Verdict::ok)
            return true;
        reject(std::string(what) + ", ");
        return false;
    };
    auto realLine = [&](float &v, const char *what) {
        if (plainReal(next(), v) == Verdict::ok)
            return true;
        reject(std::string(what) + ", ");
        return false;
    };
    p.name = next();
    p.desc = next();
    if (!intLine(p.width, "the level width") || !intLine(p.height, "the level height"))
        return p;
    p.music = next();
    p.sky = next();
    int32_t n = 0;
    if (!intLine(n, "the texture count"))
        return p;
    if (n < 0 || n > maxTextureCount) {
        reject("the texture count ");
        return p;
    }
    p.textures.assign(size_t(n), std::string());
    for (int32_t i = 1; i < n; ++i)
        p.textures[size_t(i)] = next();
    while (at < lines.size()) {
        p.failTile = int64_t(p.tiles.size());
        p.tileLine.push_back(int64_t(at) + 1);
        Tile &t = p.tiles.emplace_back();
        TriggerFields &f = p.fields.emplace_back();
        if (!intLine(t.T, "the kind"))
            return p;
        const bool trigger = t.T >= 44 && t.T <= 48;
        const char *sName = t.T >= 0 && t.T <= 10 ? "the texture index"
                            : trigger             ? "the subtype"
                                                  : "S";
        if (!intLine(t.S, sName) || !intLine(t.X, "X") || !intLine(t.Y, "Y"))
            return p;
        if (!trigger)
            continue;
        if (!realLine(f.SX, "SX") || !realLine(f.SY, "SY"))
            return p;
        if (t.S != 8 && (!intLine(f.X0, "X0") || !intLine(f.Y0, "Y0")))
            return p;
        if (t.S != 8 && t.S != 7 && (!intLine(f.X1, "X1") || !intLine(f.Y1, "Y1")))
            return p;
    }
    p.failTile = -1;
    return p;
}

// ---- Comparison ------------------------------------------------------------

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameTile(const Level &level, const Tile &a, const Tile &b, const TriggerFields &f)
{
    const TriggerFields &g = level.fields(a);
    return a.T == b.T && a.S == b.S && a.X == b.X && a.Y == b.Y && sameBits(g.SX, f.SX) &&
           sameBits(g.SY, f.SY) && g.X0 == f.X0 && g.Y0 == f.Y0 && g.X1 == f.X1 && g.Y1 == f.Y1;
}

void writeFile(const std::string &path, const std::string &data)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_OR_REPORT(f != nullptr, "cannot create " + path);
    EXPECT_OR_REPORT(data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size(),
                     "cannot write " + path);
    EXPECT_OR_REPORT(std::fclose(f) == 0, "cannot write " + path);
}

// The level file for an input. An input whose first byte is 0xFF gets a
// first line long enough that the reader's 64 KiB chunk edge falls the
// second byte's value of bytes into the rest: line breaks, CR LF pairs and
// byte 26 then meet the edge where the fuzzer puts them.
std::string makeLevelFile(const uint8_t *data, size_t size)
{
    std::string file(reinterpret_cast<const char *>(data), size);
    if (size >= 2 && data[0] == 0xFF) {
        const size_t pad = (size_t(1) << 16) - data[1];
        file = std::string(pad, 'n') + file.substr(2);
    }
    return file;
}

void cleanup() { ::unlink(levelPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string base = fuzzScratchBase();
    std::string t = base + "/z2vfuzzreader.XXXXXX";
    const int fd = ::mkstemp(t.data());
    EXPECT_OR_REPORT(fd >= 0, "cannot make a file in " + base);
    ::close(fd);
    levelPath = t;
    std::atexit(cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file = makeLevelFile(data, size);
    writeFile(levelPath, file);
    const PlainLevel want = plainRead(splitLines(file));

    Level L;
    std::optional<std::string> error;
    try {
        LevelFile source(levelPath);
        READMAP(source, levelPath, L);
    } catch (const RunError &e) {
        error = e.what();
    }

    if (want.rejected) {
        EXPECT_OR_REPORT(error.has_value(), "accepted a level the plain reader rejects at line " +
                                                std::to_string(want.failLine) + " (" +
                                                want.failWhat + ")");
        const std::string head =
            levelPath + ":" + std::to_string(want.failLine) + ": " +
            (want.failTile >= 0 ? "tile " + std::to_string(want.failTile) + ": " : std::string());
        EXPECT_OR_REPORT(error->rfind(head, 0) == 0,
                         "rejection \"" + *error + "\" does not start \"" + head + "\"");
        EXPECT_OR_REPORT(error->find(want.failWhat, head.size()) != std::string::npos,
                         "rejection \"" + *error + "\" does not name " + want.failWhat);
        return 0;
    }
    EXPECT_OR_REPORT(!error.has_value(),
                     "rejected a level the plain reader accepts: " + error.value_or(""));
    // Of a long text the reader keeps the first nameKept bytes and the length.
    auto same = [](const std::string &kept, int64_t bytes, const std::string &whole) {
        return kept == whole.substr(0, nameKept) &&
               bytes == (whole.size() > nameKept ? int64_t(whole.size()) : -1);
    };
    EXPECT_OR_REPORT(same(L.NAME, L.nameBytes, want.name) && same(L.DESC, L.descBytes, want.desc) &&
                         same(L.MUSIC, L.musicBytes, want.music) &&
                         same(L.SKY, L.skyBytes, want.sky),
                     "a header text differs");
    EXPECT_OR_REPORT(L.WIDTH == want.width && L.HEIGHT == want.height, "the level size differs");
    EXPECT_OR_REPORT(L.TEXTURES.size() == want.textures.size(), "the texture count differs");
    for (size_t i = 0; i < L.TEXTURES.size(); ++i)
        EXPECT_OR_REPORT(same(L.TEXTURES[i].NAME, L.TEXTURES[i].nameBytes, want.textures[i]),
                         "texture " + std::to_string(i) + " differs");
    EXPECT_OR_REPORT(L.TILES.size() == want.tiles.size(),
                     "the tile count differs: " + std::to_string(L.TILES.size()) + " against " +
                         std::to_string(want.tiles.size()));
    EXPECT_OR_REPORT(L.tileLines == want.tileLine, "the tiles' line numbers differ");
    for (size_t i = 0; i < L.TILES.size(); ++i)
        EXPECT_OR_REPORT(sameTile(L, L.TILES[i], want.tiles[i], want.fields[i]),
                         "tile " + std::to_string(i) + " differs");
    return 0;
}
