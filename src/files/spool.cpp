/*
 * Collects output in a nameless temporary file, then pumps it through a 64 KiB buffer into a
 * descriptor that need not seek. Failures come back as -1 or an errno value, so that the caller
 * can clean up before it stops the run.
 */
#include "files/spool.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zarn2vokk {

int openSpoolTarget(const std::string &path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::string spoolFolder()
{
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int makeSpoolFile(const std::string &folder)
{
    std::string name = folder + "/zarn2vokk.XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());  // unnamed from the start
    return fd;
}

int copySpool(std::FILE *spool, int target)
{
    const int fd = ::fileno(spool);
    // This moves the descriptor and does not flush the stream's buffer, so the caller must flush
    // spool first, as MapFile::commit does.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    // A reader that leaves should be a failed write, reported, not a silent death.
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previous);
    int error = 0;
    std::vector<char> buffer(size_t(1) << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        for (ssize_t at = 0; at < n && error == 0;) {
            // A write may take only part: if 4096 of 65536 bytes go out, at becomes 4096 and the
            // next turn offers 61440. After EINTR the same bytes are offered again.
            const ssize_t written = ::write(target, buffer.data() + at, size_t(n - at));
            if (written > 0)
                at += written;
            else if (written < 0 && errno != EINTR)
                error = errno;
            else if (written == 0)
                error = EIO;
        }
        if (error != 0)
            break;
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    return error;
}

}  // namespace zarn2vokk
