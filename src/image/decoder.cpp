// The decoding process: the image library decodes texture images in a child
// of the run, forked at the first image that needs it and kept for the next
// ones, so that a crash or an endless loop in the library costs one image
// (reported as damaged) and never the run. Each image is handed over as its
// descriptor; the child answers with the size or the library's reason, and
// with the RGBA pixels in a memory file when they are asked for. A limit of
// processor time and of address space holds for each image; a child that
// has died is reaped and the next image starts another.
#include "image/decoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/failure.h"
#include "image/gifcheck.h"
#include "image/imagefile.h"
#include "image/imageheader.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define Z2V_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define Z2V_SHADOW_MEMORY 1
#endif
#endif

namespace {

// Processor time for one image: a few seconds, and more for an image that
// declares many pixels (decoding and converting 16384 x 16384 takes a few
// seconds); far beyond what a good image needs, far below a hang.
constexpr int64_t baseSeconds = 2;
constexpr int64_t pixelsPerSecond = int64_t(8) << 20;
// Address space for one image beyond what the process holds: enough for the
// surface and a copy of it at the largest size the library makes.
constexpr uint64_t baseBytes = uint64_t(2) << 30;
constexpr uint64_t extraBytes = uint64_t(512) << 20;

struct Request {
    uint32_t pixels;
    uint32_t cpuSeconds;
    uint64_t memoryBytes;
    char type[16];  // the name's ending, NUL-terminated
};

struct ReplyHead {
    uint32_t ok;
    uint32_t whyLength;
    int64_t width, height;
};
constexpr size_t mostWhy = 4000;

// One message with at most one descriptor, on a socket of whole messages.
bool sendMessage(int sock, const void *data, size_t size, int fd)
{
    iovec iov{const_cast<void *>(data), size};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr *c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t n;
    do
        n = ::sendmsg(sock, &m, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(size);
}

// The next message into DATA (its length, 0 at the end, -1 on an error) and
// the descriptor it carries into FD (-1 when none).
ssize_t receiveMessage(int sock, void *data, size_t size, int &fd)
{
    fd = -1;
    iovec iov{data, size};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = ::recvmsg(sock, &m, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    for (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int got;
                std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
                if (fd < 0)
                    fd = got;
                else
                    ::close(got);
            }
        }
    if (n >= 0 && (m.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
        return -1;
    return n;
}

void setSoftLimit(int resource, uint64_t value)
{
    rlimit r;
    if (::getrlimit(resource, &r) != 0)
        return;
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? rlim_t(value) : std::min<rlim_t>(rlim_t(value), r.rlim_max);
    (void)::setrlimit(resource, &r);
}

// This process's processor time so far, in whole seconds rounded up.
uint64_t cpuSecondsUsed()
{
    rusage u{};
    (void)::getrusage(RUSAGE_SELF, &u);
    const int64_t us = (int64_t(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec +
                       u.ru_stime.tv_usec;
    return uint64_t((us + 999999) / 1000000);
}

// This process's address space, in bytes.
uint64_t addressSpace()
{
    std::FILE *f = std::fopen("/proc/self/statm", "re");
    unsigned long long pages = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

// The decoding process: answers one image at a time until its parent closes
// the socket.
[[noreturn]] void serve(int sock)
{
    for (;;) {
        Request q{};
        int fd = -1;
        const ssize_t n = receiveMessage(sock, &q, sizeof q, fd);
        if (n != ssize_t(sizeof q) || fd < 0)
            ::_exit(0);
        q.type[sizeof q.type - 1] = '\0';
        // The limits hold for this image: its processor time from now, its
        // memory beyond what the process holds.
        setSoftLimit(RLIMIT_CPU, cpuSecondsUsed() + q.cpuSeconds);
#ifndef Z2V_SHADOW_MEMORY
        setSoftLimit(RLIMIT_AS, addressSpace() + q.memoryBytes);
#endif
        DecodeAnswer a = decodeHere(fd, q.type, q.pixels != 0);
        const std::string why = a.why.substr(0, mostWhy);
        std::string reply(sizeof(ReplyHead) + why.size(), '\0');
        const ReplyHead head{a.ok ? 1u : 0u, uint32_t(why.size()), a.width, a.height};
        std::memcpy(reply.data(), &head, sizeof head);
        std::memcpy(reply.data() + sizeof head, why.data(), why.size());
        const bool sent = sendMessage(sock, reply.data(), reply.size(), a.pixels);
        if (a.pixels >= 0)
            ::close(a.pixels);
        if (!sent)
            ::_exit(0);
    }
}

// Why the decoding process ended with STATUS while it decoded an image that
// had SECONDS of processor time.
std::string endedWhy(int status, uint32_t seconds)
{
    std::string detail;
    if (WIFEXITED(status) && WEXITSTATUS(status) == readsPastEndStatus) {
        detail = "the image library keeps reading at the end of the file";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        detail = "decoding it took more than " + std::to_string(seconds) + " seconds of processor time";
    } else if (WIFSIGNALED(status)) {
        const char *name = ::sigabbrev_np(WTERMSIG(status));
        detail = "the image library crashed on it (" +
                 (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(WTERMSIG(status))) +
                 ")";
    } else {
        detail = "the decoding process ended with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return failureReason({Failure::Kind::damagedImage, {}, 0, 0, detail});
}

} // namespace

struct ImageDecoder::Process {
    pid_t pid = -1;
    int sock = -1;

    ~Process() { stop(); }

    // Closes the socket, which ends the child, and reaps it; its status.
    int stop()
    {
        int status = 0;
        if (sock >= 0)
            ::close(sock);
        sock = -1;
        if (pid > 0)
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        pid = -1;
        return status;
    }

    // Starts the child unless it runs; why not, when it cannot.
    std::string start()
    {
        if (pid > 0)
            return {};
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return std::string("cannot start the decoding process: ") + std::strerror(errno);
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) {
            const int e = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            return std::string("cannot start the decoding process: ") + std::strerror(e);
        }
        if (child == 0) {
            // Nothing of the run's: its own group (a terminal's signals are
            // the parent's to take), default signal actions (not the run's
            // clean-up handlers), no core file, and no descriptor but its
            // socket and the standard ones. It ends with its parent.
            (void)::setpgid(0, 0);
            for (int sig = 1; sig < NSIG; ++sig)
                if (sig != SIGKILL && sig != SIGSTOP)
                    (void)std::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
            (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(0);
            setSoftLimit(RLIMIT_CORE, 0);
            const int keep = fds[1];
            if (keep > 3)
                (void)::close_range(3, unsigned(keep) - 1, 0);
            (void)::close_range(unsigned(keep) + 1, ~0u, 0);
            serve(keep);
        }
        ::close(fds[1]);
        pid = child;
        sock = fds[0];
        return {};
    }
};

ImageDecoder::ImageDecoder() = default;
ImageDecoder::~ImageDecoder() = default;

namespace {

bool readAll(int fd, uint8_t *p, size_t n)
{
    off_t at = 0;
    while (n > 0) {
        const ssize_t k = ::pread(fd, p, n, at);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
        at += k;
    }
    return true;
}

} // namespace

bool ImageFile::decode(ImageDecoder &decoder, bool pixels, DecodedImage &out)
{
    out = DecodedImage{};
    if (fd < 0)
        return false;
    const int own = fd;
    fd = -1;  // read once
    struct Closer {
        int f;
        ~Closer() { ::close(f); }
    } closer{own};
    // IMG_Load passes what follows the last dot as the type: formats without
    // a signature (TGA) are only tried when the name says so.
    const size_t dot = path.rfind('.');
    const std::string type = dot != std::string::npos ? path.substr(dot + 1) : std::string();
    // The image library's GIF decoder hangs or crashes on some damaged files:
    // refused here, with the walk's reason.
    if (std::string damage = checkGif(own, type).damage; !damage.empty()) {
        why_ = std::move(damage);
        return false;
    }
    Request q{};
    q.pixels = pixels ? 1 : 0;
    // A type longer than any format's name matches none, as the whole would.
    std::strncpy(q.type, type.size() < sizeof q.type ? type.c_str() : "-", sizeof q.type - 1);
    const ImageSize declared = declaredImageSizeOf(own, path);
    const bool sized = declared.known && declared.width > 0 && declared.height > 0 &&
                       declared.width <= maxImageWidth + 1 && declared.height <= maxImageHeight + 1;
    const int64_t area = sized ? declared.width * declared.height : 0;
    q.cpuSeconds = uint32_t(baseSeconds + area / pixelsPerSecond);
    q.memoryBytes = std::max<uint64_t>(baseBytes, extraBytes + uint64_t(area) * 8);

    if (!decoder.process)
        decoder.process = std::make_unique<ImageDecoder::Process>();
    ImageDecoder::Process &p = *decoder.process;
    // A child that has ended since its last image is restarted once.
    bool sent = false;
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (std::string why = p.start(); !why.empty()) {
            why_ = std::move(why);
            return false;
        }
        sent = sendMessage(p.sock, &q, sizeof q, own);
        if (!sent)
            p.stop();
    }
    if (!sent) {
        why_ = std::string("cannot start the decoding process: ") + std::strerror(EPIPE);
        return false;
    }
    char reply[sizeof(ReplyHead) + mostWhy];
    int memory = -1;
    const ssize_t n = receiveMessage(p.sock, reply, sizeof reply, memory);
    struct MemoryCloser {
        int &f;
        ~MemoryCloser()
        {
            if (f >= 0)
                ::close(f);
        }
    } memoryCloser{memory};
    ReplyHead head{};
    if (n >= ssize_t(sizeof head))
        std::memcpy(&head, reply, sizeof head);
    if (n < ssize_t(sizeof head) || head.whyLength > size_t(n) - sizeof head) {
        // No answer: the child died on this image (or answered nonsense).
        ::kill(p.pid, SIGKILL);
        why_ = endedWhy(p.stop(), q.cpuSeconds);
        return false;
    }
    if (head.ok == 0) {
        why_.assign(reply + sizeof head, head.whyLength);
        return false;
    }
    out.width = head.width;
    out.height = head.height;
    if (pixels) {
        struct stat st{};
        const bool fits = head.width >= 0 && head.height >= 0 && head.width <= (int64_t(1) << 20) &&
                          head.height <= (int64_t(1) << 20);
        const uint64_t bytes = fits ? uint64_t(head.width) * uint64_t(head.height) * 4 : 0;
        if (!fits || memory < 0 || ::fstat(memory, &st) != 0 || uint64_t(st.st_size) != bytes) {
            ::kill(p.pid, SIGKILL);
            p.stop();
            why_ = failureReason({Failure::Kind::damagedImage, {}, 0, 0, "the decoding process gave no pixels"});
            out = DecodedImage{};
            return false;
        }
        out.rgba.resize(size_t(bytes));
        if (!readAll(memory, out.rgba.data(), out.rgba.size())) {
            why_ = std::strerror(errno != 0 ? errno : EIO);
            out = DecodedImage{};
            return false;
        }
    }
    return true;
}

TextureSize decodedSize(ImageFile &file, const std::string &, ImageDecoder &decoder)
{
    DecodedImage image;
    if (file.decode(decoder, false, image))
        return {true, int32_t(image.width), int32_t(image.height), {}};
    return {false, 0, 0, file.why()};
}
