// vokkrender reads texture images only under its textures folder: a map
// from someone else must not carry a private image into a shared picture.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/browser.h"
#include "support/run.h"

namespace {

const std::string BIN = Z2V_BIN;
const std::string RENDER = Z2V_RENDER;
const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images";

std::string unbase64(const std::string &s)
{
    std::string out;
    uint32_t bits = 0;
    int have = 0;
    for (const char c : s) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0)
            continue;
        bits = bits << 6 | uint32_t(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out += char((bits >> have) & 0xFF);
        }
    }
    return out;
}

// Every image that the SVG embeds, decoded.
std::vector<Picture> embedded(const std::string &svg)
{
    std::vector<Picture> images;
    const std::string tag = "data:image/png;base64,";
    for (size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at)) {
        at += tag.size();
        images.push_back(decodePng(unbase64(svg.substr(at, svg.find('"', at) - at)), true));
    }
    return images;
}

bool holds(const std::vector<Picture> &images, const Picture &p)
{
    for (const Picture &i : images)
        if (i == p)
            return true;
    return false;
}

TEST(RenderTextures, ImagesOutsideTheTexturesFolderStayOutOfThePicture)
{
    const WorkFolder t;
    ASSERT_EQ(::mkdir(t.path("private").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("textures").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("textures/a").c_str(), 0755), 0);  // a/../ok.png stays within
    writeFile(t.path("private/secret.png"), readFile(IMAGES + "/wall32x16.png"));
    writeFile(t.path("textures/ok.png"), readFile(IMAGES + "/wall16x16.png"));
    writeFile(t.path("textures/other.png"), readFile(IMAGES + "/wall16x32.png"));
    writeFile(t.path("textures/unseen.png"), readFile(IMAGES + "/wall32x32.png"));
    ASSERT_EQ(::symlink("../private/secret.png", t.path("textures/link.png").c_str()), 0);
    ASSERT_EQ(::symlink("../private", t.path("textures/sub").c_str()), 0);
    ASSERT_EQ(::symlink("other.png", t.path("textures/inner.png").c_str()), 0);  // stays within

    const std::string absolute = t.path("private/secret.png");
    std::string level = "Private\n\n1024\n1024\n\n\n9\nok.png\n" + absolute +
                        "\n../private/secret.png\nlink.png\nsub\\secret.png\ninner.png\n"
                        "a/../ok.png\nunseen.png\n";
    for (int tex = 1; tex <= 7; ++tex)
        level += "0\n" + std::to_string(tex) + "\n" + std::to_string(tex * 64) + "\n0\n";
    level += "0\n8\n1008\n1008\n";  // its size is set to 0 x 0 below
    writeFile(t.path("level.qmt"), level);
    const RunResult conv = runProgram(BIN, {"../level.qmt", "../m.map"}, {t.path("textures")});
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;
    std::string map = readFile(t.path("m.map"));
    const std::string at1008("\xf0\x03\0\0\xf0\x03\0\0", 8);
    const size_t last = map.find(at1008);
    ASSERT_NE(last, std::string::npos);
    map.replace(last + 8, 4, std::string(4, '\0'));
    writeFile(t.path("m.map"), map);

    const std::string anywhere = " (--textures-anywhere reads images from anywhere)\n";
    const RunResult r = runProgram(RENDER, {"--textures", "textures", "m.map", "m.svg"}, {t.dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "vokkrender: m.map: texture 1 " + absolute +
                  " not loaded: the name is absolute, and images are read only under the "
                  "textures folder" + anywhere +
                  "vokkrender: m.map: texture 2 textures/../private/secret.png not loaded: the "
                  "name leaves the textures folder through \"..\"" + anywhere +
                  "vokkrender: m.map: texture 3 textures/link.png not loaded: a symbolic link "
                  "leads out of the textures folder" + anywhere +
                  "vokkrender: m.map: texture 4 textures/sub/secret.png not loaded: a symbolic "
                  "link leads out of the textures folder" + anywhere);
    const Picture secret = decodePng(absolute);
    const Picture ok = decodePng(IMAGES + "/wall16x16.png");
    const Picture other = decodePng(IMAGES + "/wall16x32.png");
    const Picture unseen = decodePng(IMAGES + "/wall32x32.png");
    const std::vector<Picture> shared = embedded(readFile(t.path("m.svg")));
    EXPECT_FALSE(holds(shared, secret)) << "the private image is in the picture";
    EXPECT_FALSE(holds(shared, unseen)) << "a panel of no size shows no image";
    EXPECT_TRUE(holds(shared, ok));
    EXPECT_TRUE(holds(shared, other)) << "a link within the folder is followed";

    // The choice to read them after all: the same images then are in it.
    const RunResult a = runProgram(
        RENDER, {"--textures", "textures", "--textures-anywhere", "m.map", "a.svg"}, {t.dir});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.err, "");
    const std::vector<Picture> kept = embedded(readFile(t.path("a.svg")));
    EXPECT_TRUE(holds(kept, secret));
    EXPECT_FALSE(holds(kept, unseen));
}

