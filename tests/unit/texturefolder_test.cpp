// vokkrender's texture images: opened only beneath the textures folder, by
// the kernel's rule or by the walk that stands in for it, and decoded only
// within the decoding budget.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "image/beneath.h"
#include "support/run.h"
#include "vokkrender/scene.h"

using namespace zarn2vokk;

namespace {

const std::string IMAGES = std::string(Z2V_FIXTURES) + "/images";

ino_t inodeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each name opened beneath tex/, both ways: the file it reaches (by inode)
// or the failure. Neighbours of tex/ hold what must stay out of reach: a
// private folder, and one whose name begins with "tex".
TEST(OpenBeneath, LinksAndDotsStayInsideTheFolder)
{
    const WorkFolder t;
    for (const char *d : {"tex", "tex/a", "private", "tex-private"})
        ASSERT_EQ(::mkdir(t.path(d).c_str(), 0755), 0) << d;
    writeFile(t.path("tex/ok.png"), "ok");
    writeFile(t.path("private/secret.png"), "secret");
    writeFile(t.path("tex-private/secret.png"), "secret");
    const struct {
        const char *link, *target;
    } links[] = {
        {"tex/in.png", "ok.png"},
        {"tex/a/up.png", "../ok.png"},
        {"tex/a/round.png", "../a/../ok.png"},
        {"tex/out.png", "../private/secret.png"},
        {"tex/s.png", "../tex-private/secret.png"},
        {"tex/sub", "../private"},
        {"tex/here", "."},
        {"tex/loop1", "loop2"},
        {"tex/loop2", "loop1"},
        {"tex/dangling.png", "nothing.png"},
    };
    for (const auto &l : links)
        ASSERT_EQ(::symlink(l.target, t.path(l.link).c_str()), 0) << l.link;
    // Absolute, even when it names a file inside: the kernel's rule.
    const std::string absolute = t.path("tex/ok.png");
    ASSERT_EQ(::symlink(absolute.c_str(), t.path("tex/abs.png").c_str()), 0);

    const ino_t ok = inodeOf(t.path("tex/ok.png"));
    const struct {
        std::string name;
        int error;  // 0: opens tex/ok.png
    } cases[] = {
        {"ok.png", 0},
        {"./ok.png", 0},
        {"a/../ok.png", 0},
        {"a//..//ok.png", 0},
        {"in.png", 0},
        {"a/up.png", 0},
        {"a/round.png", 0},
        {"here/here/in.png", 0},
        {"../private/secret.png", EXDEV},
        {"a/../../private/secret.png", EXDEV},
        {"../tex/ok.png", EXDEV},  // out and back in is out
        {"out.png", EXDEV},
        {"s.png", EXDEV},
        {"sub/secret.png", EXDEV},
        {"abs.png", EXDEV},
        {absolute, EXDEV},
        {"missing.png", ENOENT},
        {"dangling.png", ENOENT},
        {"ok.png/x", ENOTDIR},
        {"loop1", ELOOP},
    };
    const int folder = ::open(t.path("tex").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const BeneathWay way : {BeneathWay::best, BeneathWay::walk})
        for (const auto &c : cases) {
            errno = 0;
            const int fd = openBeneath(folder, c.name, O_RDONLY | O_NONBLOCK, way);
            const int error = errno;
            const bool walk = way == BeneathWay::walk;
            if (c.error == 0) {
                ASSERT_GE(fd, 0) << c.name << (walk ? " (walk)" : "") << ": "
                                 << std::strerror(error);
                struct stat st {};
                EXPECT_EQ(::fstat(fd, &st), 0);
                EXPECT_EQ(st.st_ino, ok) << c.name << (walk ? " (walk)" : "");
                ::close(fd);
            } else {
                EXPECT_EQ(fd, -1) << c.name << (walk ? " (walk)" : "");
                EXPECT_EQ(error, c.error)
                    << c.name << (walk ? " (walk)" : "") << ": " << std::strerror(error);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    ::close(folder);
}

// A link exchanged, all the while, between one to a file inside and one to
// a file outside: each open, both ways, reaches the file inside or fails,
// and never the one outside.
TEST(OpenBeneath, ASwappedLinkNeverLeadsOut)
{
    const WorkFolder t;
    ASSERT_EQ(::mkdir(t.path("tex").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("tex/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(t.path("private").c_str(), 0755), 0);
    writeFile(t.path("tex/ok.png"), "ok");
    writeFile(t.path("private/secret.png"), "secret");
    ASSERT_EQ(::symlink("../ok.png", t.path("tex/a/s.png").c_str()), 0);
    ASSERT_EQ(::symlink("../../private/secret.png", t.path("tex/a/other").c_str()), 0);
    const ino_t secret = inodeOf(t.path("private/secret.png"));
    const int folder = ::open(t.path("tex").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    const std::string link = t.path("tex/a/s.png"), other = t.path("tex/a/other");
    std::thread swapper([&] {
        while (!stop)
            if (::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
    });
    int leaked[2] = {}, opened[2] = {};
    for (int i = 0; i < 4000; ++i) {
        const int w = i % 2;
        const int fd = openBeneath(folder, "a/s.png", O_RDONLY | O_NONBLOCK,
                                   w ? BeneathWay::walk : BeneathWay::best);
        if (fd < 0)
            continue;
        struct stat st {};
        ++opened[w];
        leaked[w] += ::fstat(fd, &st) == 0 && st.st_ino == secret;
        ::close(fd);
    }
    stop = true;
    swapper.join();
    ::close(folder);
    EXPECT_GT(swaps.load(), 100) << "the link was hardly swapped";
    EXPECT_GT(opened[0] + opened[1], 0) << "no open reached the file inside";
    EXPECT_EQ(leaked[0], 0) << "openat2 reached the file outside";
    EXPECT_EQ(leaked[1], 0) << "the walk reached the file outside";
}

// Textures decoded in the map's order until the budget is spent: a file
// whose header declares more than is left is not decoded (a PNG cut after its
// header says so: decoded, it would fail otherwise), one whose header
// tells nothing (an icon) is refused once decoded, what the budget holds
// exactly still fits, and a file named again costs nothing.
TEST(DecodingBudget, SpentInTheMapsOrder)
{
    const WorkFolder t;
    const std::string wall16 = readFile(IMAGES + "/wall16x16.png");
    writeFile(t.path("a.png"), wall16);                                  // 1024 bytes
    writeFile(t.path("big.png"), readFile(IMAGES + "/wall32x32.png"));   // 4096
    writeFile(t.path("tall.png"), readFile(IMAGES + "/wall16x32.png"));  // 2048
    writeFile(t.path("cut.png"),
              readFile(IMAGES + "/wall32x32.png").substr(0, 33));  // signature, IHDR
    // A 16 x 8 icon with 32-bit pixels: 512 bytes, its size unknown until decoded.
    std::string ico("\0\0\1\0\1\0\x10\x08\0\0\1\0\x20\0", 14);
    const uint32_t bytes = 40 + 16 * 8 * 4 + 4 * 8;
    for (const uint32_t v : {bytes, uint32_t(22)})
        for (int b = 0; b < 4; ++b)
            ico += char((v >> (8 * b)) & 0xFF);
    std::string info(40, '\0');
    info[0] = 40, info[4] = 16, info[8] = 16, info[12] = 1, info[14] = 32;
    ico += info + std::string(16 * 8 * 4, '\x7f') + std::string(4 * 8, '\0');
    writeFile(t.path("icon.ico"), ico);
    writeFile(t.path("c.png"), wall16);

    MapModel m;
    m.haveHeader = true;
    m.width = m.height = 256;
    m.textures = {":a.png", ":big.png",  ":cut.png", ":tall.png",
                  ":c.png", ":icon.ico", ":.\\a.png"};
    for (int32_t i = 0; i < int32_t(m.textures.size()); ++i)
        m.panels.push_back(PanelRec{{i * 40, 0, 32, 32}, i, 0, 0});
    Options o;
    o.textures = t.dir;
    o.decodingBudget = 1024 + 2048 + 1024;
    o.svg = true;
    const Scene s = makeScene(m, o);
    const std::string spent = " not loaded: the decoding budget of 4096 bytes is spent";
    EXPECT_EQ(s.warnings, (std::vector<std::string>{"texture 1 " + t.dir + "/big.png" + spent,
                                                    "texture 2 " + t.dir + "/cut.png" + spent,
                                                    "texture 5 " + t.dir + "/icon.ico" + spent}));
    const int64_t widths[] = {16, 0, 0, 16, 16, 0, 16};
    for (size_t i = 0; i < std::size(widths); ++i)
        EXPECT_EQ(s.images[s.imageOf[i]].width, widths[i]) << "texture " << i;
    EXPECT_EQ(s.imageOf[6], 0u) << "the same file named again";

    // The program's own budget, by name.
    EXPECT_EQ(ImageFiles().budgetSpent(), "the decoding budget of 512 MiB is spent");
}

}  // namespace
