// zarn2vokk: converts one ZARN level into one VOKK map.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/failure.h"
#include "common/stdoutput.h"
#include "core/entry.h"
#include "driver/cli.h"
#include "files/levelfile.h"
#include "files/mapfile.h"
#include "image/imagefile.h"

namespace zarn2vokk {

namespace {

// Run with descriptor 0, 1 or 2 closed, the map would be opened on it and
// receive the progress lines or an error message. Each closed one is held
// with /dev/null opened read-only, so that writes to it still fail as they
// would have on the closed descriptor.
bool holdStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held == fd)
            continue;
        const int error = held < 0 ? errno : EBADF;
        if (held >= 0)
            ::close(held);
        std::fprintf(stderr, "zarn2vokk: /dev/null: %s\n", std::strerror(error));
        return false;
    }
    return true;
}

// A usage text, listing or progress that did not reach its reader is no success.
bool flushOutput()
{
    std::string reason;
    if (flushStandardOutput(reason, "write error"))
        return true;
    std::fprintf(stderr, "zarn2vokk: standard output: %s\n", reason.c_str());
    return false;
}

// The map file, put in place only once the progress lines are out:
// progress that cannot be shown is a failed run, so it must fail before the
// map replaces an older one.
class ConverterMap final : public MapFile {
public:
    using MapFile::MapFile;
    // Measured before the map is written, the textures need no decoding
    // process any more: it winds down while the map is made durable.
    TextureFiles *textures = nullptr;
    void commit() override
    {
        if (textures != nullptr)
            textures->finish();
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            // convertLevel aborts the map when this throws.
            stopOnSystemError("standard output", errno != 0 ? errno : EIO);
        }
        MapFile::commit();
    }
};

void printLine(std::string_view line)
{
    // A line may hold any byte of the level: written whole, not as a C string.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int fail(const Failure &failure)
{
    std::fflush(stdout);
    std::fprintf(stderr, "zarn2vokk: %s\n", failureText(failure).c_str());
    return 1;
}

}  // namespace

}  // namespace zarn2vokk

using namespace zarn2vokk;

int main(int argc, char **argv)
{
    if (!holdStandardDescriptors())
        return 1;
    // A file-size limit must show up as a failed write, not kill the run midway.
    std::signal(SIGXFSZ, SIG_IGN);
    CommandLine cmd;
    try {
        cmd = PARSEARGS(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const ExitRequest &request) {
        return flushOutput() ? request.status : 1;
    }
    try {
        LevelFile level(cmd.INPUTFILE);
        ConverterMap map(cmd.OUTPUTFILE, cmd.INPUTFILE);
        TextureFiles textures;
        map.textures = &textures;
        ConvertOptions options;
        options.levelName = cmd.INPUTFILE;
        options.mapName = cmd.OUTPUTFILE;
        options.listTextures = cmd.LISTTEXTURES;
        const ConvertResult result =
            convertLevel(level, textures.sizer(), options, map, {printLine, nullptr});
        if (!result.ok)
            return fail(result.failure);
    } catch (const RunError &error) {
        return fail(error.failure);
    } catch (const std::bad_alloc &) {
        return fail({Failure::Kind::outOfMemory, {}, 0, 0, {}});
    }
    return flushOutput() ? 0 : 1;
}
