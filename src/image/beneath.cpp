#include "image/beneath.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zarn2vokk {

namespace {

// As many links as the kernel follows in one path.
constexpr int MAX_LINKS = 40;

// Splits NAME at its slashes, in front of the parts still to walk.
void pushFront(std::deque<std::string> &parts, const std::string &name)
{
    std::vector<std::string> split;
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        if (end > at)
            split.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    parts.insert(parts.begin(), split.begin(), split.end());
}

// The target of the link NAME in DIR; false (errno set) when it is none.
bool linkTarget(int dir, const std::string &name, std::string &target)
{
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
        if (n < 0)
            return false;
        if (size_t(n) < buf.size()) {
            target.assign(buf.data(), size_t(n));
            return true;
        }
        if (buf.size() >= (size_t(1) << 20)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buf.resize(buf.size() * 2);
    }
}

// The folders walked into so far, each held open, so that ".." goes back to
// the one we came from instead of whatever ".." names now.
class Walk {
public:
    explicit Walk(int folder) : root(folder) {}
    ~Walk()
    {
        for (const int fd : held)
            ::close(fd);
    }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    int here() const { return held.empty() ? root : held.back(); }
    bool up()
    {
        if (held.empty())
            return false;
        ::close(held.back());
        held.pop_back();
        return true;
    }
    void into(int fd) { held.push_back(fd); }

private:
    int root;
    std::vector<int> held;
};

int walkBeneath(int folder, const std::string &name, int flags)
{
    std::deque<std::string> parts;
    pushFront(parts, name);
    if (!name.empty() && name[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    Walk walk(folder);
    int links = 0;
    for (;;) {
        while (!parts.empty() && parts.front() == ".")
            parts.pop_front();
        if (parts.empty()) {
            // The name ends at a folder ("", ".", "a/..").
            return ::openat(walk.here(), ".", flags | O_CLOEXEC);
        }
        const std::string part = parts.front();
        parts.pop_front();
        if (part == "..") {
            if (!walk.up()) {
                errno = EXDEV;
                return -1;
            }
            continue;
        }
        const bool last = parts.empty();
        const int fd = last ? ::openat(walk.here(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC)
                            : ::openat(walk.here(), part.c_str(),
                                       O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            if (last)
                return fd;
            walk.into(fd);
            continue;
        }
        // A symbolic link refuses O_NOFOLLOW: ELOOP at the end, ENOTDIR on the
        // way (O_DIRECTORY). Its target is walked from here in its place,
        // with the same care; if it was swapped for a file meanwhile, the
        // open's own failure stands.
        const int failure = errno;
        if (failure != ELOOP && failure != ENOTDIR) {
            errno = failure;
            return -1;
        }
        std::string target;
        if (!linkTarget(walk.here(), part, target)) {
            errno = failure;
            return -1;
        }
        if (++links > MAX_LINKS) {
            errno = ELOOP;
            return -1;
        }
        if (target.empty()) {
            errno = ENOENT;
            return -1;
        }
        if (target[0] == '/') {
            errno = EXDEV;
            return -1;
        }
        pushFront(parts, target);
    }
}

}  // namespace

int openBeneath(int folder, const std::string &name, int flags, BeneathWay way)
{
#ifdef SYS_openat2
    if (way == BeneathWay::best) {
        open_how how{};
        how.flags = uint64_t(unsigned(flags | O_CLOEXEC));
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (int tries = 0; tries < 16; ++tries) {
            const long fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
            if (fd >= 0)
                return int(fd);
            // EAGAIN: a rename somewhere raced the kernel's check of a "..";
            // try again, and walk when renames keep coming. ENOSYS, or EPERM
            // from a system call filter: no openat2, walk instead.
            if (errno == EAGAIN)
                continue;
            if (errno != ENOSYS && errno != EPERM)
                return -1;
            break;
        }
    }
#endif
    return walkBeneath(folder, name, flags);
}

}  // namespace zarn2vokk
