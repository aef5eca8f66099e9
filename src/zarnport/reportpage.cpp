#include "zarnport/reportpage.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/paths.h"
#include "common/quote.h"
#include "image/beneath.h"
#include "vokkrender/output.h"

namespace zarn2vokk {

namespace {

// The element the page looks for; a report is known by it near its start.
const char preloadStart[] = "<script type=\"application/json\" id=\"preload\">";  // not a message
const char bodyTag[] = "<body>\n";                                                // not a message
const char doctype[] = "<!DOCTYPE html>";                                         // not a message

bool readWhole(const std::string &path, std::string &bytes, std::string &why)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        why = shownBytes(path) + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) {
        why = shownBytes(path) + ": " + std::strerror(error ? error : EIO);
        return false;
    }
    return true;
}

// The regular file NAME beneath the folder open as FOLDER, read whole; false
// when it is not there, not a regular file, or a symbolic link on the way
// leads out of the folder. The report is meant to be passed on: it holds
// the mod's own files and nothing a link inside the mod points at elsewhere.
bool readBeneath(int folder, const std::string &name, std::string &bytes)
{
    const int fd = openBeneath(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    return ok;
}

bool isRegularFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void appendBase64(std::string &out, const std::string &in)
{
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16 | unsigned(uint8_t(in[i + 1])) << 8 |
                           unsigned(uint8_t(in[i + 2]));
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16 | unsigned(uint8_t(in[i + 1])) << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
}

// The name the page shows the mod's folder by, as a dropped folder's.
std::string modName(const std::string &modDir)
{
    std::string name = baseName(modDir);
    if (name.empty() || name == "." || name == ".." || name == "/") {
        char here[PATH_MAX];
        if (const char *real = ::realpath(modDir.c_str(), here))
            name = baseName(real);
    }
    return name.empty() || name == "/" ? "mod" : name;  // not a message
}

// NAME under the texture folder, as a path under MODDIR; "" when it leads
// outside MODDIR or the folder is not in it.
std::string underMod(const std::string &modDir, const std::string &root, const std::string &name)
{
    if (name.empty() || name.front() == '/')
        return {};
    for (size_t at = 0; at <= name.size();) {
        const size_t end = std::min(name.find('/', at), name.size());
        if (name.compare(at, end - at, "..") == 0 || name.compare(at, end - at, ".") == 0 ||
            end == at)
            return {};
        at = end + 1;
    }
    if (root == modDir)
        return name;
    // Under ".", a folder is named without "./" (underFolder).
    if (modDir == ".")
        return root.front() == '/' || root == ".." || root.rfind("../", 0) == 0 ? std::string()
                                                                                : root + "/" + name;
    const std::string prefix = modDir == "/" ? "/" : modDir + "/";
    if (root.rfind(prefix, 0) != 0 || root.size() == prefix.size())
        return {};
    return root.substr(prefix.size()) + "/" + name;
}

}  // namespace

std::string findPage()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    const std::string folder = dirName(std::string(exe, size_t(n)));
    for (const char *under :
         {"/../share/zarn2vokk/zarn2vokk.html", "/web/zarn2vokk.html"})  // not a message
        if (isRegularFile(folder + under))
            return folder + under;
    return {};
}

std::string reportPath(const std::string &outDir)
{
    return underFolder(outDir, "report.html");  // not a message
}

bool makeReport(const std::string &page, const std::string &modDir,
                const std::vector<ModLevel> &levels, const std::vector<std::string> &roots,
                std::string &report, std::string &why)
{
    std::string html;
    if (!readWhole(page, html, why))
        return false;
    const size_t body = html.find(bodyTag);
    if (body == std::string::npos || html.rfind(doctype, 0) != 0) {
        why = shownBytes(page) + ": not the browser page";
        return false;
    }
    const std::string top = modName(modDir) + "/";
    // Base64 for the bytes and the names alike: nothing in the element can
    // end it, and names that are not UTF-8 reach the page as they are.
    std::string data = "{\"files\":[";  // not a message
    bool first = true;
    auto add = [&](const std::string &path, const std::string &bytes) {
        data += first ? "{\"path\":\"" : ",{\"path\":\"";  // not a message
        first = false;
        appendBase64(data, top + path);
        data += "\",\"data\":\"";  // not a message
        appendBase64(data, bytes);
        data += "\"}";  // not a message
    };
    const int mod = ::open(modDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mod < 0) {
        why = shownBytes(modDir) + ": " + std::strerror(errno);
        return false;
    }
    std::set<std::string> textures;
    for (size_t i = 0; i < levels.size(); ++i) {
        std::string bytes;
        // A level that a link takes out of the mod stays out of the report.
        if (!readBeneath(mod, levels[i].relative, bytes))
            continue;
        add(levels[i].relative, bytes);
        if (roots[i].empty())
            continue;
        for (const std::string &name : headerTextureNames(bytes)) {
            const std::string path = underMod(modDir, roots[i], name);
            if (path.empty() || !textures.insert(path).second)
                continue;
            std::string image;
            // A texture that is not there is the level's finding, not the report's.
            if (readBeneath(mod, path, image))
                add(path, image);
        }
    }
    ::close(mod);
    data += "]}";  // not a message
    report.clear();
    report.reserve(html.size() + data.size() + 64);
    report.append(html, 0, body + std::strlen(bodyTag));
    report += preloadStart;
    report += data;
    report += "</script>\n";  // not a message
    report.append(html, body + std::strlen(bodyTag), std::string::npos);
    return true;
}

bool writeReport(const std::string &path, const std::string &report, std::string &why)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        std::string start;
        if (S_ISREG(st.st_mode)) {
            if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
                char buf[1 << 16];
                start.assign(buf, std::fread(buf, 1, sizeof buf, f));
                std::fclose(f);
            }
        }
        const bool earlier = st.st_size == 0 || (start.rfind(doctype, 0) == 0 &&
                                                 start.find(preloadStart) != std::string::npos);
        if (!S_ISREG(st.st_mode) || !earlier) {
            why = shownBytes(path) + ": exists and is not a report; not replaced";
            return false;
        }
    }
    std::string reason;
    const bool written = writeOutput(path, reason, [&](std::FILE *f, std::string &r) {
        if (std::fwrite(report.data(), 1, report.size(), f) != report.size()) {
            r = std::strerror(errno ? errno : EIO);
            return false;
        }
        return true;
    });
    if (!written)
        why = shownBytes(path) + ": " + shownBytes(reason);
    return written;
}

}  // namespace zarn2vokk
