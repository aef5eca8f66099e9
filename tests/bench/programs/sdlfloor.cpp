// z2v-sdlfloor BYTES MAP IMAGE...: a bare SDL_image process. Loads every
// IMAGE with IMG_Load as the converter does, then writes the bytes of the
// file BYTES (the map the converter made) to MAP as the converter commits a
// map: temporary file beside it, fsync, rename, fsync of the folder.
#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "z2v-sdlfloor: %s: %s\n", what, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: z2v-sdlfloor BYTES MAP IMAGE...\n");
        return 2;
    }
    long pixels = 0;
    for (int i = 3; i < argc; ++i)
        if (SDL_Surface *s = IMG_Load(argv[i])) {
            pixels += long(s->w) * s->h;
            SDL_FreeSurface(s);
        }
    const int in = ::open(argv[1], O_RDONLY);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0)
        return fail(argv[1]);
    std::vector<char> bytes(size_t(st.st_size));
    if (::read(in, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        return fail(argv[1]);
    ::close(in);
    const std::string tmp = std::string(argv[2]) + ".floor-tmp";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::write(out, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        ::fsync(out) != 0 || ::close(out) != 0 || ::rename(tmp.c_str(), argv[2]) != 0)
        return fail(argv[2]);
    std::string dir = argv[2];
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (d < 0 || ::fsync(d) != 0)
        return fail(dir.c_str());
    ::close(d);
    return pixels < 0 ? 1 : 0;
}
