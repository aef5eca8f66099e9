// The decoding process: the image library decodes texture images in a child
// of the run, forked once and kept for every image, so that a crash or an
// endless loop in the library costs one image (reported as damaged) and
// never the run. Each image is handed over as its descriptor; the child
// answers with the size or the library's reason, and with the RGBA pixels,
// in messages of 64 KiB, when they are asked for. A limit of processor time
// and of address space holds for each image; a child that has died is
// reaped and the next image starts another.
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
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define Z2V_SHADOW_MEMORY 1
#endif
#endif

namespace zarn2vokk {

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

// The decoding process's exit status when its own allocations failed.
constexpr int outOfMemoryStatus = 87;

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
// The decoding process's messages: the size (or why none), a band of pixel
// rows, the end of the pixels. A message of rows holds at most chunkBytes.
constexpr char sizeTag = 'S', rowsTag = 'P', endTag = 'E';
constexpr size_t chunkBytes = size_t(64) << 10;

// One message of PARTS with at most one descriptor, on a socket of whole
// messages.
bool sendParts(int sock, iovec *parts, size_t count, int fd = -1)
{
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = count;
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
    size_t size = 0;
    for (size_t i = 0; i < count; ++i)
        size += parts[i].iov_len;
    ssize_t n;
    do
        n = ::sendmsg(sock, &m, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(size);
}

bool sendMessage(int sock, const void *data, size_t size, int fd)
{
    iovec iov{const_cast<void *>(data), size};
    return sendParts(sock, &iov, 1, fd);
}

// The answer A as the message TAG: the size, or at the end of the pixels
// whether they all came.
bool sendAnswer(int sock, char tag, const DecodeAnswer &a)
{
    const std::string why = a.why.substr(0, mostWhy);
    const ReplyHead head{a.ok ? 1u : 0u, uint32_t(why.size()), a.width, a.height};
    iovec iov[3] = {{&tag, 1},
                    {const_cast<ReplyHead *>(&head), sizeof head},
                    {const_cast<char *>(why.data()), why.size()}};
    return sendParts(sock, iov, 3);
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
    r.rlim_cur =
        r.rlim_max == RLIM_INFINITY ? rlim_t(value) : std::min<rlim_t>(rlim_t(value), r.rlim_max);
    (void)::setrlimit(resource, &r);
}

// This process's processor time so far, in whole seconds rounded up.
uint64_t cpuSecondsUsed()
{
    rusage u{};
    (void)::getrusage(RUSAGE_SELF, &u);
    const int64_t us = (int64_t(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000000 +
                       u.ru_utime.tv_usec + u.ru_stime.tv_usec;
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
    // What the process holds before any image: the images' own memory is
    // given back after each.
    [[maybe_unused]] const uint64_t held = addressSpace();
    for (;;) {
        Request q{};
        int fd = -1;
        const ssize_t n = receiveMessage(sock, &q, sizeof q, fd);
        if (n != ssize_t(sizeof q) || fd < 0)
            ::_exit(0);
        q.type[sizeof q.type - 1] = '\0';
        // The limits hold for this image: its processor time from now, its
        // memory beyond what the process held before any image.
        setSoftLimit(RLIMIT_CPU, cpuSecondsUsed() + q.cpuSeconds);
#ifndef Z2V_SHADOW_MEMORY
        setSoftLimit(RLIMIT_AS, held + q.memoryBytes);
#endif
        bool sent = true, sized = false;
        DecodeSink sink;
        sink.pixels = q.pixels != 0;
        sink.size = [&](const DecodeAnswer &a) {
            sized = a.ok;
            return sent = sendAnswer(sock, sizeTag, a);
        };
        sink.rows = [&](const uint8_t *rows, size_t size) {
            for (size_t at = 0; at < size && sent; at += chunkBytes) {
                const size_t k = std::min(chunkBytes, size - at);
                char tag = rowsTag;
                iovec iov[2] = {{&tag, 1}, {const_cast<uint8_t *>(rows + at), k}};
                sent = sendParts(sock, iov, 2);
            }
            return sent;
        };
        DecodeAnswer a;
        try {
            a = decodeHere(fd, q.type, sink);
        } catch (...) {
            // Memory for this process's own part ran out (the library's
            // allocations fail and say so): the image is too large.
            ::_exit(outOfMemoryStatus);
        }
        if (sent && sink.pixels && sized)
            sent = sendAnswer(sock, endTag, a);
        if (!sent)
            ::_exit(0);
    }
}

// Why the decoding process ended with STATUS while it decoded an image that
// had SECONDS of processor time.
std::string endedWhy(int status, uint32_t seconds)
{
    std::string detail;
    if (WIFEXITED(status) && WEXITSTATUS(status) == outOfMemoryStatus)
        return failureReason({Failure::Kind::outOfMemory, {}, 0, 0, {}});
    if (WIFEXITED(status) && WEXITSTATUS(status) == readsPastEndStatus) {
        detail = "the image library keeps reading at the end of the file";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        detail =
            "decoding it took more than " + std::to_string(seconds) + " seconds of processor time";
    } else if (WIFSIGNALED(status)) {
        const char *name = ::sigabbrev_np(WTERMSIG(status));
        detail = "the image library crashed on it (" +
                 (name != nullptr ? "SIG" + std::string(name)
                                  : "signal " + std::to_string(WTERMSIG(status))) +
                 ")";
    } else {
        detail = "the decoding process ended with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return failureReason({Failure::Kind::damagedImage, {}, 0, 0, detail});
}

}  // namespace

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

    // Closes the socket only: the child ends by itself, while the run goes
    // on, and is reaped by stop().
    void finish()
    {
        if (sock >= 0)
            ::close(sock);
        sock = -1;
    }

    // Starts the child unless it runs; why not, when it cannot.
    std::string start()
    {
        if (pid > 0 && sock >= 0)
            return {};
        if (pid > 0)
            (void)stop();
        // A run started with SIGCHLD ignored has its children reaped for it,
        // and how the child died would be lost: the default action, which
        // ignores the signal too, keeps the child for waitpid.
        struct sigaction onChild {};
        if (::sigaction(SIGCHLD, nullptr, &onChild) == 0 &&
            (onChild.sa_handler == SIG_IGN || (onChild.sa_flags & SA_NOCLDWAIT) != 0))
            (void)std::signal(SIGCHLD, SIG_DFL);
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
            // Nothing may unwind into the run's own code from here.
            try {
                serve(keep);
            } catch (...) {
                ::_exit(outOfMemoryStatus);
            }
        }
        ::close(fds[1]);
        pid = child;
        sock = fds[0];
        return {};
    }
};

// Started at once, while the program is still small, rather than at the
// first image: after a fork every page the two processes share is copied
// when the program next writes to it, which for a level of a million tiles
// read first costs more than the fork itself. When it cannot start, the
// first image tries again and says why.
ImageDecoder::ImageDecoder() : process(std::make_unique<Process>()) { (void)process->start(); }
ImageDecoder::~ImageDecoder() = default;

void ImageDecoder::finish()
{
    if (process)
        process->finish();
}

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
    // The child dies on this image (or answers nonsense): it is killed if
    // it still runs, and the image is damaged.
    const auto died = [&](const std::string &why) {
        ::kill(p.pid, SIGKILL);
        const int status = p.stop();
        why_ = why.empty() ? endedWhy(status, q.cpuSeconds) : why;
        out = DecodedImage{};
        return false;
    };
    const std::string nonsense = failureReason(
        {Failure::Kind::damagedImage, {}, 0, 0, "the decoding process gave no pixels"});
    // An answer: its tag, its head and its reason.
    char reply[1 + sizeof(ReplyHead) + mostWhy];
    ReplyHead head{};
    const auto answer = [&](char tag) {
        int none = -1;
        const ssize_t n = receiveMessage(p.sock, reply, sizeof reply, none);
        if (none >= 0)
            ::close(none);
        if (n < ssize_t(1 + sizeof head) || reply[0] != tag)
            return false;
        std::memcpy(&head, reply + 1, sizeof head);
        return head.whyLength <= size_t(n) - 1 - sizeof head;
    };
    if (!answer(sizeTag))
        return died({});
    const std::string why(reply + 1 + sizeof head, head.whyLength);
    if (head.ok == 0) {
        why_ = why;
        return false;
    }
    out.width = head.width;
    out.height = head.height;
    if (!pixels)
        return true;
    // No surface of the library's is larger.
    if (head.width < 0 || head.height < 0 || head.width > maxImageWidth ||
        head.height > maxImageHeight)
        return died(nonsense);
    out.rgba.resize(size_t(uint64_t(head.width) * uint64_t(head.height) * 4));
    for (size_t at = 0;;) {
        char tag = 0;
        ssize_t n;
        do
            n = ::recv(p.sock, &tag, 1, MSG_PEEK);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return died({});
        if (tag != rowsTag) {
            if (!answer(endTag))
                return died({});
            if (head.ok == 0) {
                why_.assign(reply + 1 + sizeof head, head.whyLength);
                out = DecodedImage{};
                return false;
            }
            return at == out.rgba.size() ? true : died(nonsense);
        }
        iovec iov[2] = {{&tag, 1},
                        {out.rgba.data() + at, std::min(chunkBytes, out.rgba.size() - at)}};
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = 2;
        do
            n = ::recvmsg(p.sock, &m, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0 || (m.msg_flags & MSG_TRUNC) != 0)
            return died(n <= 0 ? std::string() : nonsense);
        at += size_t(n - 1);
    }
}

TextureSize decodedSize(ImageFile &file, const std::string &, ImageDecoder &decoder)
{
    DecodedImage image;
    if (file.decode(decoder, false, image))
        return {true, int32_t(image.width), int32_t(image.height), {}};
    return {false, 0, 0, file.why()};
}

}  // namespace zarn2vokk
