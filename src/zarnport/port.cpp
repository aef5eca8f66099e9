/*
 * Checks, converts and optionally draws a single level, and spreads that work over parallel child
 * processes. portLevel settles the texture folder from the level's header, runs the check, then
 * goes on to the map and picture if the errors or the force option allow it, gathering the outcome
 * in a LevelResult. In runLevels a forked child flattens its result with encodeResult into a pipe;
 * the parent collects the bytes, rebuilds the result with decodeResult and hands results on in
 * level order. Encoder and decoder must walk the fields in the same order, since the bytes carry
 * no field names.
 */
#include "zarnport/port.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/paths.h"
#include "core/entry.h"
#include "files/levelfile.h"
#include "files/mapfile.h"
#include "image/imagefile.h"
#include "zarncheck/checklevel.h"
#include "zarncheck/report.h"
#include "zarnport/picture.h"
#include "zarnport/report.h"

namespace zarn2vokk {

namespace {

// The start of the level, as far as its header's texture names go: the
// texture folder is chosen from them before the check reads the level. Each
// line is kept to its first bytes, as the reader keeps a long line, so that a
// line of any length costs no more memory.
std::string readHeader(const std::string &path)
{
    constexpr size_t countLine = textureCountLine;
    constexpr size_t kept = 4096;
    LevelFile file(path);
    std::string bytes;
    unsigned char buf[1 << 14];
    size_t lines = 0, lineStart = 0;
    // Raised once the count line is complete: with 3 names listed it becomes countLine + 3, so
    // reading stops after the third name's line. A file that ends sooner gives whatever was there.
    size_t want = countLine;  // the header, then up to the last texture name
    while (lines < want) {
        const size_t n = file.read(buf, sizeof buf);
        if (n == 0)
            break;
        for (size_t i = 0; i < n && lines < want; ++i) {
            if (buf[i] != '\n') {
                // A line of 10000 bytes leaves its first 4096 here; the rest is read and dropped,
                // but its newline still counts.
                if (bytes.size() - lineStart < kept)
                    bytes += char(buf[i]);
                continue;
            }
            if (++lines == countLine) {
                std::string_view line(bytes.data() + lineStart, bytes.size() - lineStart);
                // A line ended by CR LF is parsed without its CR; the returned bytes keep it.
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                const int32_t listed = listedTextureNames(line);
                if (listed == 0)
                    return bytes + '\n';
                want = countLine + size_t(listed);
            }
            bytes += '\n';
            lineStart = bytes.size();
        }
    }
    return bytes;
}

// The working folder, held so that the check's change of folder can be undone.
class HeldFolder {
public:
    HeldFolder() : fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd < 0)
            stopOnSystemError(".", errno);
    }
    // Destruction closes the descriptor without changing folder, so going back takes a call of
    // back().
    ~HeldFolder() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    void back() const
    {
        // Goes by the open descriptor, not by a path, so it still works if the folder was renamed
        // meanwhile.
        if (::fchdir(fd) != 0)
            stopOnSystemError(".", errno);
    }

private:
    int fd;
};

void convert(const ModLevel &level, LevelResult &r)
{
    // The map's folder has to exist before MapFile opens the map in it.
    makeFolders(dirName(level.map));
    TextureFiles textures;
    // An absolute or empty path is measured as it stands, others under the level's texture folder.
    // The lambda refers to locals of this call and must not outlive it.
    const TextureSizer inRoot = [&](const std::string &path) {
        return textures.measure(path.empty() || path.front() == '/' ? path
                                                                    : underFolder(r.root, path));
    };
    ConvertOptions options;
    options.levelName = level.shown;
    options.mapName = level.map;
    LevelFile source(level.shown);
    MapFile map(level.map, level.shown);
    // The console lines are progress and the check's findings already hold the warnings.
    const ConvertResult result =
        convertLevel(source, inRoot, options, map, {[](std::string_view) {}, nullptr});
    if (!result.ok)
        r.conversionFailures.push_back(failureText(result.failure));
    else
        r.converted = true;
}

}  // namespace