// Five names of one file (plain, "./", through "..", a symbolic link and a
// hard link) are one image, read once and embedded once; a copy of the same
// bytes is another file. An image whose header declares more pixels than
// vokkrender decodes is refused before it is decoded, with the limit named.
TEST(RenderTextures, OneFileIsOneImageAndHugeOnesAreRefused)
{
    const WorkFolder t;
    ASSERT_EQ(::mkdir(t.path("a").c_str(), 0755), 0);
    writeFile(t.path("big.png"), readFile(IMAGES + "/wall32x16.png"));
    writeFile(t.path("copy.png"), readFile(IMAGES + "/wall32x16.png"));
    ASSERT_EQ(::symlink("big.png", t.path("link.png").c_str()), 0);
    ASSERT_EQ(::link(t.path("big.png").c_str(), t.path("hard.png").c_str()), 0);
    // Only a header: 16383 x 65535 RGBA, which the image library would take.
    const std::string ihdr("\0\0\0\x0dIHDR\0\0\x3f\xff\0\0\xff\xff\x08\x06\0\0\0\0\0\0\0", 25);
    writeFile(t.path("huge.png"), "\x89PNG\r\n\x1a\n" + ihdr);
    std::string level = "Same\n\n1024\n1024\n\n\n8\nbig.png\n.\\big.png\na\\..\\big.png\nlink.png\n"
                        "hard.png\ncopy.png\nhuge.png\n";
    for (int tex = 1; tex <= 7; ++tex)
        level += "0\n" + std::to_string(tex) + "\n" + std::to_string(tex * 64) + "\n0\n";
    writeFile(t.path("level.qmt"), level);
    const RunResult conv = runProgram(BIN, {"level.qmt", "m.map"}, {t.dir});
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;

    const std::string refused = "vokkrender: m.map: texture 6 huge.png not loaded: the image is "
                                "16383 x 65535 pixels, more than the 268435456 (16384 x 16384) "
                                "that vokkrender decodes\n";
    const RunResult r = runProgram(RENDER, {"m.map", "m.svg"}, {t.dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, refused);
    const std::string svg = readFile(t.path("m.svg"));
    const Picture wall = decodePng(IMAGES + "/wall32x16.png");
    size_t walls = 0;
    for (const Picture &p : embedded(svg))
        walls += p == wall;
    EXPECT_EQ(walls, 2u) << "one image for the five names, one for the copy";
    std::vector<std::string> fills;
    for (size_t at = svg.find("fill=\"url(#x"); at != std::string::npos;
         at = svg.find("fill=\"url(#x", at + 1))
        fills.push_back(svg.substr(at + 12, svg.find(')', at) - at - 12));
    EXPECT_EQ(fills, (std::vector<std::string>{"0", "0", "0", "0", "0", "5"}));

    const RunResult png = runProgram(RENDER, {"m.map", "m.png"}, {t.dir});
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.err, refused);
}

} // namespace
