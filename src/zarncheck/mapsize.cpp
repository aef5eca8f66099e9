#include "zarncheck/mapsize.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "analysis/doors.h"
#include "convert/writemap.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/rectindex.h"
#include "mapwriter/format.h"
#include "zarncheck/isolate.h"

namespace {

// A size no map can reach by its fixed parts and per-tile records alone,
// with each door trigger taken to write a record for every door wall in
// reach and each timed door its six own records besides. The door walls in
// reach are all of them at first; when that bound is too coarse, those its
// rectangle takes in (the same index the conversion looks them up in).
double sizeBound(bool fine)
{
    double doorWalls = 0, switchWalls = 0;
    RectIndex doors;
    for (size_t i = 0; i < TILES.size(); ++i) {
        const Tile &t = TILES[i];
        doorWalls += t.DOOR ? 1 : 0;
        switchWalls += t.SWITCH ? 1 : 0;
        if (fine && t.DOOR) {
            const Texture &tx = WALLTEXTURE(t);
            doors.add(uint32_t(i), t.X, t.Y, tx.W, tx.H);
        }
    }
    doors.seal();
    double bound = 4096.0 + double(TEXTURES.size()) * TEXTURE_RECORD_SIZE +
                   double(TILES.size()) * PANEL_RECORD_SIZE + switchWalls * 3 * TRIGGER_RECORD_SIZE;
    for (const Tile &t : TILES) {
        if (!ISTRIGGERKIND(t.T))
            continue;
        double records = 2;
        if (ISDOORTYPE(t.S)) {
            const double inReach =
                fine ? double(doors.count(t.X0(), t.Y0(), SUB32(t.X1(), t.X0()),
                                          SUB32(t.Y1(), t.Y0())))
                     : doorWalls;
            records = inReach + 6;
        }
        bound += records * TRIGGER_RECORD_SIZE;
    }
    return bound;
}

// A write-only stream that keeps its position and nothing else.
struct Counter {
    int64_t at = 0;
};

ssize_t countWrite(void *cookie, const char *, size_t n)
{
    static_cast<Counter *>(cookie)->at += int64_t(n);
    return ssize_t(n);
}

int countSeek(void *cookie, off64_t *offset, int whence)
{
    Counter &c = *static_cast<Counter *>(cookie);
    const int64_t to = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? c.at + *offset : -1;
    if (to < 0)
        return -1;
    c.at = to;
    *offset = to;
    return 0;
}

// Statuses of the trial.
constexpr int fitsStatus = 0, tooLargeStatus = 1, failedStatus = 3;

} // namespace

MapSizeVerdict checkMapSize(std::string &why)
{
    const double limit = double(INT32_MAX) - 65536.0;
    if (sizeBound(false) < limit || sizeBound(true) < limit)
        return MapSizeVerdict::fits;
    int fds[2];
    if (::pipe(fds) != 0)
        return MapSizeVerdict::fits;
    const int status = runIsolated([&fds] {
        ::close(fds[0]);
        // The writer's progress and its "waring" lines are the converter's, not ours.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 1) < 0)
            return failedStatus;
        Counter counter;
        std::FILE *f = ::fopencookie(&counter, "w", {nullptr, countWrite, countSeek, nullptr});
        if (f == nullptr)
            return failedStatus;
        std::setvbuf(f, nullptr, _IOFBF, size_t(1) << 20);
        int result = fitsStatus;
        try {
            WRITEMAPSTREAM(f, "MAP");
        } catch (const RunError &e) {
            const std::string text = e.what();
            result = text.find("larger than 2 GiB") != std::string::npos ? tooLargeStatus
                                                                          : failedStatus;
            if (result == failedStatus)
                (void)!::write(fds[1], text.data(), text.size());
        }
        std::fclose(f);
        std::fflush(stdout);
        return result;
    });
    ::close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        why.append(buf, size_t(n));
    ::close(fds[0]);
    if (status == tooLargeStatus)
        return MapSizeVerdict::tooLarge;
    return status == fitsStatus ? MapSizeVerdict::fits : MapSizeVerdict::writerFailed;
}