// Errors caught here become lines in conversionFailures, and the fields set before the error stay.
// If it comes before the check has returned, checkStatus is still 2.
LevelResult portLevel(const ModLevel &level, const PortOptions &options)
{
    LevelResult r;
    try {
        r.root = !options.root.empty() ? options.root
                                       : chooseRoot(options.modDir, level,
                                                    headerTextureNames(readHeader(level.shown)));
        {
            // As "zarncheck --root ROOT LEVEL" checks it.
            CheckOptions check;
            // The check gets "." as an empty root, while r.root keeps "." for the conversion and
            // the picture.
            check.root = r.root == "." ? "" : r.root;
            // Must be opened before runCheck, while the working folder is still the one that
            // relative level, map and texture paths start from.
            const HeldFolder here;
            const CheckOutcome out = runCheck(level.shown, check);
            here.back();
            r.checkStatus = out.status;
            r.failures = out.failures;
            // Made before the return below, so that a level that could not be checked still has
            // its JSON object.
            if (options.format == PortOptions::Format::json)
                r.checkJson = checkJson(level.shown, out);
            if (out.status == 2)
                return r;
            if (options.format == PortOptions::Format::text) {
                out.problems.forEach(
                    [&](const Finding &f) { r.findings.push_back(findingLine(level.shown, f)); });
                r.summary = summaryLine(level.shown, out.summary);
            }
            r.errors = out.summary.errors;
            r.warnings = out.summary.warnings;
        }
        if (r.hasErrors() && !options.force)
            return r;
        // Says that errors were overridden, not that a map came of it: it stays true when the
        // conversion then fails, so readers test converted as well.
        r.forced = r.hasErrors();
        convert(level, r);
        if (r.converted && options.pictures != PortOptions::Pictures::none) {
            const bool svg = options.pictures == PortOptions::Pictures::svg;
            const std::string picture = level.map + (svg ? ".svg" : ".png");
            // Drawn from the map just written. If drawing fails, converted stays true and the
            // reasons join conversionFailures.
            if (drawPicture(level.map, picture, r.root, svg, r.conversionFailures, r.notes))
                r.picture = picture;
        }
    } catch (const RunError &e) {
        r.conversionFailures.push_back(failureText(e.failure));
    } catch (const std::bad_alloc &) {
        r.conversionFailures.push_back(level.shown + ": out of memory");
    }
    return r;
}

