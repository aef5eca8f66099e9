// The browser build's PNG encoder for the SVG's embedded textures: the
// pixels in stored (uncompressed) deflate blocks, since the page carries no
// compression library of its own in the WebAssembly. The texture images are
// small; the SVG never leaves the page.
#include "vokkrender/png.h"

#include <array>
#include <cstdint>

namespace zarn2vokk {

namespace {

uint32_t crcOf(const uint8_t *p, size_t n, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void be32(std::string &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out += char(uint8_t(v >> s));
}

void chunk(std::string &out, const char *type, const std::string &data)
{
    be32(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, crcOf(reinterpret_cast<const uint8_t *>(body.data()), body.size()));
}

}  // namespace

std::string encodePng(const Image &img)
{
    std::string raw;  // each row behind its filter byte 0
    const size_t row = size_t(img.width) * 4;
    raw.reserve((row + 1) * size_t(img.height));
    for (int64_t y = 0; y < img.height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char *>(img.pixels.data()) + size_t(y) * row, row);
    }
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + uint8_t(c)) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z += char(last ? 1 : 0);
        z += char(uint8_t(n));
        z += char(uint8_t(n >> 8));
        z += char(uint8_t(~n));
        z += char(uint8_t(~n >> 8));
        z.append(raw, at, n);
        if (raw.empty())
            break;
    }
    be32(z, (b << 16) | a);
    std::string ihdr;
    be32(ihdr, uint32_t(img.width));
    be32(ihdr, uint32_t(img.height));
    ihdr +=
        std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

}  // namespace zarn2vokk
