// vokkrender reads texture images only under its textures folder: a map
// from someone else must not carry a private image into a shared picture.
#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <thread>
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

// A level whose texture entries 1, 2, ... are NAMES, one 64 x 64 wall of each.
std::string levelNaming(const std::vector<std::string> &names)
{
    std::string level = "Names\n\n1024\n1024\n\n\n" + std::to_string(names.size() + 1) + "\n";
    for (const std::string &n : names)
        level += n + "\n";
    for (size_t tex = 1; tex <= names.size(); ++tex)
        level += "0\n" + std::to_string(tex) + "\n" + std::to_string(tex * 64) + "\n0\n";
    return level;
}

// A folder of 250-byte names DEPTH deep under the folder open as DIR, made
// by descriptors whatever the length of its path; its descriptor.
const std::string LONG_NAME(250, 'd');
int makeDeepFolder(int dir, int depth)
{
    int at = ::dup(dir);
    for (int i = 0; i < depth && at >= 0; ++i) {
        const int next = ::mkdirat(at, LONG_NAME.c_str(), 0755) == 0
                             ? ::openat(at, LONG_NAME.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(at);
        at = next;
    }
    return at;
}

// Removes NAME in the folder open as DIR with all it holds, by descriptors
// (the work folder's own removal goes by path, which a deep folder exceeds).
void removeAt(int dir, const char *name)
{
    if (::unlinkat(dir, name, 0) == 0)
        return;
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    for (const std::string &n : names)
        removeAt(::dirfd(d), n.c_str());
    ::closedir(d);
    ::unlinkat(dir, name, AT_REMOVEDIR);
}

TEST(RenderTextures, ImagesOutsideTheTexturesFolderStayOutOfThePicture)
{
    const WorkFolder t;
    ASSERT_EQ(::mkdir(t.path("private").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("textures").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("textures/a").c_str(), 0755), 0);  // a/../ok.png stays within
    // A neighbour whose name begins with the folder's is no part of it.
    ASSERT_EQ(::mkdir(t.path("textures-private").c_str(), 0755), 0);
    writeFile(t.path("textures-private/secret.png"), readFile(IMAGES + "/wall32x16.png"));
    ASSERT_EQ(::symlink("../textures-private/secret.png", t.path("textures/s.png").c_str()), 0);
    writeFile(t.path("private/secret.png"), readFile(IMAGES + "/wall32x16.png"));
    writeFile(t.path("textures/ok.png"), readFile(IMAGES + "/wall16x16.png"));
    writeFile(t.path("textures/other.png"), readFile(IMAGES + "/wall16x32.png"));
    writeFile(t.path("textures/unseen.png"), readFile(IMAGES + "/wall32x32.png"));
    ASSERT_EQ(::symlink("../private/secret.png", t.path("textures/link.png").c_str()), 0);
    ASSERT_EQ(::symlink("../private", t.path("textures/sub").c_str()), 0);
    ASSERT_EQ(::symlink("other.png", t.path("textures/inner.png").c_str()), 0);  // stays within

    const std::string absolute = t.path("private/secret.png");
    std::string level = "Private\n\n1024\n1024\n\n\n10\nok.png\n" + absolute +
                        "\n../private/secret.png\nlink.png\nsub\\secret.png\ninner.png\n"
                        "a/../ok.png\nunseen.png\ns.png\n";
    for (int tex = 1; tex <= 7; ++tex)
        level += "0\n" + std::to_string(tex) + "\n" + std::to_string(tex * 64) + "\n0\n";
    level += "0\n8\n1008\n1008\n";  // its size is set to 0 x 0 below
    level += "0\n9\n512\n0\n";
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
                  "textures folder" +
                  anywhere +
                  "vokkrender: m.map: texture 2 textures/../private/secret.png not loaded: the "
                  "name leaves the textures folder through \"..\"" +
                  anywhere +
                  "vokkrender: m.map: texture 3 textures/link.png not loaded: a symbolic link "
                  "leads out of the textures folder" +
                  anywhere +
                  "vokkrender: m.map: texture 4 textures/sub/secret.png not loaded: a symbolic "
                  "link leads out of the textures folder" +
                  anywhere +
                  "vokkrender: m.map: texture 8 textures/s.png not loaded: a symbolic link "
                  "leads out of the textures folder" +
                  anywhere);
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

// A link in the folder swapped, all the while, between an image inside and a
// private one outside: opened beneath the folder, each run draws the image
// inside or warns that the link leads out, and never embeds the private one.
TEST(RenderTextures, ALinkSwappedDuringTheRunNeverLeadsOut)
{
    const WorkFolder t;
    ASSERT_EQ(::mkdir(t.path("tex").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("private").c_str(), 0755), 0);
    writeFile(t.path("tex/ok.png"), readFile(IMAGES + "/wall16x16.png"));
    writeFile(t.path("private/secret.png"), readFile(IMAGES + "/wall32x16.png"));
    ASSERT_EQ(::symlink("ok.png", t.path("tex/s.png").c_str()), 0);
    ASSERT_EQ(::symlink("../private/secret.png", t.path("tex/other").c_str()), 0);
    writeFile(t.path("level.qmt"), levelNaming({"s.png"}));
    const RunResult conv = runProgram(BIN, {"../level.qmt", "../m.map"}, {t.path("tex")});
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    const std::string link = t.path("tex/s.png"), other = t.path("tex/other");
    std::thread swapper([&] {
        while (!stop)
            if (::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
    });
    const Picture secret = decodePng(IMAGES + "/wall32x16.png");
    const std::string refused = "vokkrender: m.map: texture 0 tex/s.png not loaded: a symbolic "
                                "link leads out of the textures folder (--textures-anywhere reads "
                                "images from anywhere)\n";
    int leaked = 0, failed = 0;
    std::string sample;
    for (int run = 0; run < 200; ++run) {
        const RunResult r = runProgram(RENDER, {"--textures", "tex", "m.map", "m.svg"}, {t.dir});
        if (r.status != 0 || (!r.err.empty() && r.err != refused)) {
            ++failed;
            sample = r.err;
        }
        leaked += holds(embedded(readFile(t.path("m.svg"))), secret);
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 200) << "the link was hardly swapped";
    EXPECT_EQ(leaked, 0) << "the private image is in " << leaked << " of 200 pictures";
    EXPECT_EQ(failed, 0) << failed << " of 200 runs failed or said something else, e.g.:\n"
                         << sample;
}

// Two ways round a check by resolved path name: a link whose resolved path
// is longer than PATH_MAX, through folders whose names add up to more than
// that, and a working folder (the default textures folder) deeper than 4096
// bytes. Both lead to a private image only with --textures-anywhere.
TEST(RenderTextures, LongPathsLeadNowhereOutside)
{
    const WorkFolder t;
    ASSERT_EQ(::mkdir(t.path("tex").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("private").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("work").c_str(), 0755), 0);
    const std::string secretBytes = readFile(IMAGES + "/wall32x16.png");
    const std::string okBytes = readFile(IMAGES + "/wall16x16.png");
    writeFile(t.path("tex/ok.png"), okBytes);
    const int root = ::open(t.dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    const struct Cleanup {
        int root;
        ~Cleanup()
        {
            removeAt(root, "private");
            removeAt(root, "work");
            ::close(root);
        }
    } cleanup{root};
    const int priv = ::openat(root, "private", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int work = ::openat(root, "work", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // private/D x 9 holds l2 -> D x 8, at whose end the secret lies: 17 x
    // 251 bytes of names. tex/s.png -> ../l1/l2/secret.png, l1 -> private/D x 9.
    const int half = makeDeepFolder(priv, 9);
    const int deep = makeDeepFolder(half, 8);
    ASSERT_GE(deep, 0);
    std::string nine = "private", eight;
    for (int i = 0; i < 9; ++i)
        nine += "/" + LONG_NAME;
    for (int i = 0; i < 8; ++i)
        eight += (i ? "/" : "") + LONG_NAME;
    ASSERT_EQ(::symlinkat(nine.c_str(), root, "l1"), 0);
    ASSERT_EQ(::symlinkat(eight.c_str(), half, "l2"), 0);
    ASSERT_EQ(::symlink("../l1/l2/secret.png", t.path("tex/s.png").c_str()), 0);
    const auto put = [](int dir, const char *name, const std::string &bytes) {
        const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    ASSERT_TRUE(put(deep, "secret.png", secretBytes));
    // work/D x 17 as the working folder: ok.png in it, and s.png -> up to the
    // secret beside tex/.
    const int cwd = makeDeepFolder(work, 17);
    ASSERT_GE(cwd, 0);
    ASSERT_TRUE(put(cwd, "ok.png", okBytes));
    std::string up;
    for (int i = 0; i < 18; ++i)
        up += "../";
    ASSERT_EQ(::symlinkat((up + "tex/s.png").c_str(), cwd, "s.png"), 0);

    writeFile(t.path("level.qmt"), levelNaming({"ok.png", "s.png"}));
    const RunResult conv = runProgram(BIN, {"../level.qmt", "../m.map"}, {t.path("tex")});
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;

    const Picture secret = decodePng(IMAGES + "/wall32x16.png");
    const Picture ok = decodePng(IMAGES + "/wall16x16.png");
    const std::string map = t.path("m.map"), svg = t.path("m.svg");
    const std::string leadsOut = " not loaded: a symbolic link leads out of the textures folder "
                                 "(--textures-anywhere reads images from anywhere)\n";
    const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(here, 0);
    const struct {
        const char *what;
        int cwd;
        std::vector<std::string> args;
        std::string err;
    } runs[] = {
        {"a link whose resolved path is longer than PATH_MAX",
         root,
         {"--textures", "tex", map, svg},
         "vokkrender: " + map + ": texture 1 tex/s.png" + leadsOut},
        {"a working folder deeper than 4096 bytes",
         cwd,
         {map, svg},
         "vokkrender: " + map + ": texture 1 s.png" + leadsOut},
    };
    for (const auto &r : runs) {
        for (const bool anywhere : {false, true}) {
            std::vector<std::string> args = r.args;
            if (anywhere)
                args.insert(args.begin(), "--textures-anywhere");
            ASSERT_EQ(::fchdir(r.cwd), 0);
            const RunResult result = runProgram(RENDER, args);
            ASSERT_EQ(::fchdir(here), 0);
            EXPECT_EQ(result.status, 0) << r.what;
            EXPECT_EQ(result.err, anywhere ? "" : r.err) << r.what;
            const std::vector<Picture> images = embedded(readFile(svg));
            EXPECT_EQ(holds(images, secret), anywhere) << r.what;
            EXPECT_TRUE(holds(images, ok)) << r.what;
        }
    }
    for (const int fd : {here, half, deep, cwd, priv, work})
        ::close(fd);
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

}  // namespace