namespace {

// Eight bytes, lowest first: 258 becomes 2, 1 and six zeros.
void putNumber(std::string &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += char(uint8_t(v >> (8 * i)));
}
// The length goes first, so the text may hold any byte, zeros and newlines included: "ab" takes 10
// bytes.
void putText(std::string &out, const std::string &s)
{
    putNumber(out, s.size());
    out += s;
}
void putTexts(std::string &out, const std::vector<std::string> &v)
{
    putNumber(out, v.size());
    for (const std::string &s : v)
        putText(out, s);
}

// Reads back what putNumber, putText and putTexts wrote. Once ok is false it stays so, which lets
// decodeResult read the fields straight through and test it once at the end. It refers to the
// caller's bytes, which must outlive it.
struct Reading {
    const std::string &in;
    size_t at = 0;
    bool ok = true;
    uint64_t number()
    {
        // The subtraction cannot wrap, because at moves on only after the bytes it passes are
        // known to be there.
        if (in.size() - at < 8) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        // Without the cast to uint8_t, a byte above 127 would be sign-extended where char is
        // signed and would spoil the higher bytes.
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(uint8_t(in[at + size_t(i)])) << (8 * i);
        at += 8;
        return v;
    }
    std::string text()
    {
        const uint64_t n = number();
        if (!ok || in.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s = in.substr(at, size_t(n));
        at += size_t(n);
        return s;
    }
    std::vector<std::string> texts()
    {
        const uint64_t n = number();
        std::vector<std::string> v;
        // Testing ok ends the loop at the first text that does not fit, so a damaged, huge count
        // cannot keep it running.
        for (uint64_t i = 0; ok && i < n; ++i)
            v.push_back(text());
        return v;
    }
};

}  // namespace

// A new field must be added here and in decodeResult at the same place.
std::string encodeResult(const LevelResult &r)
{
    std::string out;
    putNumber(out, uint64_t(r.checkStatus));
    putNumber(out, r.errors);
    putNumber(out, r.warnings);
    putTexts(out, r.failures);
    putTexts(out, r.conversionFailures);
    putTexts(out, r.findings);
    putText(out, r.summary);
    putText(out, r.checkJson);
    putText(out, r.root);
    putText(out, r.picture);
    putTexts(out, r.notes);
    // Converted is bit 0 and forced bit 1, so a forced level that was converted gives 3.
    putNumber(out, (r.converted ? 1u : 0u) | (r.forced ? 2u : 0u));
    return out;
}

bool decodeResult(const std::string &bytes, LevelResult &r)
{
    Reading in{bytes};
    r.checkStatus = int(in.number() & 3);
    r.errors = size_t(in.number());
    r.warnings = size_t(in.number());
    r.failures = in.texts();
    r.conversionFailures = in.texts();
    r.findings = in.texts();
    r.summary = in.text();
    r.checkJson = in.text();
    r.root = in.text();
    r.picture = in.text();
    r.notes = in.texts();
    const uint64_t flags = in.number();
    r.converted = (flags & 1) != 0;
    r.forced = (flags & 2) != 0;
    // Bytes left over are refused as well as bytes missing.
    return in.ok && in.at == bytes.size();
}

namespace {

struct Child {
    size_t index;
    pid_t pid;
    int fd;
    std::string bytes;
};

// For the child process alone: a failed write ends the process at once with status 4, which the
// parent reports as a failed level. The loop is needed because write may take fewer bytes than it
// was offered.
void writeAll(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(4);
        at += size_t(n);
    }
}

// Signal 11 gives "killed by signal 11". A child that exits normally but leaves a broken result
// gives "status 0".
std::string endedHow(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

void runLevels(size_t count, unsigned jobs, const std::function<LevelResult(size_t)> &work,
               const std::function<void(size_t)> &started,
               const std::function<void(size_t, LevelResult &&)> &done,
               const std::function<LevelResult(size_t, const std::string &)> &failed)
{
    std::vector<Child> children;
    std::map<size_t, LevelResult> waiting;  // finished before a level ahead of them
    // Levels from nextDone up to next have been started but not yet handed on; they are running or
    // in waiting.
    size_t next = 0, nextDone = 0;
    auto finish = [&](size_t index, LevelResult &&r) {
        waiting.emplace(index, std::move(r));
        // If levels 1 and 2 finish first they wait here; when level 0 arrives, the loop hands on
        // 0, 1 and 2 in one go.
        for (auto it = waiting.find(nextDone); it != waiting.end(); it = waiting.find(nextDone)) {
            done(nextDone++, std::move(it->second));
            waiting.erase(it);
        }
    };
    while (nextDone < count) {
        while (next < count && children.size() < jobs) {
            int fds[2];
            // Text still buffered at the fork would be copied into the child and could be printed
            // twice.
            std::fflush(stdout);
            std::fflush(stderr);
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                // With children running, starting is put off until one of them ends and frees its
                // resources. With none there is nothing to wait for, so the level fails.
                if (children.empty()) {
                    finish(next, failed(next, std::strerror(errno)));
                    ++next;
                    continue;
                }
                break;
            }
            const pid_t pid = ::fork();
            // The child leaves through _exit on each path, so it never returns into the parent's
            // loop and runs none of the parent's exit handlers.
            if (pid == 0) {
                ::close(fds[0]);
                std::string bytes;
                try {
                    bytes = encodeResult(work(next));
                } catch (...) {
                    ::_exit(3);
                }
                writeAll(fds[1], bytes);
                ::_exit(0);
            }
            ::close(fds[1]);
            // The parent's write end is closed by now, before a later fork could copy it;
            // otherwise the pipe would not reach its end when this child exits.
            if (pid < 0) {
                // Kept because close may change errno.
                const int error = errno;
                ::close(fds[0]);
                if (children.empty()) {
                    finish(next, failed(next, std::strerror(error)));
                    ++next;
                    continue;
                }
                break;
            }
            started(next);
            children.push_back({next++, pid, fds[0], {}});
        }
        // Polling no descriptors without a timeout would wait forever.
        if (children.empty())
            continue;
        std::vector<pollfd> polled;
        for (const Child &c : children)
            polled.push_back({c.fd, POLLIN, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0)
            continue;  // EINTR: ask again
        // Backwards, because erasing child i shifts those after it; the lower ones still match
        // their entries in polled.
        for (size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0)
                continue;
            Child &c = children[i];
            char buf[1 << 16];
            // Reading while the child runs is needed: a result larger than the pipe holds would
            // block the child's write, and waiting for its exit first would never end.
            const ssize_t n = ::read(c.fd, buf, sizeof buf);
            if (n > 0) {
                c.bytes.append(buf, size_t(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            ::close(c.fd);
            int status = 0;
            while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            LevelResult r;
            // Status 3, for work that threw, and status 4, for a failed write, are turned away
            // here before any decoding.
            const bool whole =
                WIFEXITED(status) && WEXITSTATUS(status) == 0 && decodeResult(c.bytes, r);
            // Copied out because the erase below leaves c no longer referring to this child.
            const size_t index = c.index;
            const std::string how = endedHow(status);
            children.erase(children.begin() + std::ptrdiff_t(i));
            finish(index, whole ? std::move(r) : failed(index, how));
        }
    }
}

}  // namespace zarn2vokk
