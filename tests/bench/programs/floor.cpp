// z2v-floor [--no-sync] LEVEL MAP SIZE: the least a converter has to do.
// Reads LEVEL in one read, parses every line as a number with
// std::from_chars (an integer, else a real; text lines fail both), then
// writes SIZE bytes to MAP the way the converter commits a map: into a
// temporary file beside it, fsync, rename over MAP, fsync of the folder.
// With --no-sync the two fsyncs are left out.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "z2v-floor: %s: %s\n", what, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    int a = 1;
    const bool sync = !(argc > 1 && std::strcmp(argv[1], "--no-sync") == 0);
    if (!sync)
        ++a;
    if (argc - a != 3) {
        std::fprintf(stderr, "usage: z2v-floor [--no-sync] LEVEL MAP SIZE\n");
        return 2;
    }
    const char *level = argv[a], *map = argv[a + 1];
    const size_t size = size_t(std::strtoull(argv[a + 2], nullptr, 10));

    const int in = ::open(level, O_RDONLY);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0)
        return fail(level);
    std::vector<char> text(size_t(st.st_size));
    if (::read(in, text.data(), text.size()) != ssize_t(text.size()))
        return fail(level);
    ::close(in);
    long long sum = 0;
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        const char *e = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (e == nullptr)
            e = end;
        int v = 0;
        const auto r = std::from_chars(p, e, v);
        if (r.ec == std::errc() && r.ptr == e) {
            sum += v;
        } else {
            float f = 0;
            const auto q = std::from_chars(p, e, f);
            if (q.ec == std::errc() && q.ptr == e)
                sum += (long long)f;
        }
        p = e + 1;
    }

    const std::string tmp = std::string(map) + ".floor-tmp";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return fail(tmp.c_str());
    std::vector<char> block(1 << 16, char(sum & 1));
    for (size_t left = size; left > 0;) {
        const size_t n = left < block.size() ? left : block.size();
        if (::write(out, block.data(), n) != ssize_t(n))
            return fail(tmp.c_str());
        left -= n;
    }
    if (sync && ::fsync(out) != 0)
        return fail(tmp.c_str());
    if (::close(out) != 0 || ::rename(tmp.c_str(), map) != 0)
        return fail(map);
    std::string dir = map;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash + 1);
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (d < 0 || (sync && ::fsync(d) != 0))
        return fail(dir.c_str());
    ::close(d);
    return 0;
}
